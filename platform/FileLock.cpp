/*
 * Opens a descriptor of the requested kind and takes an exclusive flock on it. acquire() blocks
 * inside flock, while acquire(waiting) polls with LOCK_NB and asks the callback between tries.
 * open() must succeed before either acquire call, or the result is NotOpened. The lock is released
 * only by closing the descriptor.
 */
#include "platform/FileLock.h"

#include "platform/WinPath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

bool FileLock::open(const QString &path, Kind kind) {
    // Dropping the old descriptor first releases any lock it held, even when the new open fails.
    unlock();
    const QByteArray name = encodeHostPath(path);
    switch (kind) {
    case Kind::File:
        m_fd = openRegularFile(name.constData());
        break;
    case Kind::Folder:
        m_fd.reset(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        break;
    case Kind::SideFile:
        m_fd.reset(::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        break;
    }
    return m_fd.isOpen();
}

FileLock::Result FileLock::acquire() {
    if (!m_fd.isOpen()) {
        return Result::NotOpened;
    }
    int rc;
    do {
        rc = ::flock(m_fd.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? Result::Locked : Result::NoLocks;
}

FileLock::Result FileLock::acquire(const std::function<bool()> &waiting) {
    if (!m_fd.isOpen()) {
        return Result::NotOpened;
    }
    for (int tick = 0;; ++tick) {
        if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0) {
            return Result::Locked;
        }
        if (errno == EINTR) {
            continue;
        }
        // Only EWOULDBLOCK means another descriptor holds the lock. Any other errno ends the wait
        // as NoLocks.
        if (errno != EWOULDBLOCK) {
            return Result::NoLocks;
        }
        // Tries are 50 ms apart and the callback is asked on even ticks only. It is first asked
        // right after the first failed try, then about every 100 ms.
        if (tick % 2 == 0 && waiting && !waiting()) {
            unlock();
            return Result::GaveUp;
        }
        ::usleep(50 * 1000);
    }
}

} // namespace platform
