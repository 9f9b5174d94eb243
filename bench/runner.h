#pragma once
// Runs one measured command in a fresh child process and reports its wall time and peak memory.

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

/// What one run of a command cost.
struct RunResult {
    double seconds = 0;    ///< wall-clock time from fork to exit
    double cpuSeconds = 0; ///< user + system time of the child and its children
    long maxRssKb = 0;     ///< peak resident set of the child (largest of its process tree)
    int exitCode = -1;     ///< exit status, or 128 + signal number
    bool ok() const { return exitCode == 0; }
};

/// How a command is run.
struct RunOptions {
    std::filesystem::path cwd;    ///< working folder of the child (empty: inherit)
    std::filesystem::path input;  ///< stdin of the child (empty: /dev/null)
    std::filesystem::path output; ///< stdout of the child (empty: /dev/null)
    int cores = 0;                ///< > 0: pin the child to CPUs 0..cores-1
};

/// Runs `argv` (argv[0] looked up on PATH) and waits for it. stderr stays the bench's own, so
/// a failing tool can say why.
RunResult runCommand(const std::vector<std::string> &argv, const RunOptions &options = {});

/// True when `program` is found on PATH.
bool haveProgram(const std::string &program);

/// Path of the running executable (for re-running the bench as a child).
std::filesystem::path selfPath();

} // namespace bench
