// Processes on a POSIX host.
#include "platform/Process.h"

#include "platform/WinPath.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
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

namespace {

// What a started program is given besides its words.
struct SpawnSetting {
    bool ownSession = false;    // a session of its own, so that it outlives this program
    bool inputFromNull = false; // standard input from /dev/null
    bool searchPath = false;    // a bare name is looked up on PATH
};

// Starts program with args in workingFolder; its process id, or -1. The words and the folder
// go to the host as the bytes of their host spelling. No signal is blocked in the child and the
// signals this program ignores are at their default there.
pid_t spawn(const QString &program, const QStringList &args, const QString &workingFolder,
            const SpawnSetting &setting) {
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
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        return -1;
    }
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    bool prepared = true;
    if (setting.inputFromNull) {
        prepared = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
    }
    const QByteArray folder = encodeHostPath(workingFolder);
    if (prepared && !workingFolder.isEmpty()) {
        prepared = ::posix_spawn_file_actions_addchdir_np(&actions, folder.constData()) == 0;
    }
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (setting.ownSession) {
        flags |= POSIX_SPAWN_SETSID;
    }
    prepared = prepared && ::posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
               ::posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
               ::posix_spawnattr_setflags(&attributes, flags) == 0;
    pid_t pid = -1;
    int failed = -1;
    if (prepared) {
        failed = setting.searchPath
                     ? ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                     : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    }
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// A thread of its own collects the child when it ends, so that it leaves no zombie.
void collectWhenEnded(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

qint64 startDetached(const QString &program, const QStringList &args,
                     const QString &workingFolder) {
    const pid_t pid =
        spawn(program, args, workingFolder, SpawnSetting{.ownSession = true, .searchPath = true});
    if (pid < 0) {
        return -1;
    }
    collectWhenEnded(pid);
    return qint64(pid);
}

WaitedRun runAndWait(const QString &program, const QStringList &arguments,
                     const QString &workingFolder, int waitMs) {
    WaitedRun run;
    const pid_t pid = spawn(program, arguments, workingFolder, SpawnSetting{.inputFromNull = true});
    if (pid < 0) {
        return run;
    }
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            run.end = WaitedRun::End::Exited;
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return run;
        }
        if (ended < 0 && errno != EINTR) {
            run.end = WaitedRun::End::Exited; // collected elsewhere: its answer is lost
            run.exitCode = 0;
            return run;
        }
        if (waited.elapsed() >= waitMs) {
            break;
        }
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    // Still running: it goes on, and is collected when it ends.
    collectWhenEnded(pid);
    run.end = WaitedRun::End::StillRunning;
    return run;
}

} // namespace platform
