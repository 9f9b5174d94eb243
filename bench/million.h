#pragma once
// The memory figure of an archive of a million entries: listed, tested and extracted by the
// engine, each in a child process whose peak resident memory is measured.

#include <filesystem>

namespace bench {

/// Writes (once) an archive of 1,000,000 small stored entries in 1,000 folders under `work`,
/// measures list, test and extract of it and prints time and peak memory against the goal
/// (under 300 MB each). 0 when every operation succeeded and met the goal.
int runMillion(const std::filesystem::path &work);

} // namespace bench
