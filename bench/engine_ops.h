#pragma once
// The engine's side of the benchmark, run in a child process of its own so that its peak memory
// is measured alone and no state carries over between measurements.

#include <string>
#include <vector>

namespace bench {

/// True when the bench was built with the ZIP engine.
bool engineAvailable();

/// Runs one engine operation in this process and returns the exit code (0 = success, else the
/// engine's result code, or 2 for bad arguments). `args` follow the "op" sub-command:
///   pack    --archive FILE --source FOLDER [--level N]
///   list    --archive FILE
///   test    --archive FILE
///   extract --archive FILE --target FOLDER
///   delete  --archive FILE --names FILE (stored names, one a line)
///   floor   --source FILE [--level N] (runCompressFloor(); --threads N threads, else one a core)
/// plus --threads N to cap the engine's worker threads. Host paths are mapped to Windows paths
/// for the engine; BRANNOWAY_PREFIX must name the emulated machine to use.
int runEngineOp(int argc, char **argv, const std::vector<std::string> &args);

/// The floor of packing one large file: `path`, mapped and in memory before the clock starts,
/// compressed into the engine's pieces (the piece size the engine gives a file of its size) by
/// libdeflate at `level` on `threads` threads; no archive, no file I/O, no sealing. Prints the
/// seconds it took and the compressed bytes ("1.234567 476000000") on stdout; returns 0, or 1
/// when a piece did not compress, 2 when the file cannot be read.
int runCompressFloor(const std::string &path, int level, int threads);

} // namespace bench
