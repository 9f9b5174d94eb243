// POSIX side of the Windows path and file functions.
#include "platform/FolderReader.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::host {

// ENOENT and any unlisted errno give back the caller's fallback, so the caller chooses between
// "file not found" and "path not found"; a name that is too long counts as a path not found.
int errorNumberFromErrno(int err, int fallback) {
    switch (err) {
    case ENOENT:
        return fallback;
    case ENOTDIR:
        return vberr::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return vberr::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return vberr::DiskFull;
    case EEXIST:
        return vberr::FileAlreadyExists;
    case ENAMETOOLONG:
        return vberr::PathNotFound;
    case EIO:
        return vberr::DeviceIOError;
    case EXDEV:
        return vberr::RenameAcrossDrives;
    case EMFILE:
    case ENFILE:
        return vberr::TooManyFiles;
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ELOOP:
        return vberr::PathFileAccessError;
    default:
        return fallback;
    }
}

// A missing object is not read-only. A clear owner write bit reads as read-only even for root,
// where access() would succeed. Otherwise access(W_OK) covers this user's permissions and a
// read-only mount (EROFS).
bool isReadOnly(const QString &hostPath) {
    const QByteArray native = encodeHostPath(hostPath);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        return false;
    }
    if ((st.st_mode & S_IWUSR) == 0) {
        return true;
    }
    return ::access(native.constData(), W_OK) != 0;
}

EntryState entryState(const QString &hostPath) {
    EntryState result;
    const QByteArray native = encodeHostPath(hostPath);
    struct stat st;
    // stat follows links. When it fails, lstat still finds a dangling link, which then exists but
    // is not reached and keeps every other field at its default.
    if (::stat(native.constData(), &st) != 0) {
        // A dangling symbolic link still is an entry (a file that cannot be opened).
        result.exists = ::lstat(native.constData(), &st) == 0;
        return result;
    }
    result.exists = true;
    result.reached = true;
    result.folder = S_ISDIR(st.st_mode);
    result.file = S_ISREG(st.st_mode);
    result.readOnly = (st.st_mode & S_IWUSR) == 0 || ::access(native.constData(), W_OK) != 0;
    result.size = qint64(st.st_size);
    // Nanoseconds are truncated to whole milliseconds: tv_sec 1000 with tv_nsec 999999999 gives
    // 1000999.
    result.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return result;
}

QString workingFolder() {
    // The buffer getcwd allocates for a null argument is released with free. The result is an
    // empty string when getcwd fails.
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? decodeHostPath(folder.get()) : QString();
}

QString canonicalPath(const QString &hostPath) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(encodeHostPath(hostPath).constData(), nullptr), &std::free);
    // realpath fails for a missing path, and that yields the empty string.
    return resolved ? decodeHostPath(resolved.get()) : QString();
}

namespace {
// nftw's callback takes no user data, so the running total lives here. Because it is thread_local,
// walks on different threads do not mix their sums.
thread_local qint64 walkedBytes = 0;

int addRegularFile(const char *, const struct stat *st, int type, struct FTW *) {
    // Only regular files add to the total. Returning 0 keeps the walk going.
    if (type == FTW_F && S_ISREG(st->st_mode)) {
        walkedBytes += qint64(st->st_size);
    }
    return 0;
}
} // namespace

qint64 usedBytes(const QString &hostRoot) {
    walkedBytes = 0;
    ::nftw(encodeHostPath(hostRoot).constData(), addRegularFile, 32, FTW_PHYS);
    return walkedBytes;
}

bool hasReadOnlyBit(const QString &hostPath) {
    struct stat st;
    // Checks only the owner write bit, not access(). A missing object gives false.
    return ::stat(encodeHostPath(hostPath).constData(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

QStringList entryNames(const QString &folder) {
    QStringList names;
    FolderReader reader(folder);
    while (reader.next()) {
        names.append(reader.name());
    }
    return names;
}

// With several matches, the smallest by QString ordering (UTF-16 code units) wins. For example,
// "README" comes before "Readme" because 'E' < 'e'. An exact match gets no preference here.
QString findEntryIgnoringCase(const QString &folder, const QString &name) {
    FolderReader reader(folder);
    QString best;
    while (reader.next()) {
        const QString candidate = reader.name();
        if (candidate.compare(name, Qt::CaseInsensitive) == 0 &&
            (best.isEmpty() || candidate < best)) {
            best = candidate;
        }
    }
    return best;
}

qint64 freeBytes(const QString &hostPath) {
    struct statvfs vfs;
    if (::statvfs(encodeHostPath(hostPath).constData(), &vfs) != 0) {
        return -1;
    }
    // Counts the blocks an unprivileged process may use, in fragment-size units: 1000 blocks of
    // 4096 bytes give 4,096,000.
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

bool sameFile(const QString &a, const QString &b) {
    struct stat sa;
    struct stat sb;
    // Both stat calls follow links, so a link and its target count as the same file. If either
    // path is missing, the result is false.
    if (::stat(encodeHostPath(a).constData(), &sa) != 0 ||
        ::stat(encodeHostPath(b).constData(), &sb) != 0) {
        return false;
    }
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace platform::host

namespace platform {

bool openHostFile(QFile &file, const QString &hostPath, QIODevice::OpenMode mode) {
    int flags = O_RDONLY;
    // ReadWrite is tested first because it includes the WriteOnly bit. Only pure writing
    // truncates; reading and writing keeps the content.
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite) {
        flags = O_RDWR | O_CREAT;
    } else if (mode & QIODevice::WriteOnly) {
        flags = O_WRONLY | O_CREAT | O_TRUNC;
    }
    // O_CLOEXEC keeps the descriptor out of child processes. The mode 0666 is narrowed by the
    // umask for a new file.
    const int fd = ::open(encodeHostPath(hostPath).constData(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    // AutoCloseHandle hands the descriptor to the QFile. If QFile refuses it, the descriptor is
    // closed here instead.
    if (!file.open(fd, mode, QFile::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace platform
