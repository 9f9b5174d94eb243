#pragma once

// An exclusive advisory lock of one file or folder, shared by our programs: the registry's
// hive files, the profiles (.INI files) and the archives the engine changes.

#include "platform/UniqueFd.h"

#include <QString>

#include <functional>

namespace platform {

/**
 * An exclusive advisory lock (flock) held through a descriptor the lock owns. flock locks belong
 * to an open file, not to a process: a second descriptor opened on the same file, in this
 * process or another, waits for the first, and the lock is released when its descriptor is
 * closed: when the FileLock is destroyed, unlock() is called, or the process ends.
 *
 * A lock either waits as long as it takes (acquire()), or polls and asks a callback whether to
 * go on waiting (acquire(waiting)). A file system that takes no locks is no error: the caller
 * hears NoLocks and decides whether to go on unlocked.
 */
class FileLock {
public:
    /// What open() opens.
    enum class Kind {
        File,     ///< an existing regular file, read-only (see openRegularFile())
        Folder,   ///< an existing folder
        SideFile, ///< a file kept only for its lock, created (mode 0600) when missing
    };
    enum class Result {
        Locked,  ///< the lock is held
        NoLocks, ///< the descriptor is open but could not be locked (the file system has no locks)
        GaveUp,  ///< waiting() answered false while another held the lock; nothing is held
        NotOpened, ///< there is no descriptor to lock
    };

    FileLock() = default;
    /// Takes over an open descriptor (and the lock it may already hold).
    explicit FileLock(int fd) : m_fd(fd) {}
    FileLock(FileLock &&other) noexcept = default;
    FileLock &operator=(FileLock &&other) noexcept = default;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    /// Opens `path` as `kind` (close-on-exec), releasing what was held before. False when it
    /// cannot be opened; errno tells why. A File that is no regular file (a folder, a named
    /// pipe, a device) is refused without waiting on it: EISDIR or EINVAL.
    bool open(const QString &path, Kind kind);

    /// Waits for the exclusive lock as long as another holds it. Locked, NoLocks or NotOpened.
    Result acquire();

    /// Tries the exclusive lock every 50 ms while another holds it, calling `waiting` (when set)
    /// about every 100 ms: false gives up (GaveUp, and the descriptor is closed). Locked,
    /// NoLocks, GaveUp or NotOpened.
    Result acquire(const std::function<bool()> &waiting);

    bool isOpen() const { return m_fd.isOpen(); }
    int fd() const { return m_fd.get(); }

    /// Hands the descriptor, and the lock with it, over to the caller; the FileLock is empty.
    int release() { return m_fd.release(); }

    /// Closes the descriptor, which releases the lock.
    void unlock() { m_fd.reset(); }

private:
    UniqueFd m_fd;
};

} // namespace platform
