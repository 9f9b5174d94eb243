// Processes on a POSIX host.
#include "platform/Process.h"

#include <QElapsedTimer>
#include <QFile>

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

WaitedRun runAndWait(const QString &program, const QStringList &arguments,
                     const QString &workingFolder, int waitMs) {
    WaitedRun run;
    QList<QByteArray> words{QFile::encodeName(program)};
    for (const QString &argument : arguments) {
        words.append(QFile::encodeName(argument));
    }
    std::vector<char *> argv;
    for (QByteArray &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        return run;
    }
    const QByteArray folder = QFile::encodeName(workingFolder);
    bool prepared = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
    if (prepared && !folder.isEmpty()) {
        prepared = ::posix_spawn_file_actions_addchdir_np(&actions, folder.constData()) == 0;
    }
    pid_t pid = -1;
    const bool started =
        prepared && ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    if (!started) {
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
    // Still running: it goes on, and a thread of its own collects it when it ends.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    run.end = WaitedRun::End::StillRunning;
    return run;
}

} // namespace platform
