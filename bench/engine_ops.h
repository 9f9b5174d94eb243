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
/// plus --threads N to cap the engine's worker threads. Host paths are mapped to Windows paths
/// for the engine; BRANNOWAY_PREFIX must name the emulated machine to use.
int runEngineOp(int argc, char **argv, const std::vector<std::string> &args);

} // namespace bench
