// POSIX side of the Windows path and file functions.
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::host {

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

bool isReadOnly(const QString &hostPath) {
    const QByteArray native = QFile::encodeName(hostPath);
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
    const QByteArray native = QFile::encodeName(hostPath);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        // A dangling symbolic link still is an entry (a file that cannot be opened).
        result.exists = ::lstat(native.constData(), &st) == 0;
        return result;
    }
    result.exists = true;
    result.folder = S_ISDIR(st.st_mode);
    result.readOnly = (st.st_mode & S_IWUSR) == 0 || ::access(native.constData(), W_OK) != 0;
    return result;
}

bool hasReadOnlyBit(const QString &hostPath) {
    struct stat st;
    return ::stat(QFile::encodeName(hostPath).constData(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

QStringList entryNames(const QString &folder) {
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return names;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) {
            continue;
        }
        names.append(QFile::decodeName(raw));
    }
    ::closedir(dir);
    return names;
}

QString findEntryIgnoringCase(const QString &folder, const QString &name) {
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        return {};
    }
    QString best;
    while (const dirent *entry = ::readdir(dir)) {
        const char *raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) {
            continue;
        }
        const QString candidate = QFile::decodeName(raw);
        if (candidate.compare(name, Qt::CaseInsensitive) == 0 &&
            (best.isEmpty() || candidate < best)) {
            best = candidate;
        }
    }
    ::closedir(dir);
    return best;
}

qint64 freeBytes(const QString &hostPath) {
    struct statvfs vfs;
    if (::statvfs(QFile::encodeName(hostPath).constData(), &vfs) != 0) {
        return -1;
    }
    return qint64(vfs.f_bavail) * qint64(vfs.f_frsize);
}

bool sameFile(const QString &a, const QString &b) {
    struct stat sa;
    struct stat sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0) {
        return false;
    }
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace platform::host
