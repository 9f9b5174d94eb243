#pragma once

// Reading a host folder entry by entry, for both layers.

#include <QString>

#include <dirent.h>

namespace platform::host {

/// A host folder (host path, host spelling) read once with readdir, without stat calls: the
/// name and type of each entry but "." and "..", unsorted, and the folder's descriptor for calls
/// on a name relative to it (fstatat, faccessat), which walk no path.
class FolderReader {
public:
    explicit FolderReader(const QString &hostFolder);
    ~FolderReader();
    FolderReader(const FolderReader &) = delete;
    FolderReader &operator=(const FolderReader &) = delete;

    bool isOpen() const { return m_dir != nullptr; }
    /// errno of a folder that could not be opened, 0 when it is open.
    int error() const { return m_err; }
    /// The folder's descriptor, for calls relative to it.
    int fd() const;
    /// Moves to the next entry; false at the end (or when the folder is not open).
    bool next();
    /// The entry's name as the host's bytes, for calls relative to fd().
    const char *rawName() const { return m_entry->d_name; }
    /// The entry's name in host spelling (decodeHostPath()).
    QString name() const;
    /// The entry's type as the folder tells it (DT_REG, DT_DIR, DT_LNK ... or DT_UNKNOWN).
    unsigned char type() const { return m_entry->d_type; }

private:
    DIR *m_dir = nullptr;
    const dirent *m_entry = nullptr;
    int m_err = 0;
};

} // namespace platform::host
