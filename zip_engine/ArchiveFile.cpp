/*
 * Opens a zip archive on the host file system after following symbolic links, and records a stamp
 * of the file's device, inode, size, times, mode and owner. open gives a read descriptor.
 * openForChange locks the existing file, or locks the folder while the archive does not exist yet.
 * checkUnchanged compares both the path and the descriptor with the stamp. replaceWith runs that
 * check, then moves a separately built file into place with the old mode and owner. close drops
 * the descriptor and the folder lock.
 */
#include "zip_engine/ArchiveFile.h"

#include "zip_engine/EngineInternal.h"
#include "zip_engine/ZipRecords.h"

#include "platform/FileLock.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_engine::detail {

namespace {

QByteArray native(const QString &host) {
    return platform::encodeHostPath(host);
}

} // namespace

FileStamp FileStamp::of(const struct stat &st) {
    FileStamp s;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.size = qint64(st.st_size);
    // Both times are flattened to nanoseconds, e.g. tv_sec 2 and tv_nsec 5 give 2000000005.
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    s.mode = st.st_mode;
    s.uid = st.st_uid;
    s.gid = st.st_gid;
    return s;
}

QString followLinks(const QString &host) {
    QString path = host;
    // At most 40 links are followed, so a cycle of links ends with whatever path the last hop
    // reached rather than looping forever.
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray n = native(path);
        struct stat st;
        if (::lstat(n.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        char buf[PATH_MAX];
        const ssize_t len = ::readlink(n.constData(), buf, sizeof buf);
        // readlink does not add a terminator and fills at most the buffer, so a length equal to
        // the buffer may be cut short; such a link is left unresolved.
        if (len <= 0 || len >= ssize_t(sizeof buf)) {
            return path;
        }
        QString target = platform::decodeHostPath(QByteArray(buf, int(len)));
        if (!target.startsWith(QLatin1Char('/'))) {
            // Relative to the link's folder, as the kernel reads it (no lexical "..").
            target = QFileInfo(path).path() + QLatin1Char('/') + target;
        }
        path = target;
    }
    return path;
}

ArchiveFile::~ArchiveFile() {
    close();
}

void ArchiveFile::close() {
    m_fd.reset();
    m_folderLock.unlock();
}

// The stamp is cleared first so a failed open leaves no stale state; 0 means success.
int ArchiveFile::open(const QString &host) {
    close();
    m_path = followLinks(host);
    m_stamp = FileStamp();
    platform::UniqueFd fd = platform::openRegularFile(native(m_path).constData());
    if (!fd.isOpen()) {
        return records::openErrorResult(errno);
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        return 400;
    }
    m_fd = std::move(fd);
    m_stamp = FileStamp::of(st);
    return 0;
}

int ArchiveFile::openForChange(const QString &host, const std::function<bool()> &waiting) {
    close();
    m_path = followLinks(host);
    m_stamp = FileStamp();
    const QByteArray path = native(m_path);
    // Repeats until the locked descriptor is the file the path names, or a new archive's folder is
    // locked.
    for (;;) {
        platform::FileLock lock;
        if (lock.open(m_path, platform::FileLock::Kind::File)) {
            struct stat st;
            if (::fstat(lock.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
                return 400;
            }
            // A file system without locks goes on unlocked.
            if (lock.acquire(waiting) == platform::FileLock::Result::GaveUp) {
                return 190;
            }
            // Whoever held the lock may have replaced the file: lock what the path names now.
            struct stat now;
            // Equal device and inode from the path and from the locked descriptor prove no
            // replacement happened during the wait.
            if (::stat(path.constData(), &now) == 0 && ::fstat(lock.fd(), &st) == 0 &&
                now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
                m_fd.reset(lock.release());
                m_stamp = FileStamp::of(st);
                return 0;
            }
            continue;
        }
        // ENOENT from the failed lock open means there is no archive yet; any other error gives
        // 400.
        if (errno != ENOENT) {
            return 400;
        }
        // A new archive: its folder is locked until it exists.
        platform::FileLock folderLock;
        if (!folderLock.open(QFileInfo(m_path).path(), platform::FileLock::Kind::Folder)) {
            return 400;
        }
        if (folderLock.acquire(waiting) == platform::FileLock::Result::GaveUp) {
            return 190;
        }
        struct stat st;
        // If anything now exists at the path, or lstat fails another way, the loop starts over.
        if (::lstat(path.constData(), &st) != 0 && errno == ENOENT) {
            m_folderLock = std::move(folderLock);
            return 0;
        }
        // it appeared meanwhile: lock the file itself
    }
}

int ArchiveFile::checkUnchanged() const {
    struct stat st;
    if (!m_fd.isOpen()) {
        // With no descriptor the archive was new, so it is unchanged only while nothing exists at
        // the path.
        return ::lstat(native(m_path).constData(), &st) != 0 && errno == ENOENT ? 0 : 180;
    }
    struct stat fst;
    if (::stat(native(m_path).constData(), &st) != 0 || ::fstat(m_fd.get(), &fst) != 0) {
        return 180;
    }
    // The path and the descriptor must both match the stamp, which catches both replacement of the
    // file and changes to it in place.
    return FileStamp::of(st).sameState(m_stamp) && FileStamp::of(fst).sameState(m_stamp) ? 0 : 180;
}

int ArchiveFile::replaceWith(const QString &built) {
    const QByteArray from = native(built);
    const QByteArray to = native(m_path);
    // Every failure removes the built file so it is not left behind.
    auto fail = [&](int code) {
        ::unlink(from.constData());
        return code;
    };
    // A new archive gets 0666 minus the creation mask, e.g. mask 022 gives 0644.
    mode_t mode = 0666 & ~creationMask();
    if (m_fd.isOpen()) {
        mode = m_stamp.mode & 07777;
        // Owner first: a change of owner clears the set-id bits, which the mode then restores.
        if (m_stamp.uid != ::geteuid() || m_stamp.gid != ::getegid()) {
            // If the full change of owner is refused, the group alone is still tried.
            if (::chown(from.constData(), m_stamp.uid, m_stamp.gid) != 0) {
                (void)::chown(from.constData(), uid_t(-1), m_stamp.gid);
            }
        }
    }
    if (::chmod(from.constData(), mode) != 0) {
        return fail(records::writeErrorResult(errno));
    }
    // Checked as late as possible, right before the rename.
    if (const int rc = checkUnchanged(); rc != 0) {
        return fail(rc);
    }
    if (m_fd.isOpen()) {
        if (::rename(from.constData(), to.constData()) != 0) {
            return fail(records::writeErrorResult(errno));
        }
        return 0;
    }
    // A new archive: never over a file that appeared since the check.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno == EEXIST) {
        return fail(180);
    }
    // EINVAL or ENOSYS mean this kind of rename is not available here, so a hard link, which also
    // refuses an existing target, is tried instead.
    if (errno != EINVAL && errno != ENOSYS) {
        return fail(records::writeErrorResult(errno));
    }
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno == EEXIST) {
        return fail(180);
    }
    // Last resort: a plain rename, with no guard against a target that appeared.
    if (::rename(from.constData(), to.constData()) != 0) {
        return fail(records::writeErrorResult(errno));
    }
    return 0;
}

} // namespace zip_engine::detail
