/*
 * Opens a host folder with opendir on its encoded path, keeping errno when that fails, then walks
 * the readdir entries one by one until the end; the stream is closed when the reader is destroyed.
 */
#include "platform/FolderReader.h"

#include "platform/WinPath.h"

#include <cerrno>

namespace platform::host {

FolderReader::FolderReader(const QString &hostFolder)
    : m_dir(::opendir(encodeHostPath(hostFolder).constData())) {
    m_err = m_dir ? 0 : errno;
}

FolderReader::~FolderReader() {
    if (m_dir) {
        ::closedir(m_dir);
    }
}

int FolderReader::fd() const {
    return m_dir ? ::dirfd(m_dir) : -1;
}

bool FolderReader::next() {
    if (!m_dir) {
        return false;
    }
    while ((m_entry = ::readdir(m_dir)) != nullptr) {
        const char *raw = m_entry->d_name;
        // Only the exact names "." and ".." are skipped; names such as ".a" or "..x" are returned.
        if (!(raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))) {
            return true;
        }
    }
    return false;
}

QString FolderReader::name() const {
    return decodeHostPath(m_entry->d_name);
}

} // namespace platform::host
