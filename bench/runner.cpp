/*
 * Runs a command in a forked child and reports its wall time, CPU time, peak resident memory and
 * exit status. Before exec, the child can be given a working folder, stdin and stdout files, and a
 * CPU pinning. haveProgram looks a name up along PATH, and selfPath returns this executable so
 * benchmarks can relaunch themselves.
 */
#include "runner.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// Runs in the child between fork and exec. An empty path means /dev/null, and a failed open ends
// the child with 126, the code used for setup failures.
void redirect(const std::filesystem::path &path, int target, int flags) {
    const std::string name = path.empty() ? std::string("/dev/null") : path.string();
    const int fd = ::open(name.c_str(), flags, 0644);
    if (fd < 0) {
        ::_exit(126);
    }
    ::dup2(fd, target);
    ::close(fd);
}

} // namespace

RunResult runCommand(const std::vector<std::string> &argv, const RunOptions &options) {
    std::vector<char *> args;
    // execvp takes a null-terminated array of mutable pointers. The strings stay alive in argv
    // until this call returns.
    args.reserve(argv.size() + 1);
    for (const auto &a : argv) {
        args.push_back(const_cast<char *>(a.c_str()));
    }
    args.push_back(nullptr);

    // Started before fork, so the measured seconds include process creation and exec.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) {
            ::_exit(126);
        }
        redirect(options.input, 0, O_RDONLY);
        redirect(options.output, 1, O_WRONLY | O_CREAT | O_TRUNC);
        if (options.cores > 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            // Pins the child to cores 0 through cores-1; for example, cores = 2 allows CPUs 0 and
            // 1.
            for (int c = 0; c < options.cores; ++c) {
                CPU_SET(c, &set);
            }
            ::sched_setaffinity(0, sizeof set, &set);
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    RunResult result;
    // When fork or wait fails, the result is returned default-constructed.
    if (pid < 0) {
        return result;
    }
    int status = 0;
    struct rusage usage {};
    // wait4 also yields the child's resource usage. A wait interrupted by a signal is retried.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return result;
        }
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.maxRssKb = usage.ru_maxrss;
    // Signals are folded in shell style, so a child killed by signal 9 reports 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool haveProgram(const std::string &program) {
    const char *path = std::getenv("PATH");
    if (!path) {
        return false;
    }
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH element stands for the current folder.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

std::filesystem::path selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

} // namespace bench
