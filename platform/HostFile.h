#pragma once

// Host files through POSIX calls, for both layers: whole reads and writes that a signal does not
// cut short, a copy between descriptors, and a buffered file that keeps its first error.

#include <QByteArray>
#include <QString>

namespace platform {

/// Reads up to `len` bytes at `pos` with pread, again where a signal interrupted it, until
/// `len` bytes or the end of the file: the bytes read, or -1 with the errno in `err`.
qint64 readFully(int fd, void *buf, qint64 len, qint64 pos, int &err);

/// Writes all `len` bytes at `pos` (at the file position when `pos` < 0), again where a signal
/// interrupted it: 0, or the errno (EIO when the system wrote nothing and named no error).
int writeFully(int fd, const void *data, qint64 len, qint64 pos = -1);

/// Copies bytes from one descriptor to another: in the kernel (copy_file_range) where the two
/// file systems allow it, by reads and writes through one buffer from the first refusal on.
class ByteCopier {
public:
    /// Appends up to `len` bytes of `in` from its offset `from` at the file position of `out`:
    /// the bytes copied (fewer than `len` only at the end of `in`), or -1, error() holding the
    /// errno and readFailed() telling whether reading `in` failed.
    qint64 copy(int in, qint64 from, int out, qint64 len);
    int error() const { return m_err; }
    bool readFailed() const { return m_readFailed; }

private:
    qint64 copyInKernel(int in, qint64 from, int out, qint64 len);
    qint64 copyThroughBuffer(int in, qint64 from, int out, qint64 len);

    bool m_inKernel = true;
    int m_err = 0;
    bool m_readFailed = false;
    QByteArray m_buf;
};

/// A file opened through POSIX calls. Writes are buffered; the first failure's errno is kept and
/// every later call fails, so callers may check once at the end of a step. A written file is
/// handed to the disk every few MiB as it grows (without waiting), so that a sync at the end
/// does not wait for all of it.
class HostFile {
public:
    HostFile() = default;
    ~HostFile();
    HostFile(const HostFile &) = delete;
    HostFile &operator=(const HostFile &) = delete;

    /// Opens an existing regular file for reading; anything else is refused without being
    /// waited on (platform::openRegularFile()), error() telling why.
    bool openRead(const QString &hostPath);
    /// Reads through `fd`, a descriptor of a regular file owned by the caller (not closed here).
    bool useDescriptor(int fd);
    /// Creates or truncates; `readable` also allows readAt() on what was written.
    bool create(const QString &hostPath, bool readable = false);
    /// Creates a file that is not there yet, for writing, readable and writable by the owner only.
    bool createNew(const QString &hostPath);
    bool isOpen() const { return m_fd >= 0; }
    /// Size of a file opened for reading (fixed at open time).
    qint64 size() const { return m_size; }
    /// Reads exactly `len` bytes at `pos`; false when the file is shorter or on error.
    bool readAt(qint64 pos, void *buf, qint64 len);
    /// Reads up to `len` bytes at `pos`; returns the count (0 at end), -1 on error.
    qint64 readSome(qint64 pos, void *buf, qint64 len);
    bool write(const void *data, qint64 len);
    bool write(const QByteArray &data) { return write(data.constData(), data.size()); }
    /// Overwrites already written bytes: in the buffer while they are still there, in the file
    /// (after flushing the buffer) otherwise.
    bool writeAt(qint64 pos, const void *data, qint64 len);
    /// Appends exactly `len` bytes of `in` from its offset `from` (in the kernel where it can);
    /// false when `in` ends sooner (readFailed(), error() EIO) or a read or write fails.
    bool copyFrom(int in, qint64 from, qint64 len);
    /// True when the failure kept is one of reading the source of copyFrom().
    bool readFailed() const { return m_readFailed; }
    /// Bytes written so far (the logical end of a file being written).
    qint64 written() const { return m_written; }
    bool flush();
    /// Flushes, syncs a written file to its medium and closes. False on any failure.
    bool close(bool sync = false);
    /// errno of the first failure, 0 when none.
    int error() const { return m_err; }

private:
    bool startWriting(int fd);
    bool writeOut(const char *data, qint64 len);
    void writeBehind();

    int m_fd = -1;
    int m_err = 0;
    qint64 m_size = 0;
    QByteArray m_buf;
    qint64 m_written = 0;
    qint64 m_flushed = 0; // bytes in the file, the rest is in m_buf
    qint64 m_behind = 0;  // bytes handed to the disk
    ByteCopier m_copier;
    bool m_owned = true;
    bool m_writing = false;
    bool m_readFailed = false;
    bool m_writeBehind = true;
};

} // namespace platform
