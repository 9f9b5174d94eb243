/*
 * Opens a path only when it is a regular file. It checks the kind with stat, opens without
 * blocking, and checks the kind again with fstat on the descriptor. It then clears O_NONBLOCK.
 */
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

int kindError(const struct stat &st) {
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

} // namespace

UniqueFd openRegularFile(const char *path) {
    struct stat st;
    if (::stat(path, &st) != 0) {
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        errno = kindError(st);
        return {};
    }
    // The path may name something else by now: opened without blocking and looked at again.
    UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isOpen()) {
        return {};
    }
    if (::fstat(fd.get(), &st) != 0) {
        // Saved first, because reset() calls close(), which may change errno.
        const int err = errno;
        fd.reset();
        errno = err;
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        fd.reset();
        errno = kindError(st);
        return {};
    }
    // If F_GETFL fails, the descriptor is returned still non-blocking.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) {
        (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

} // namespace platform
