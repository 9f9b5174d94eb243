// Processes on a POSIX host.
#include "platform/Process.h"

#include "platform/WinPath.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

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

qint64 startDetached(const QString &program, const QStringList &args,
                     const QString &workingFolder) {
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(args.size()) + 1);
    bytes.push_back(encodeHostPath(program));
    for (const QString &arg : args) {
        bytes.push_back(encodeHostPath(arg));
    }
    std::vector<char *> argv;
    for (QByteArray &b : bytes) {
        argv.push_back(b.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    const QByteArray folder = encodeHostPath(workingFolder);
    if (!workingFolder.isEmpty()) {
        ::posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    }
    // Its own session, no signal blocked and the signals this program ignores at their default.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return -1;
    }
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return qint64(pid);
}

} // namespace platform
