/*
 * Reads and writes host files through descriptors. readFully and writeFully loop over pread and
 * pwrite, retrying interrupted calls, and ByteCopier copies between descriptors in the kernel,
 * falling back to a 1 MiB buffer when the kernel refuses. A HostFile either borrows a descriptor
 * or opens its own. While writing it gathers small writes in a buffer and tracks bytes accepted
 * (m_written), handed to the descriptor (m_flushed) and hinted to the disk (m_behind). An error
 * stored in m_err makes every later write fail until the next open.
 */
#include "platform/HostFile.h"

#include "platform/UniqueFd.h"
#include "platform/WinPath.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Small writes gather here, up to 1 MiB, before one write call; startWriting reserves it once for
// each writing file.
constexpr qint64 kWriteBuffer = 1 << 20;
// Blocks this large are written as they are, not copied into the buffer first.
constexpr qint64 kDirectWrite = 64 << 10;
// Written data is handed to the disk every this many bytes.
constexpr qint64 kWriteBehind = 8 << 20;
constexpr qint64 kCopyBuffer = 1 << 20;

} // namespace

// Returns the bytes read, fewer than len only when the file ends first, or -1 with errno in err;
// an interrupted read is retried at the same offset.
qint64 readFully(int fd, void *buf, qint64 len, qint64 pos, int &err) {
    qint64 done = 0;
    while (done < len) {
        const ssize_t n =
            ::pread(fd, static_cast<char *>(buf) + done, size_t(len - done), off_t(pos + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

// A negative pos writes at the descriptor's own position, otherwise at pos, which advances itself.
// Returns 0, errno, or EIO when a write makes no progress.
int writeFully(int fd, const void *data, qint64 len, qint64 pos) {
    const char *p = static_cast<const char *>(data);
    while (len > 0) {
        const size_t want = size_t(std::min<qint64>(len, 1 << 30));
        const ssize_t n = pos < 0 ? ::write(fd, p, want) : ::pwrite(fd, p, want, off_t(pos));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        p += n;
        len -= n;
        if (pos >= 0) {
            pos += n;
        }
    }
    return 0;
}

qint64 ByteCopier::copy(int in, qint64 from, int out, qint64 len) {
    qint64 done = 0;
    // Example: for len 10 MiB, the kernel copies 4 MiB and then refuses with EXDEV, clearing
    // m_inKernel, so the buffer copies the other 6 MiB from from + 4 MiB. If m_inKernel is still
    // set after a short copy, the input ended, and the count is returned as is.
    if (m_inKernel) {
        done = copyInKernel(in, from, out, len);
        if (done < 0 || done == len || m_inKernel) {
            return done;
        }
    }
    const qint64 rest = copyThroughBuffer(in, from < 0 ? from : from + done, out, len - done);
    return rest < 0 ? -1 : done + rest;
}

/// Copies until `len`, the end of `in`, a failure, or a refusal of the kernel copy (which
/// clears m_inKernel; the caller copies the rest itself).
qint64 ByteCopier::copyInKernel(int in, qint64 from, int out, qint64 len) {
    loff_t off = from;
    // A null input offset makes copy_file_range read from, and advance, the input's own file
    // position; the output always uses its own position.
    loff_t *offIn = from < 0 ? nullptr : &off;
    qint64 done = 0;
    while (done < len) {
        const ssize_t n = ::copy_file_range(in, offIn, out, nullptr, size_t(len - done), 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0) {
            break; // the end of `in`
        }
        if (errno == EINTR) {
            continue;
        }
        // These mean the kernel will not copy between these files; the flag stays cleared for
        // every later call on this copier.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            m_inKernel = false;
            break;
        }
        m_err = errno;
        m_readFailed = false;
        return -1;
    }
    return done;
}

qint64 ByteCopier::copyThroughBuffer(int in, qint64 from, int out, qint64 len) {
    if (m_buf.isEmpty()) {
        m_buf.resize(kCopyBuffer);
    }
    qint64 done = 0;
    while (done < len) {
        const size_t want = size_t(std::min<qint64>(m_buf.size(), len - done));
        const ssize_t n = from < 0 ? ::read(in, m_buf.data(), want)
                                   : ::pread(in, m_buf.data(), want, off_t(from + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            m_err = errno;
            // m_readFailed lets the caller tell a failing source from a failing destination.
            m_readFailed = true;
            return -1;
        }
        if (n == 0) {
            break;
        }
        if (const int err = writeFully(out, m_buf.constData(), n); err != 0) {
            m_err = err;
            m_readFailed = false;
            return -1;
        }
        done += n;
    }
    return done;
}

HostFile::~HostFile() {
    if (m_fd >= 0 && m_owned) {
        ::close(m_fd);
    }
}

bool HostFile::useDescriptor(int fd) {
    close();
    m_err = 0;
    m_size = 0;
    struct stat st {};
    // Only regular files are accepted. The descriptor is borrowed (m_owned false), so neither
    // close() nor the destructor closes it.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_err = fd < 0 ? EBADF : (errno ? errno : EISDIR);
        return false;
    }
    m_fd = fd;
    m_owned = false;
    m_size = st.st_size;
    m_writing = false;
    return true;
}

bool HostFile::openRead(const QString &hostPath) {
    close();
    m_err = 0;
    m_size = 0;
    m_fd = openRegularFile(encodeHostPath(hostPath).constData()).release();
    if (m_fd < 0) {
        m_err = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        m_err = errno;
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_size = st.st_size;
    m_owned = true;
    m_writing = false;
    return true;
}

bool HostFile::create(const QString &hostPath, bool readable) {
    close();
    return startWriting(::open(encodeHostPath(hostPath).constData(),
                               (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC | O_CLOEXEC,
                               0666));
}

bool HostFile::createNew(const QString &hostPath) {
    close();
    return startWriting(::open(encodeHostPath(hostPath).constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}

bool HostFile::startWriting(int fd) {
    m_err = fd < 0 ? errno : 0;
    m_readFailed = false;
    m_buf.clear();
    m_fd = fd;
    if (fd < 0) {
        return false;
    }
    m_owned = true;
    m_writing = true;
    m_writeBehind = true;
    m_written = 0;
    m_flushed = 0;
    m_behind = 0;
    m_buf.reserve(kWriteBuffer);
    return true;
}

qint64 HostFile::readSome(qint64 pos, void *buf, qint64 len) {
    if (m_fd < 0 || pos < 0 || len < 0) {
        return -1;
    }
    // Buffered bytes are flushed first, so a read of a file being written sees everything written
    // so far.
    if (m_writing && !flush()) {
        return -1;
    }
    return readFully(m_fd, buf, len, pos, m_err);
}

bool HostFile::readAt(qint64 pos, void *buf, qint64 len) {
    return readSome(pos, buf, len) == len;
}

bool HostFile::write(const void *data, qint64 len) {
    if (m_fd < 0 || m_err != 0) {
        return false;
    }
    // Flushing before a large block or before the buffer overflows keeps the bytes in call order.
    // Example: with 1,000,000 bytes buffered, 60,000 more exceed 1,048,576, so the buffer goes out
    // first and the 60,000 start a new one.
    if ((m_buf.size() + len > kWriteBuffer || len >= kDirectWrite) && !flush()) {
        return false;
    }
    if (len >= kDirectWrite) {
        if (!writeOut(static_cast<const char *>(data), len)) {
            return false;
        }
    } else {
        m_buf.append(static_cast<const char *>(data), len);
    }
    m_written += len;
    return true;
}

bool HostFile::flush() {
    if (m_fd < 0 || m_err != 0) {
        return false;
    }
    if (!writeOut(m_buf.constData(), m_buf.size())) {
        return false;
    }
    m_buf.resize(0);
    return true;
}

bool HostFile::writeAt(qint64 pos, const void *data, qint64 len) {
    if (m_fd < 0 || m_err != 0) {
        return false;
    }
    // A range wholly inside the buffered bytes is patched in place at offset pos - m_flushed. Any
    // other range is written with pwrite after a flush, leaving the file position and the counters
    // unchanged.
    if (pos >= m_flushed && pos + len <= m_written) {
        std::copy_n(static_cast<const char *>(data), len, m_buf.data() + (pos - m_flushed));
        return true;
    }
    if (!flush()) {
        return false;
    }
    m_err = writeFully(m_fd, static_cast<const char *>(data), len, pos);
    return m_err == 0;
}

bool HostFile::copyFrom(int in, qint64 from, qint64 len) {
    if (!flush()) {
        return false;
    }
    const qint64 n = m_copier.copy(in, from, m_fd, len);
    if (n > 0) {
        m_written += n;
        m_flushed += n;
        writeBehind();
    }
    if (n < 0) {
        m_err = m_copier.error();
        m_readFailed = m_copier.readFailed();
        return false;
    }
    // Fewer bytes than asked means the source ended early; this is reported as a read failure with
    // EIO.
    if (n < len) {
        m_err = EIO;
        m_readFailed = true;
        return false;
    }
    return true;
}

/// Writes bytes at the file position, the bytes that follow those already in the file.
bool HostFile::writeOut(const char *data, qint64 len) {
    if (len == 0) {
        return true;
    }
    if (m_err = writeFully(m_fd, data, len); m_err != 0) {
        return false;
    }
    m_flushed += len;
    writeBehind();
    return true;
}

/// Every kWriteBehind bytes, starts writing the bytes written since to the disk, without
/// waiting for it. Only a hint: a write that fails there fails the sync.
void HostFile::writeBehind() {
    // Example: with m_behind at 0 and m_flushed at 9 MiB, writing of bytes [0, 9 MiB) starts and
    // m_behind moves to 9 MiB; the next hint waits until m_flushed reaches 17 MiB.
    if (m_flushed - m_behind < kWriteBehind || !m_writeBehind) {
        return;
    }
    if (::sync_file_range(m_fd, m_behind, m_flushed - m_behind, SYNC_FILE_RANGE_WRITE) != 0 &&
        errno != EINTR) {
        m_writeBehind = false; // not offered here (ESPIPE, ENOSYS, EINVAL ...)
    }
    m_behind = m_flushed;
}

bool HostFile::close(bool sync) {
    if (m_fd < 0) {
        return m_err == 0;
    }
    bool ok = true;
    if (m_writing) {
        ok = flush();
        // With sync, the data reaches the disk before the file is closed; EINVAL and EROFS mean
        // the file cannot be synced and are not counted as failures.
        if (ok && sync && ::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) {
            m_err = errno;
            ok = false;
        }
    }
    // A failing close counts only for a written file with no error yet; for a file opened for
    // reading it is ignored.
    if (m_owned && ::close(m_fd) != 0 && m_writing && ok) {
        m_err = errno;
        ok = false;
    }
    m_fd = -1;
    m_owned = true;
    return ok && m_err == 0;
}

} // namespace platform
