// POSIX side of the program links.
#include "platform/ProgramLinks.h"
#include "platform/WinPath.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::host {

int replaceSymbolicLink(const QString &linkPath, const QString &target) {
    const QByteArray link = encodeHostPath(linkPath);
    const QByteArray wanted = encodeHostPath(target);
    struct stat st;
    if (::lstat(link.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            return EEXIST;
        }
        QByteArray current(4096, '\0');
        const ssize_t n = ::readlink(link.constData(), current.data(), size_t(current.size()));
        if (n >= 0 && current.left(n) == wanted) {
            return 0;
        }
    } else if (errno != ENOENT) {
        return errno;
    }
    // Made beside it under a name of its own, then renamed over the old link.
    const QByteArray fresh = link + ".new." + QByteArray::number(qint64(::getpid()));
    ::unlink(fresh.constData());
    if (::symlink(wanted.constData(), fresh.constData()) != 0) {
        return errno;
    }
    if (::rename(fresh.constData(), link.constData()) != 0) {
        const int err = errno;
        ::unlink(fresh.constData());
        return err;
    }
    return 0;
}

} // namespace platform::host
