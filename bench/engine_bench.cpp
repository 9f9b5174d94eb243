// Benchmark of the ZIP engine against Info-ZIP zip/unzip and 7-Zip (7zz).
//
// Generates a deterministic corpus, then measures pack, list, test and extract of every tool
// interleaved (ours, zip, 7zz, ours, zip, 7zz, ...) over several rounds and prints medians, the
// ratios of our time to each peer's, archive sizes and peak memory, against the engine's goals.
// Every measurement is a fresh child process: the peers are the real programs, our side is this
// executable re-run with the internal "op" sub-command. See bench/README.md.

#include "corpus.h"
#include "engine_ops.h"
#include "million.h"
#include "runner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace bench;

namespace {

// Printed for -h and --help, and appended to the messages for an unknown option or command.
const char kUsage[] =
    "usage: engine_bench [run] [options]      measure (generates the corpus when missing)\n"
    "       engine_bench gen [options]        only generate the corpus\n"
    "       engine_bench million [--work DIR] list, test and extract 1,000,000 entries: memory\n"
    "options:\n"
    "  --work DIR      work folder (default /tmp/brannoway-bench)\n"
    "  --sets LIST     corpus sets to measure, from A,B,C (default A,B)\n"
    "  --big           also set C, one 1 GiB file (slow)\n"
    "  --rounds N      interleaved rounds, medians reported (default 5)\n"
    "  --cores N       pin every measured process to N cores (default: all)\n"
    "  --ops LIST      from pack,list,test,extract,test-own,extract-own,delete (default all\n"
    "                  but delete; the -own rows read the archive our pack wrote)\n"
    "  --tools LIST    from ours,zip,7zz,pigz,bsdtar,cp,floor (default all that are installed)\n"
    "  --keep          keep the archives and extracted trees of the last round\n";

// The operations a report row can measure. TestOwn and ExtractOwn read the archive file that a
// Pack run of ours writes to the out folder; the other rows read the reference archive or the
// corpus.
enum class Op { Pack, List, Test, Extract, TestOwn, ExtractOwn, Delete };
// Every Op, in the order that --ops items are matched against.
constexpr Op kAllOps[] = {Op::Pack,    Op::List,       Op::Test,  Op::Extract,
                          Op::TestOwn, Op::ExtractOwn, Op::Delete};
// These strings are both the --ops vocabulary and the report's row labels, so renaming a case
// changes which option text is accepted.
const char *opName(Op op) {
    switch (op) {
    case Op::Pack:
        return "pack";
    case Op::List:
        return "list";
    case Op::Test:
        return "test";
    case Op::Extract:
        return "extract";
    case Op::TestOwn:
        return "test-own";
    case Op::ExtractOwn:
        return "extract-own";
    case Op::Delete:
        return "delete";
    }
    return "?";
}

// Defaults: sets A and B, every op but Delete, and every tool. A cores value of 0 means no pinning
// and all hardware threads.
struct Options {
    fs::path work = "/tmp/brannoway-bench";
    std::vector<CorpusSet> sets{CorpusSet::Mixed, CorpusSet::Many};
    std::vector<Op> ops{Op::Pack, Op::List, Op::Test, Op::Extract, Op::TestOwn, Op::ExtractOwn};
    std::vector<std::string> tools{"ours", "zip", "7zz", "pigz", "bsdtar", "cp", "floor"};
    int rounds = 5;
    int cores = 0;
    bool keep = false;
};

// Splits at commas and drops empty items: "A,,B," gives A and B, and "" gives nothing. After a
// trailing comma, start equals s.size(), which yields one empty item that is dropped.
std::vector<std::string> splitList(const std::string &s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t comma = s.find(',', start);
        const std::string item =
            s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty()) {
            out.push_back(item);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return out;
}

// Reads options from argv[first] on. Any unknown option, missing value or bad list item prints a
// message and returns nullopt; -h exits. Order matters: --sets after --big replaces the list,
// while --big after --sets adds C only if it is absent.
std::optional<Options> parseOptions(int argc, char **argv, int first) {
    Options o;
    for (int i = first; i < argc; ++i) {
        const std::string a = argv[i];
        // Advances i past the value it returns, so the loop does not read the value again as an
        // option.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (a == "--work") {
            const auto v = value();
            if (!v) {
                return std::nullopt;
            }
            // Made absolute because several commands run with the corpus folder as their working
            // folder while their paths derive from the work folder.
            o.work = fs::absolute(*v);
        } else if (a == "--sets") {
            const auto v = value();
            if (!v) {
                return std::nullopt;
            }
            o.sets.clear();
            for (const auto &s : splitList(*v)) {
                if (s == "A") {
                    o.sets.push_back(CorpusSet::Mixed);
                } else if (s == "B") {
                    o.sets.push_back(CorpusSet::Many);
                } else if (s == "C") {
                    o.sets.push_back(CorpusSet::Huge);
                } else {
                    std::fprintf(stderr, "unknown set %s\n", s.c_str());
                    return std::nullopt;
                }
            }
        } else if (a == "--big") {
            if (std::find(o.sets.begin(), o.sets.end(), CorpusSet::Huge) == o.sets.end()) {
                o.sets.push_back(CorpusSet::Huge);
            }
        } else if (a == "--rounds" || a == "--cores") {
            const auto v = value();
            if (!v) {
                return std::nullopt;
            }
            // atoi gives 0 for text that is not a number, so "--rounds x" is rejected as not
            // positive.
            const int n = std::atoi(v->c_str());
            if (n < 1) {
                std::fprintf(stderr, "%s needs a positive number\n", a.c_str());
                return std::nullopt;
            }
            (a == "--rounds" ? o.rounds : o.cores) = n;
        } else if (a == "--ops") {
            const auto v = value();
            if (!v) {
                return std::nullopt;
            }
            o.ops.clear();
            for (const auto &s : splitList(*v)) {
                bool found = false;
                for (Op op : kAllOps) {
                    if (s == opName(op)) {
                        o.ops.push_back(op);
                        found = true;
                    }
                }
                if (!found) {
                    std::fprintf(stderr, "unknown operation %s\n", s.c_str());
                    return std::nullopt;
                }
            }
        } else if (a == "--tools") {
            const auto v = value();
            if (!v) {
                return std::nullopt;
            }
            // Tool names are not checked here; pickTools reports any name it does not recognise as
            // not installed.
            o.tools = splitList(*v);
        } else if (a == "--keep") {
            o.keep = true;
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else {
            std::fprintf(stderr, "unknown option %s\n%s", a.c_str(), kUsage);
            return std::nullopt;
        }
    }
    return o;
}

// ---------------------------------------------------------------------------------------------
// One measured command.

struct Command {
    // The program first, then its arguments.
    std::vector<std::string> argv;
    RunOptions options;
    std::function<void()> before; // untimed preparation (remove the previous output)
};

// Collects every run of one (operation, tool) pair across all rounds of a set.
struct Measurement {
    std::vector<RunResult> runs;
    std::uint64_t archiveBytes = 0; // pack: size of the archive written
    int failures = 0;
    // Only successful runs count. Times 3, 1 and 2 give 2; times 4 and 1 give 2.5. With no success
    // the median is 0.
    double median() const {
        std::vector<double> t;
        for (const auto &r : runs) {
            if (r.ok()) {
                t.push_back(r.seconds);
            }
        }
        if (t.empty()) {
            return 0;
        }
        std::sort(t.begin(), t.end());
        const std::size_t n = t.size();
        return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }
    // The largest peak resident size over all runs, failed ones included, converted from KiB to
    // MiB.
    double peakMb() const {
        long kb = 0;
        for (const auto &r : runs) {
            kb = std::max(kb, r.maxRssKb);
        }
        return double(kb) / 1024.0;
    }
    // True when at least one run succeeded. get and m in the report return nullptr for anything
    // else, which prints as "-".
    bool valid() const { return !runs.empty() && failures < int(runs.size()); }
};

RunOptions inFolder(const fs::path &cwd) {
    RunOptions o;
    o.cwd = cwd;
    return o;
}

// Returns 0 when the file cannot be read, for example an archive a failed pack never wrote.
std::uint64_t fileSize(const fs::path &p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// Errors are ignored, so removing a path that does not exist does nothing.
void removeTree(const fs::path &p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// Drives one benchmark run. It picks the installed tools, then for each set generates the corpus
// and the reference archive. It runs every chosen (op, tool) command once per round, prints a
// table per set, and finally prints the goals gathered from all sets.
class Bench {
public:
    // threads_ is the thread count handed to every tool's --threads, -mmt or -p: the pinned core
    // count if one was given, else the machine's hardware threads.
    explicit Bench(Options options) : o_(std::move(options)) {
        corpusRoot_ = o_.work / "corpus";
        outDir_ = o_.work / "out";
        extractDir_ = o_.work / "x";
        threads_ = o_.cores ? o_.cores : int(std::thread::hardware_concurrency());
    }

    int run() {
        fs::create_directories(outDir_);
        fs::create_directories(extractDir_);
        const fs::path prefix = o_.work / "prefix";
        fs::create_directories(prefix);
        ::setenv("BRANNOWAY_PREFIX", prefix.c_str(), 1);
        pickTools();
        std::printf(
            "Brannoway engine benchmark: %d round(s) interleaved, %d core(s)%s of the machine's "
            "%u, warm cache, work folder %s\n",
            o_.rounds, threads_, o_.cores ? " (pinned)" : "", std::thread::hardware_concurrency(),
            o_.work.c_str());
        std::printf("tools: %s\n\n", describeTools().c_str());
        std::fflush(stdout);
        // measureSet comes first in the && so that a failed set does not stop the later sets from
        // being measured.
        bool allOk = true;
        for (CorpusSet set : o_.sets) {
            allOk = measureSet(set) && allOk;
        }
        printGoals();
        return allOk ? 0 : 1;
    }

private:
    bool use(const std::string &tool) const { return tools_.count(tool) != 0; }

    // ours and floor depend on engineAvailable(). zip needs both zip and unzip. pigz also needs
    // tar, since its command pipes tar into it. Only tools that pass land in tools_, which use()
    // consults for every command, column and goal.
    void pickTools() {
        for (const auto &t : o_.tools) {
            bool ok = false;
            if (t == "ours" || t == "floor") {
                ok = engineAvailable();
                if (!ok) {
                    std::printf("note: this bench was built without the ZIP engine; our figures "
                                "are pending\n");
                }
            } else if (t == "zip") {
                ok = haveProgram("zip") && haveProgram("unzip");
            } else if (t == "7zz" || t == "pigz" || t == "bsdtar" || t == "cp") {
                ok = haveProgram(t) && (t != "pigz" || haveProgram("tar"));
            }
            if (ok) {
                tools_.insert({t, true});
            } else if (t != "ours" && t != "floor") {
                std::printf("note: %s is not installed; skipped\n", t.c_str());
            }
        }
    }

    // One "; "-separated description per tool in use, in a fixed order.
    std::string describeTools() const {
        std::string s;
        const auto add = [&](const char *name, const char *what) {
            if (use(name)) {
                s += s.empty() ? "" : "; ";
                s += what;
            }
        };
        add("ours", "ours = ZipEngine (PackingLevel 6)");
        add("zip", "zip = Info-ZIP zip -6 / unzip");
        add("7zz", "7zz = 7-Zip, -tzip -mx=5 (multithreaded deflate)");
        add("pigz", "pigz = tar | pigz -6 (raw parallel deflate, reference)");
        add("bsdtar", "bsdtar = libarchive (reference)");
        add("cp", "cp = cp -r of the tree (reference for extract)");
        add("floor", "floor = libdeflate -6 into the engine's pieces, file in memory (reference "
                     "for the pack of set C)");
        return s;
    }

    // The commands of one operation on one set, by tool.
    std::vector<std::pair<std::string, Command>> commands(Op op, CorpusSet set) {
        const std::string s = setName(set);
        const fs::path source = corpusFolder(corpusRoot_, set);
        const fs::path ref = referenceArchive(set);
        const std::string self = selfPath().string();
        const std::string threads = std::to_string(threads_);
        std::vector<std::pair<std::string, Command>> out;
        // Drops commands of tools not in use and gives each kept one the --cores pinning.
        const auto add = [&](const std::string &tool, Command c) {
            if (use(tool)) {
                c.options.cores = o_.cores;
                out.emplace_back(tool, std::move(c));
            }
        };
        // The callbacks capture the path by value because they run in measureSet after this
        // function has returned.
        const auto removing = [](fs::path p) { return [p] { removeTree(p); }; };
        // For ours and bsdtar, which are given an existing, empty target folder.
        const auto freshFolder = [](fs::path p) {
            return [p] {
                removeTree(p);
                fs::create_directories(p);
            };
        };
        switch (op) {
        case Op::Pack: {
            const fs::path ours = outDir_ / ("ours-" + s + ".zip");
            const fs::path zip = outDir_ / ("zip-" + s + ".zip");
            const fs::path sz = outDir_ / ("7zz-" + s + ".zip");
            const fs::path pigz = outDir_ / ("pigz-" + s + ".tar.gz");
            add("ours", {{self, "op", "pack", "--archive", ours.string(), "--source",
                          source.string(), "--level", "6", "--threads", threads},
                         {},
                         removing(ours)});
            // zip and 7zz pack "." from inside the source folder, so their stored names are
            // relative to the set folder, like those in our archive.
            add("zip",
                {{"zip", "-6", "-r", "-q", zip.string(), "."}, inFolder(source), removing(zip)});
            add("7zz", {{"7zz", "a", "-tzip", "-mx=5", "-mmt=" + threads, "-bd", "-bso0", "-bsp0",
                         sz.string(), "."},
                        inFolder(source),
                        removing(sz)});
            // pigz writes to standard output; the third RunOptions field sends that to the .tar.gz
            // file, whose size measureSet reads for the size row.
            add("pigz", {{"sh", "-c", "tar -cf - . | pigz -6 -p " + threads},
                         {source, {}, pigz},
                         removing(pigz)});
            // The floor row exists only for set C. Its child writes "seconds bytes" into the
            // output file, which readFloor reads back.
            if (set == CorpusSet::Huge) {
                // Its own clock, started once the file is in memory: the child prints the time.
                add("floor", {{self, "op", "floor", "--source", largestFile(source).string(),
                               "--level", "6", "--threads", threads},
                              {{}, {}, floorOutput(set), 0},
                              removing(floorOutput(set))});
            }
            break;
        }
        // List, test and extract of every tool read the same reference archive written by zip -6.
        case Op::List:
            add("ours", {{self, "op", "list", "--archive", ref.string()}, {}, {}});
            add("zip", {{"unzip", "-l", ref.string()}, {}, {}});
            add("7zz", {{"7zz", "l", ref.string()}, {}, {}});
            add("bsdtar", {{"bsdtar", "-tf", ref.string()}, {}, {}});
            break;
        case Op::Test:
            add("ours",
                {{self, "op", "test", "--archive", ref.string(), "--threads", threads}, {}, {}});
            add("zip", {{"unzip", "-tq", ref.string()}, {}, {}});
            add("7zz", {{"7zz", "t", "-bd", "-mmt=" + threads, ref.string()}, {}, {}});
            // The bsdtar row decompresses every entry with -xOf, writing the contents to standard
            // output rather than to files.
            add("bsdtar", {{"bsdtar", "-xOf", ref.string()}, {}, {}});
            break;
        case Op::Extract: {
            // One folder per tool and set, such as x/zip-A, so tools never extract over each
            // other's output.
            const auto target = [&](const char *tool) { return extractDir_ / (tool + ("-" + s)); };
            add("ours", {{self, "op", "extract", "--archive", ref.string(), "--target",
                          target("ours").string(), "--threads", threads},
                         {},
                         freshFolder(target("ours"))});
            add("zip", {{"unzip", "-q", "-o", ref.string(), "-d", target("zip").string()},
                        {},
                        removing(target("zip"))});
            add("7zz", {{"7zz", "x", "-y", "-bd", "-bso0", "-bsp0", "-mmt=" + threads,
                         "-o" + target("7zz").string(), ref.string()},
                        {},
                        removing(target("7zz"))});
            add("bsdtar", {{"bsdtar", "-xf", ref.string(), "-C", target("bsdtar").string()},
                           {},
                           freshFolder(target("bsdtar"))});
            // The target is removed first: if it existed, cp -r would copy the source into a
            // subfolder of it instead of becoming it.
            add("cp",
                {{"cp", "-r", source.string(), target("cp").string()}, {}, removing(target("cp"))});
            break;
        }
        case Op::TestOwn: {
            // The archive our pack wrote: the engine reads its own large entries on all cores.
            const fs::path own = outDir_ / ("ours-" + s + ".zip");
            // There are no bsdtar or cp rows here; only ours, zip and 7zz read our archive.
            add("ours",
                {{self, "op", "test", "--archive", own.string(), "--threads", threads}, {}, {}});
            add("zip", {{"unzip", "-tq", own.string()}, {}, {}});
            add("7zz", {{"7zz", "t", "-bd", "-mmt=" + threads, own.string()}, {}, {}});
            break;
        }
        case Op::ExtractOwn: {
            const fs::path own = outDir_ / ("ours-" + s + ".zip");
            // Named "<tool>-own-<set>", the folder checkOurs compares with the corpus after our
            // first run.
            const auto target = [&](const char *tool) {
                return extractDir_ / (tool + ("-own-" + s));
            };
            add("ours", {{self, "op", "extract", "--archive", own.string(), "--target",
                          target("ours").string(), "--threads", threads},
                         {},
                         freshFolder(target("ours"))});
            add("zip", {{"unzip", "-q", "-o", own.string(), "-d", target("zip").string()},
                        {},
                        removing(target("zip"))});
            add("7zz", {{"7zz", "x", "-y", "-bd", "-bso0", "-bsp0", "-mmt=" + threads,
                         "-o" + target("7zz").string(), own.string()},
                        {},
                        removing(target("7zz"))});
            break;
        }
        case Op::Delete: {
            // Every file entry of the reference archive named in one list, deleted from a copy
            // of it (the folder entries stay).
            const fs::path names = namesList(set);
            // Each round starts from a fresh copy of the reference, since one delete run removes
            // every listed file from its archive.
            const auto copyOfReference = [ref](fs::path p) {
                return [ref, p] {
                    removeTree(p);
                    fs::copy_file(ref, p);
                };
            };
            const fs::path ours = deleteArchive("ours", set);
            const fs::path zip = deleteArchive("zip", set);
            const fs::path sz = deleteArchive("7zz", set);
            add("ours",
                {{self, "op", "delete", "--archive", ours.string(), "--names", names.string()},
                 {},
                 copyOfReference(ours)});
            // zip -d -@ reads the names from standard input, which the second RunOptions field
            // feeds from the names list. 7zz reads the same list through its @file argument.
            add("zip", {{"zip", "-d", "-q", zip.string(), "-@"},
                        {{}, names, {}, 0},
                        copyOfReference(zip)});
            add("7zz",
                {{"7zz", "d", "-tzip", "-bd", "-bso0", "-bsp0", sz.string(), "@" + names.string()},
                 {},
                 copyOfReference(sz)});
            break;
        }
        }
        return out;
    }

    fs::path floorOutput(CorpusSet set) const {
        return outDir_ / (std::string("floor-") + setName(set) + ".txt");
    }

    // The >= lets a later file of equal size win. For set C, with its one file, that file is
    // returned.
    static fs::path largestFile(const fs::path &folder) {
        fs::path largest;
        std::uint64_t most = 0;
        for (const auto &entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file() && fileSize(entry.path()) >= most) {
                most = fileSize(entry.path());
                largest = entry.path();
            }
        }
        return largest;
    }

    // The floor's own figures: "seconds bytes" on the one line it prints.
    static bool readFloor(const fs::path &output, RunResult &r, std::uint64_t &bytes) {
        std::ifstream in(output);
        double seconds = 0;
        unsigned long long packed = 0;
        // A missing file, unparsable text or a time that is not positive returns false; measureSet
        // then turns the run into a failure.
        if (!(in >> seconds >> packed) || seconds <= 0) {
            return false;
        }
        // The child's own time replaces the process time the runner measured, so reading the file
        // into memory is not counted.
        r.seconds = seconds;
        bytes = packed;
        return true;
    }

    fs::path deleteArchive(const char *tool, CorpusSet set) const {
        return outDir_ / (std::string("delete-") + tool + "-" + setName(set) + ".zip");
    }

    fs::path namesList(CorpusSet set) const {
        return outDir_ / (std::string("names-") + setName(set) + ".txt");
    }

    // The stored names of every file of a set, one a line, for the delete row.
    void writeNamesList(CorpusSet set) const {
        const fs::path source = corpusFolder(corpusRoot_, set);
        std::vector<std::string> names;
        for (const auto &entry : fs::recursive_directory_iterator(source)) {
            if (entry.is_regular_file()) {
                // generic_string gives forward slashes, the separator zip uses in stored names.
                names.push_back(fs::relative(entry.path(), source).generic_string());
            }
        }
        // Sorted, so the list does not depend on the directory iteration order.
        std::sort(names.begin(), names.end());
        std::ofstream out(namesList(set), std::ios::trunc);
        for (const auto &n : names) {
            out << n << '\n';
        }
    }

    fs::path referenceArchive(CorpusSet set) const {
        return outDir_ / (std::string("ref-") + setName(set) + ".zip");
    }

    // list, test and extract all read the same archive: the one Info-ZIP zip -6 -r writes.
    bool makeReference(CorpusSet set) {
        const fs::path ref = referenceArchive(set);
        // The set's .done file in the corpus folder. The reference is reused only when it is newer
        // than this file, so a regenerated corpus gets a new reference.
        const fs::path marker = corpusRoot_ / (std::string(setName(set)) + ".done");
        std::error_code ec;
        // With the error_code overload, a file that cannot be read gives the earliest possible
        // time. An existing reference therefore counts as current when the marker cannot be read.
        if (fs::exists(ref) && fs::last_write_time(ref, ec) > fs::last_write_time(marker, ec)) {
            return true;
        }
        std::fprintf(stderr, "writing the reference archive %s ...\n", ref.c_str());
        removeTree(ref);
        // Runs inside the corpus folder and packs ".", as the zip pack row does.
        const RunResult r = runCommand({"zip", "-6", "-r", "-q", ref.string(), "."},
                                       {corpusFolder(corpusRoot_, set), {}, {}, 0});
        if (!r.ok()) {
            std::fprintf(stderr, "zip failed (%d) writing %s\n", r.exitCode, ref.c_str());
            removeTree(ref);
            return false;
        }
        return true;
    }

    bool measureSet(CorpusSet set) {
        const CorpusInfo info = ensureCorpus(corpusRoot_, set);
        // The reference needs zip even when only our engine is measured; without it the set is
        // reported as failed and skipped.
        if (!use("zip") || !makeReference(set)) {
            std::printf("set %s: Info-ZIP zip is needed for the reference archive\n", setName(set));
            return false;
        }
        // The names list is written only when the delete row is measured.
        if (std::find(o_.ops.begin(), o_.ops.end(), Op::Delete) != o_.ops.end()) {
            writeNamesList(set);
        }
        std::map<std::pair<Op, std::string>, Measurement> results;
        std::vector<std::string> checks;
        loadAtStart_ = loadAverage();
        // Rounds are outermost, then operations, then tools. Each tool's runs are thus spread over
        // the whole set's run, so a change in machine load falls on every tool alike.
        for (int round = 1; round <= o_.rounds; ++round) {
            std::fprintf(stderr, "set %s round %d/%d\n", setName(set), round, o_.rounds);
            for (Op op : o_.ops) {
                for (auto &[tool, command] : commands(op, set)) {
                    if (command.before) {
                        command.before();
                    }
                    RunResult r = runCommand(command.argv, command.options);
                    Measurement &m = results[{op, tool}];
                    // For floor, readFloor overwrites r.seconds and m.archiveBytes with the
                    // child's own figures. A file it cannot read turns a successful exit into exit
                    // code 1.
                    if (tool == "floor" && r.ok() &&
                        !readFloor(command.options.output, r, m.archiveBytes)) {
                        r.exitCode = 1;
                    }
                    m.runs.push_back(r);
                    if (!r.ok()) {
                        ++m.failures;
                        std::fprintf(stderr, "  %s %s failed with exit code %d\n", tool.c_str(),
                                     opName(op), r.exitCode);
                    }
                    // Rewritten every round, so the size row shows the last round's archive. Our
                    // pack, zip and 7zz name their archive in argv; pigz's goes to the output
                    // file.
                    if (op == Op::Pack && tool != "floor") {
                        m.archiveBytes =
                            fileSize(command.options.output.empty() ? fs::path(packOutput(command))
                                                                    : command.options.output);
                    }
                    // Checks run once per operation, after the first round's successful run of
                    // ours. A failed first run gives no check line for that operation.
                    if (round == 1 && tool == "ours" && r.ok()) {
                        checks.push_back(checkOurs(op, set));
                    }
                }
            }
        }
        printSet(set, info, results, checks);
        // Only the extraction folder is cleared between sets; the archives in the out folder stay.
        if (!o_.keep) {
            removeTree(extractDir_);
            fs::create_directories(extractDir_);
        }
        return true;
    }

    // The archive a pack command writes: the argument ending in ".zip".
    static std::string packOutput(const Command &c) {
        // Returns the first argument longer than four characters that ends in ".zip", or an empty
        // string when there is none, which fileSize turns into 0.
        for (const auto &a : c.argv) {
            if (a.size() > 4 && a.compare(a.size() - 4, 4, ".zip") == 0) {
                return a;
            }
        }
        return {};
    }

    // Untimed correctness checks of our side, after its first run.
    std::string checkOurs(Op op, CorpusSet set) {
        const std::string s = setName(set);
        if (op == Op::Pack) {
            const fs::path ours = outDir_ / ("ours-" + s + ".zip");
            // Runs with default options: no working folder, input or output redirection.
            const RunResult unzipT = runCommand({"unzip", "-tq", ours.string()});
            std::string line =
                "our archive: unzip -t " + std::string(unzipT.ok() ? "passes" : "FAILS");
            if (use("7zz")) {
                const RunResult sz = runCommand({"7zz", "t", ours.string()});
                line += std::string(", 7zz t ") + (sz.ok() ? "passes" : "FAILS");
            }
            const auto [files, bytes] = archiveFiles(ours);
            line += ", " + std::to_string(files) + " files of " + std::to_string(bytes) + " bytes";
            return line;
        }
        if (op == Op::Delete) {
            const fs::path ours = deleteArchive("ours", set);
            const RunResult unzipT = runCommand({"unzip", "-tq", ours.string()});
            const auto [files, bytes] = archiveFiles(ours);
            // Every file entry was named in the list, so any file left is reported as wrong.
            return "our delete: unzip -t " + std::string(unzipT.ok() ? "passes" : "FAILS") + ", " +
                   std::to_string(files) + " files left" + (files ? " (SHOULD BE 0)" : "");
        }
        if (op == Op::Extract) {
            return "our extraction: " +
                   compareTrees(corpusFolder(corpusRoot_, set), extractDir_ / ("ours-" + s));
        }
        if (op == Op::ExtractOwn) {
            return "our extraction of our archive: " +
                   compareTrees(corpusFolder(corpusRoot_, set), extractDir_ / ("ours-own-" + s));
        }
        // List, Test and TestOwn give an empty line, which printSet does not print.
        return {};
    }

    // Counts the file entries of an archive (folders excluded) with unzip -Z, for the check.
    std::pair<std::uint64_t, std::uint64_t> archiveFiles(const fs::path &archive) {
        const fs::path listing = outDir_ / "listing.txt";
        // unzip -Zl prints one zipinfo line per entry, with the uncompressed size as the fourth
        // field. Its output goes to a file that is read and then removed.
        runCommand({"unzip", "-Zl", archive.string()}, {{}, {}, listing, 0});
        std::ifstream in(listing);
        std::string line;
        std::uint64_t files = 0;
        std::uint64_t bytes = 0;
        while (std::getline(in, line)) {
            // -rw-r--r--  3.0 unx     1234 tx     567 defN 21-Jun-01 12:00 name
            char perms[16];
            char ver[16];
            char os[16];
            unsigned long long size = 0;
            // An entry counts only if four fields parse and its permission string begins with '-'
            // or '?'. Names ending in '/' are folder entries and are left out.
            if (std::sscanf(line.c_str(), "%15s %15s %15s %llu", perms, ver, os, &size) == 4 &&
                (perms[0] == '-' || perms[0] == '?') && line.back() != '/') {
                ++files;
                bytes += size;
            }
        }
        fs::remove(listing);
        return {files, bytes};
    }

    // Walks only the expected tree, so files found only in the actual tree do not count. Each file
    // is compared in 1 MiB blocks, with the two buffers shared by all files.
    static std::string compareTrees(const fs::path &expected, const fs::path &actual) {
        std::uint64_t files = 0;
        std::uint64_t missing = 0;
        std::uint64_t differ = 0;
        std::vector<char> a(1 << 20);
        std::vector<char> b(1 << 20);
        for (const auto &entry : fs::recursive_directory_iterator(expected)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            ++files;
            const fs::path other = actual / fs::relative(entry.path(), expected);
            std::ifstream x(entry.path(), std::ios::binary);
            std::ifstream y(other, std::ios::binary);
            // A file that cannot be opened on the actual side counts as missing, not different.
            if (!y) {
                ++missing;
                continue;
            }
            // The size test comes first, so a file of another size differs without being read.
            bool same = fileSize(entry.path()) == fileSize(other);
            // Stops at the first differing block or when the expected file reaches its end. The
            // last read gives a short gcount that both sides must match.
            while (same && x) {
                x.read(a.data(), std::streamsize(a.size()));
                y.read(b.data(), std::streamsize(b.size()));
                same = x.gcount() == y.gcount() &&
                       std::memcmp(a.data(), b.data(), std::size_t(x.gcount())) == 0;
            }
            differ += same ? 0 : 1;
        }
        if (missing == 0 && differ == 0) {
            return "all " + std::to_string(files) + " files identical";
        }
        return "MISMATCH: " + std::to_string(missing) + " missing, " + std::to_string(differ) +
               " different of " + std::to_string(files);
    }

    // -----------------------------------------------------------------------------------------
    // Report.

    struct Goal {
        // The label, such as "set A: pack <= 0.250x zip -6".
        std::string what;
        // A ratio ceiling, or for the memory goal a ceiling in MB.
        double limit;
        std::optional<double> value; // nullopt = pending (ours not measured)
        // Text appended to the verdict, such as " (behind 7zz)".
        std::string detail;
    };

    // Three decimals under 10 seconds, two from 10 on: 1.5 gives "1.500 s" and 12.3 gives "12.30
    // s".
    static std::string seconds(double s) {
        char buf[32];
        std::snprintf(buf, sizeof buf, s < 10 ? "%.3f s" : "%.2f s", s);
        return buf;
    }
    // 0.25 gives "0.250x".
    static std::string ratio(double x) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3fx", x);
        return buf;
    }

    // Prints the times table, the size row under pack, peak memory per operation, the failure
    // counts and the check lines, then adds this set's goals.
    void printSet(CorpusSet set, const CorpusInfo &info,
                  std::map<std::pair<Op, std::string>, Measurement> &results,
                  const std::vector<std::string> &checks) {
        const std::string s = setName(set);
        std::printf("== Set %s: %llu files in %llu folders, %.1f MB; medians of %d round(s); "
                    "load average %s at the start, %s at the end\n",
                    s.c_str(), static_cast<unsigned long long>(info.files),
                    static_cast<unsigned long long>(info.folders), double(info.bytes) / 1e6,
                    o_.rounds, loadAtStart_.c_str(), loadAverage().c_str());
        // Columns follow this fixed order whatever order --tools gave.
        static const char *const toolOrder[] = {"ours",   "zip", "7zz",  "pigz",
                                                "bsdtar", "cp",  "floor"};
        std::vector<std::string> columns;
        for (const char *t : toolOrder) {
            if (use(t)) {
                columns.push_back(t);
            }
        }
        std::printf("%-14s", "");
        for (const auto &c : columns) {
            std::printf("%12s", c.c_str());
        }
        std::printf("   %-10s %-10s\n", "ours/zip", "ours/7zz");
        const auto get = [&](Op op, const std::string &tool) -> const Measurement * {
            const auto it = results.find({op, tool});
            return it != results.end() && it->second.valid() ? &it->second : nullptr;
        };
        // Our median divided by the peer's: 2 s against 8 s gives "0.250x", meaning we took a
        // quarter of the time.
        const auto ratioCell = [&](const Measurement *ours, const Measurement *peer) {
            if (!ours || !peer || peer->median() <= 0) {
                return std::string("-");
            }
            return ratio(ours->median() / peer->median());
        };
        for (Op op : o_.ops) {
            std::printf("%-14s", opName(op));
            for (const auto &c : columns) {
                const Measurement *m = get(op, c);
                std::printf("%12s", m ? seconds(m->median()).c_str() : "-");
            }
            std::printf("   %-10s %-10s\n", ratioCell(get(op, "ours"), get(op, "zip")).c_str(),
                        ratioCell(get(op, "ours"), get(op, "7zz")).c_str());
            if (op == Op::Pack) {
                std::printf("%-14s", "  size MB");
                for (const auto &c : columns) {
                    const Measurement *m = get(op, c);
                    char buf[32];
                    // Sizes in decimal megabytes: 1,234,567 bytes prints as "1.23".
                    std::snprintf(buf, sizeof buf, "%.2f", m ? double(m->archiveBytes) / 1e6 : 0.0);
                    std::printf("%12s", m ? buf : "-");
                }
                const auto sizeRatio = [&](const char *peer) {
                    const Measurement *a = get(Op::Pack, "ours");
                    const Measurement *b = get(Op::Pack, peer);
                    // A peer archive of 0 bytes gives "-" instead of a division by zero.
                    return a && b && b->archiveBytes
                               ? ratio(double(a->archiveBytes) / double(b->archiveBytes))
                               : std::string("-");
                };
                std::printf("   %-10s %-10s\n", sizeRatio("zip").c_str(), sizeRatio("7zz").c_str());
            }
        }
        std::printf("%-14s\n", "peak RSS MB");
        for (Op op : o_.ops) {
            std::printf("  %-12s", opName(op));
            for (const auto &c : columns) {
                const Measurement *m = get(op, c);
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.1f", m ? m->peakMb() : 0.0);
                std::printf("%12s", m ? buf : "-");
            }
            std::printf("\n");
        }
        // Failures show even when other runs of the same pair succeeded and its median was
        // printed.
        for (const auto &[key, m] : results) {
            if (m.failures) {
                std::printf("  ! %s %s failed %d of %zu run(s)\n", key.second.c_str(),
                            opName(key.first), m.failures, m.runs.size());
            }
        }
        for (const auto &c : checks) {
            if (!c.empty()) {
                std::printf("  check: %s\n", c.c_str());
            }
        }
        std::printf("\n");
        // Goals from every set gather in goals_ and print once, after all sets, in run().
        collectGoals(set, results);
        std::fflush(stdout);
    }

    // Turns the medians of one set into goals with limits. A goal whose value is never set is
    // printed as pending.
    void collectGoals(CorpusSet set, std::map<std::pair<Op, std::string>, Measurement> &results) {
        const auto m = [&](Op op, const std::string &tool) -> const Measurement * {
            const auto it = results.find({op, tool});
            return it != results.end() && it->second.valid() ? &it->second : nullptr;
        };
        const std::string s = std::string("set ") + setName(set) + ": ";
        // Our median over the peer tool's (zip unless told).
        const auto timeGoal = [&](Op op, double limit, const char *peerName,
                                  const char *peerTool = "zip") {
            // Without a valid peer there is no goal at all; with a peer but without ours, the goal
            // stays pending.
            const Measurement *ours = m(op, "ours");
            const Measurement *peer = m(op, peerTool);
            if (!peer) {
                return;
            }
            Goal g{s + opName(op) + " <= " + ratio(limit) + " " + peerName, limit, {}, {}};
            if (ours && peer->median() > 0) {
                g.value = ours->median() / peer->median();
                // "Ahead of every peer": slower than any other archiver is a miss too.
                for (const char *other : {"7zz", "bsdtar"}) {
                    const Measurement *p = m(op, other);
                    if (p && ours->median() > p->median()) {
                        g.detail += std::string(" (behind ") + other + ")";
                    }
                }
            }
            goals_.push_back(g);
        };
        const auto sizeGoal = [&] {
            if (m(Op::Pack, "zip")) {
                // 1.01 allows our archive to be at most 1% larger than zip's: 101 MB against 100
                // MB still meets it.
                Goal g{s + "archive size <= 1.010x zip -6", 1.01, {}, {}};
                if (m(Op::Pack, "ours") && m(Op::Pack, "zip")->archiveBytes) {
                    g.value = double(m(Op::Pack, "ours")->archiveBytes) /
                              double(m(Op::Pack, "zip")->archiveBytes);
                }
                goals_.push_back(g);
            }
        };
        // Pinned to one core, the pack goals become parity with zip -6 (1.0), and the list, test
        // and extract goals are not set.
        const bool oneCore = o_.cores == 1;
        if (set == CorpusSet::Mixed) {
            timeGoal(Op::Pack, oneCore ? 1.0 : 0.25, "zip -6");
            sizeGoal();
            if (!oneCore) {
                timeGoal(Op::Test, 0.4, "unzip -t");
                timeGoal(Op::Extract, 0.45, "unzip");
            }
        } else if (set == CorpusSet::Many) {
            timeGoal(Op::Pack, oneCore ? 1.0 : 0.5, "zip -6");
            if (!oneCore) {
                timeGoal(Op::List, 0.7, "unzip -l");
                timeGoal(Op::Extract, 0.9, "unzip");
            }
            timeGoal(Op::Delete, 0.5, "zip -d");
        } else if (set == CorpusSet::Huge) {
            if (oneCore) {
                timeGoal(Op::Pack, 1.0, "zip -6");
            } else {
                // On several cores set C has two pack goals: within 1.4x of the floor's in-memory
                // deflate, and no slower than tar piped into pigz.
                timeGoal(Op::Pack, 1.4, "floor", "floor");
                timeGoal(Op::Pack, 1.0, "tar | pigz -6", "pigz");
            }
            sizeGoal();
            if (!oneCore) {
                timeGoal(Op::TestOwn, 0.15, "unzip -t");
                timeGoal(Op::ExtractOwn, 0.15, "unzip");
            }
        }
        // For sets B and C, the highest peak RSS of ours over all measured operations must stay
        // under 200 MB.
        if (set == CorpusSet::Many || set == CorpusSet::Huge) {
            Goal g{s + "peak memory < 200 MB (any operation)", 200, {}, {}};
            bool any = false;
            double peak = 0;
            for (Op op : o_.ops) {
                if (const Measurement *ours = m(op, "ours")) {
                    any = true;
                    peak = std::max(peak, ours->peakMb());
                }
            }
            if (any) {
                g.value = peak;
            }
            goals_.push_back(g);
        }
    }

    // A limit of 100 or more marks the memory goal and prints in MB; the other limits are ratios.
    // A value at or below its limit is met, and any detail follows the verdict.
    void printGoals() {
        if (goals_.empty()) {
            return;
        }
        std::printf("== Goals%s\n", o_.cores == 1 ? " (one core: no slower than zip -6)" : "");
        for (const auto &g : goals_) {
            std::string value = "pending";
            std::string verdict = "PENDING";
            if (g.value) {
                char buf[32];
                std::snprintf(buf, sizeof buf, g.limit >= 100 ? "%.1f MB" : "%.3fx", *g.value);
                value = buf;
                verdict = *g.value <= g.limit ? "met" : "MISSED";
            }
            std::printf("  %-48s %12s  %s%s\n", g.what.c_str(), value.c_str(), verdict.c_str(),
                        g.detail.c_str());
        }
    }

    // The one-minute load average: other work on the machine skews the multithreaded tools most.
    static std::string loadAverage() {
        // The first field of /proc/loadavg. Where that file cannot be read, "?" is printed.
        std::ifstream in("/proc/loadavg");
        std::string one;
        in >> one;
        return one.empty() ? std::string("?") : one;
    }

    Options o_;
    // Set at the start of each set's rounds, so each set's heading shows its own start and end
    // load.
    std::string loadAtStart_;
    fs::path corpusRoot_;
    fs::path outDir_;
    fs::path extractDir_;
    int threads_ = 1;
    // Used as a set of the tools found installed; the bool is not read.
    std::map<std::string, bool> tools_;
    // Collected over all sets and printed once at the end.
    std::vector<Goal> goals_;
};

} // namespace

// The first argument chooses the command. When it is an option or -h, the command is "run" and the
// options begin at argv[1].
int main(int argc, char **argv) {
    std::string command = argc > 1 ? argv[1] : "run";
    int first = 2;
    if (command.rfind("--", 0) == 0 || command == "-h") {
        command = "run";
        first = 1;
    }
    // Handled before option parsing so that the child's own arguments reach runEngineOp untouched.
    if (command == "op") {
        return runEngineOp(argc, argv, std::vector<std::string>(argv + 2, argv + argc));
    }
    const auto options = parseOptions(argc, argv, first);
    if (!options) {
        return 2;
    }
    // Filesystem calls without an error_code, such as create_directories, copy_file and directory
    // iteration, throw on failure; they end the program with exit code 1.
    try {
        if (command == "gen") {
            for (CorpusSet set : options->sets) {
                ensureCorpus(options->work / "corpus", set);
            }
            return 0;
        }
        if (command == "run") {
            return Bench(*options).run();
        }
        if (command == "million") {
            return runMillion(options->work);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "engine_bench: %s\n", e.what());
        return 1;
    }
    // Reached only after the options parsed, so a bad option is reported before an unknown
    // command.
    std::fprintf(stderr, "unknown command %s\n%s", command.c_str(), kUsage);
    return 2;
}
