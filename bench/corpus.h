#pragma once
// Deterministic benchmark corpus: the same bytes, names and times on every machine and every run,
// so figures from different runs and machines compare.

#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

/// The corpus sets the engine benchmark works on.
enum class CorpusSet {
    Mixed, ///< "A": about 200 MB of text, structured binary and incompressible data, ~2,000 files
    Many,  ///< "B": 100,000 small files in 1,000 folders
    Huge,  ///< "C": one 1 GiB file, text, binary and incompressible chunks
};

/// One-letter name of a set ("A", "B", "C").
const char *setName(CorpusSet set);

/// What a set holds once generated.
struct CorpusInfo {
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
    std::uint64_t bytes = 0;
};

/// Generates `set` under `root` (root/A, root/B or root/C) unless a completed copy of the same
/// generator version is there already. Returns what the set holds. Prints progress to stderr.
CorpusInfo ensureCorpus(const std::filesystem::path &root, CorpusSet set);

/// The folder holding a set's files.
std::filesystem::path corpusFolder(const std::filesystem::path &root, CorpusSet set);

} // namespace bench
