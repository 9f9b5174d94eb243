#pragma once

// The archive file of one engine method: opened once and read through that one descriptor,
// locked against our other programs while a change is built, checked before the new archive
// replaces it, and replaced keeping the old file's mode and owner. Not part of the public
// interface.

#include "platform/FileLock.h"
#include "platform/UniqueFd.h"

#include <QString>

#include <functional>
#include <sys/types.h>

struct stat;

namespace zip_engine::detail {

/// What stat() tells about a file: which file it is and its state.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;

    static FileStamp of(const struct stat &st);
    bool sameFile(const FileStamp &o) const { return device == o.device && inode == o.inode; }
    /// The same file, not written since (size, modification and change time).
    bool sameState(const FileStamp &o) const {
        return sameFile(o) && size == o.size && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs;
    }
};

/// The path a symbolic link (or a chain of them) finally names; `host` itself when it is no
/// link. The target need not exist.
QString followLinks(const QString &host);

class ArchiveFile {
public:
    ArchiveFile() = default;
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile &) = delete;
    ArchiveFile &operator=(const ArchiveFile &) = delete;

    /// Opens the archive at `host` for reading (a symbolic link is followed to the file it
    /// names). 0, 100 (it does not exist), 400 (a folder, a named pipe, a socket or a device,
    /// none of which is opened or waited on; or it cannot be opened).
    int open(const QString &host);

    /// Opens the archive for a change: as open(), and takes an exclusive advisory lock (flock)
    /// that our other programs take as well, so that two changes of one archive run one after
    /// the other and each starts from the other's result. A missing archive (a new one) locks
    /// its folder instead. While another program holds the lock, `waiting` is called about
    /// every 100 ms; false gives up (190). The lock goes with the descriptor (close(), or the
    /// end of the process). 0, 100 (only when the folder does not exist), 190, 400.
    int openForChange(const QString &host, const std::function<bool()> &waiting);

    /// The archive exists (a change may also start without one: a new archive).
    bool exists() const { return m_fd.isOpen(); }
    int fd() const { return m_fd.get(); }
    qint64 size() const { return m_stamp.size; }
    /// The archive's own path (links followed): what a change replaces.
    const QString &path() const { return m_path; }
    const FileStamp &stamp() const { return m_stamp; }

    /// 0 when the path still names the file that was opened and that file is as it was (size,
    /// modification and change time), or, for a new archive, when nothing has appeared there;
    /// 180 when another program replaced, changed, created or removed it meanwhile.
    int checkUnchanged() const;

    /// Puts the complete new archive `built` (a file in the archive's folder) in place of the
    /// archive: gives it the old file's permissions and, where allowed, its owner and group
    /// (a new archive: 0666 less the creation mask), checks checkUnchanged() and renames it
    /// over the archive (a new archive never replaces a file that appeared meanwhile). `built`
    /// is removed when anything fails. 0, 150, 180, 400.
    int replaceWith(const QString &built);

    void close();

private:
    platform::UniqueFd m_fd;
    platform::FileLock m_folderLock; ///< a new archive's folder, while the archive is missing
    QString m_path;
    FileStamp m_stamp;
};

} // namespace zip_engine::detail
