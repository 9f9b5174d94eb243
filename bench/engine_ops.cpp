/*
 * Runs one benchmark operation inside a child process. The operation is either the compression
 * floor or one ZIP engine operation (pack, list, test, extract, delete) driven through ZipEngine
 * under a QCoreApplication. The floor splits a memory-mapped file into pieces and deflates them
 * with libdeflate on plain threads. runEngineOp parses the arguments after the operation name into
 * flag/value pairs and dispatches on the name. Host paths pass through windowsPath before the
 * engine sees them. When the engine is not compiled in, the same entry points only report that and
 * return 2.
 */
#include "engine_ops.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#ifdef BRANNOWAY_BENCH_HAVE_ENGINE
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "zip_engine/DeflatePieces.h"
#include "zip_engine/ZipEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

#include <libdeflate.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#endif

namespace bench {

#ifndef BRANNOWAY_BENCH_HAVE_ENGINE

// Lets callers skip the engine measurements, since this build has no engine.
bool engineAvailable() {
    return false;
}

// Both entry points fail with exit code 2, the same code the engine build uses for bad arguments.
int runEngineOp(int, char **, const std::vector<std::string> &) {
    std::fprintf(stderr, "engine_bench: built without the ZIP engine\n");
    return 2;
}

int runCompressFloor(const std::string &, int, int) {
    std::fprintf(stderr, "engine_bench: built without the ZIP engine\n");
    return 2;
}

#else

bool engineAvailable() {
    return true;
}

namespace {

// Ends the whole process with code 2 instead of returning, so callers never receive an empty path.
QString windowsPath(const std::string &hostPath) {
    const QString win = platform::toWindowsPath(QString::fromStdString(hostPath));
    if (win.isEmpty()) {
        std::fprintf(stderr, "engine_bench: no drive holds %s\n", hostPath.c_str());
        std::exit(2);
    }
    return win;
}

} // namespace

int runCompressFloor(const std::string &path, int level, int threads) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The check on fd < 0 comes first, so fstat never sees a bad descriptor. An empty file is
    // refused too, because a zero-length mapping cannot be made.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) {
        std::fprintf(stderr, "engine_bench floor: cannot read %s\n", path.c_str());
        return 2;
    }
    // Mapped with every page present before the clock starts: the file is in memory.
    const std::size_t size = std::size_t(st.st_size);
    // MAP_POPULATE faults every page in during the call. The descriptor can be closed right after,
    // because the mapping keeps the file open.
    void *mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) {
        std::fprintf(stderr, "engine_bench floor: cannot map %s\n", path.c_str());
        return 2;
    }
    const char *data = static_cast<const char *>(mapped);
    const std::size_t piece = std::size_t(zip_engine::detail::pieceSizeFor(qint64(size)));
    // Ceiling division: a 10-byte file with 4-byte pieces gives 3 pieces, and the std::min below
    // makes the last one 2 bytes long.
    const std::size_t pieces = (size + piece - 1) / piece;
    // These are shared by reference among all workers: next hands out piece indices, packed sums
    // the compressed bytes, and failed records any error.
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> packed{0};
    std::atomic<bool> failed{false};
    // The timed span includes thread start and compressor allocation, but not the mapping.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // Each thread allocates its own compressor, because a libdeflate compressor must not
            // be used by two threads at once. An invalid level makes the allocation fail.
            libdeflate_compressor *c = libdeflate_alloc_compressor(level);
            if (!c) {
                failed = true;
                return;
            }
            // The buffer is sized to the compress bound, so a zero return means failure rather
            // than a too-small buffer.
            std::vector<char> out(libdeflate_deflate_compress_bound(c, piece));
            std::uint64_t mine = 0;
            // next++ is an atomic fetch-add, so each piece index goes to exactly one thread. A
            // thread stops at the first index it draws that is past the end.
            for (std::size_t k = next++; k < pieces; k = next++) {
                const std::size_t from = k * piece;
                const std::size_t n = libdeflate_deflate_compress(
                    c, data + from, std::min(piece, size - from), out.data(), out.size());
                if (n == 0) {
                    failed = true;
                }
                mine += n;
            }
            // Each thread's total is added once, after its loop, so the shared counter is touched
            // once per thread rather than once per piece.
            packed += mine;
            libdeflate_free_compressor(c);
        });
    }
    for (auto &w : workers) {
        w.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::munmap(mapped, size);
    if (failed) {
        std::fprintf(stderr, "engine_bench floor: compression failed\n");
        return 1;
    }
    std::printf("%.6f %llu\n", seconds, static_cast<unsigned long long>(packed.load()));
    return 0;
}

int runEngineOp(int argc, char **argv, const std::vector<std::string> &args) {
    if (args.empty()) {
        std::fprintf(stderr, "engine_bench op: operation missing\n");
        return 2;
    }
    const std::string op = args[0];
    std::map<std::string, std::string> values;
    // Arguments after the operation are taken in pairs. A trailing flag without a value is
    // dropped, and a repeated flag keeps its last value.
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        values[args[i]] = args[i + 1];
    }
    // The floor runs before any Qt object exists. A missing --source becomes an empty path that
    // open rejects, giving exit 2. Without --threads it uses the core count, at least 1 because
    // hardware_concurrency may report 0.
    if (op == "floor") {
        return runCompressFloor(
            values["--source"], values.count("--level") ? std::atoi(values["--level"].c_str()) : 6,
            values.count("--threads") ? std::max(1, std::atoi(values["--threads"].c_str()))
                                      : int(std::max(1u, std::thread::hardware_concurrency())));
    }
    // Created only for the engine operations; the floor returns before this point.
    QCoreApplication app(argc, argv);
    // Caps the global pool only when asked; atoi gives 0 for text that is not a number.
    if (values.count("--threads")) {
        QThreadPool::globalInstance()->setMaxThreadCount(std::atoi(values["--threads"].c_str()));
    }
    ZipEngine engine;
    engine.setArchivePath(windowsPath(values["--archive"]));
    qint16 result = 0;
    long long entries = 0;
    try {
        if (op == "pack") {
            // Stored names relative to the corpus folder, folders included: what zip -r stores.
            const QString source = windowsPath(values["--source"]);
            // source.left(1) is the drive letter of the mapped Windows path.
            platform::ChDrive(source.left(1));
            platform::ChDir(source);
            engine.setPackingLevel(values.count("--level") ? std::atoi(values["--level"].c_str())
                                                           : 6);
            engine.setSubfolderSwitchA(true);
            engine.setSubfolderSwitchB(true);
            engine.setUseStoredPaths(true);
            engine.setFileSpecList(QStringLiteral("*.*"));
            result = engine.PackFiles(0);
        } else if (op == "list") {
            // The window's handler reads the name and sizes of every entry; so does this one.
            qint64 bytes = 0;
            QObject::connect(&engine, &ZipEngine::Listing,
                             [&](const QString &name, qint64 size, qint64, qint64, int, quint32,
                                 quint32, int, int, const QString &, bool, int, const QString &) {
                                 // Entries with an empty name are not counted.
                                 entries += name.isEmpty() ? 0 : 1;
                                 bytes += size;
                             });
            result = engine.EnumerateEntries();
            // An empty listing is reported but leaves the exit code alone; the exit code follows
            // result only.
            if (entries == 0) {
                std::fprintf(stderr, "engine_bench: no entry listed\n");
            }
        } else if (op == "test") {
            result = engine.VerifyArchive();
        } else if (op == "extract") {
            engine.setTargetFolder(windowsPath(values["--target"]));
            engine.setUseStoredPaths(true);
            engine.setFileSpecList(QStringLiteral("*.*"));
            result = engine.UnpackFiles(0);
        } else if (op == "delete") {
            // The list as the window builds it: "\" names, one a line, carriage returns.
            QFile names(QString::fromStdString(values["--names"]));
            if (!names.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "engine_bench op delete: cannot read the list of names\n");
                return 2;
            }
            QString list = QString::fromUtf8(names.readAll());
            // For example, docs/a.txt followed by a newline becomes docs\a.txt followed by a
            // carriage return.
            list.replace(QLatin1Char('/'), QLatin1Char('\\'));
            list.replace(QLatin1Char('\n'), QLatin1Char('\r'));
            engine.setFileSpecList(list);
            result = engine.DeleteEntries();
        } else {
            std::fprintf(stderr, "engine_bench op: unknown operation %s\n", op.c_str());
            return 2;
        }
    } catch (const platform::RuntimeError &e) {
        std::fprintf(stderr, "engine_bench op %s: run-time error %d %s\n", op.c_str(), e.number(),
                     qPrintable(e.detail()));
        return 3;
    }
    if (result != 0) {
        std::fprintf(stderr, "engine_bench op %s: result %d\n", op.c_str(), int(result));
        return 1;
    }
    return 0;
}

#endif

} // namespace bench
