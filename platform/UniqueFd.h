#pragma once

// The owner of a file descriptor: closed when its owner goes out of scope, unless released.

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace platform {

/// Owns a file descriptor (-1: none).
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    /// Gives the descriptor up without closing it.
    int release() { return std::exchange(m_fd, -1); }
    /// Closes the descriptor held (its close() result unlooked at) and takes `fd`.
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    /// Closes now: 0, or the errno of close() (which a written file's caller must look at).
    int close() {
        const int fd = release();
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int m_fd = -1;
};

/// Opens the existing regular file `path` (host form, links followed) read-only and
/// close-on-exec. Anything else is refused without being waited on: its kind is looked at before
/// it is opened, and it is opened without blocking, so that neither a named pipe without a writer
/// nor a device put there meanwhile holds the caller. Not open on failure, errno telling why:
/// that of open() or stat() (ENOENT ...), EISDIR for a folder, EINVAL for a named pipe, socket or
/// device.
UniqueFd openRegularFile(const char *path);

} // namespace platform
