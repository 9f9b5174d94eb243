// Processes on a POSIX host.
#include "platform/Process.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform {

qint64 currentProcessId() {
    return qint64(::getpid());
}

bool isProcessRunning(qint64 pid) {
    if (pid <= 0 || pid > 0x7fffffff) {
        return false;
    }
    // Signal 0 only asks: ESRCH means no such process; EPERM means one runs that is not ours.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

} // namespace platform
