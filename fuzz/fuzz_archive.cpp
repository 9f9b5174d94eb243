// libFuzzer target: arbitrary bytes as an archive, opened, listed, tested and extracted through
// ZipEngine, then changed: entries deleted, a file added, the archive repaired (each on a fresh
// copy). Besides the sanitizers' reports it checks the engine's safety promises: extraction
// never writes outside TargetFolder and never creates symbolic links, and a change that
// reports success leaves an archive that lists exactly what it should.
//
// Every input is written to a file of its own name (the engine caches the entry count by path,
// size and time), under a private temporary folder that also holds the emulated machine.

#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path g_root;        // private folder of this fuzzing process
fs::path g_work;        // parent of the extraction folder: must stay empty but for it
std::uint64_t g_serial; // distinct archive name per input

void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

[[noreturn]] void fail(const char *what, const fs::path &path) {
    std::fprintf(stderr, "fuzz_archive: %s: %s\n", what, path.c_str());
    std::fflush(stderr);
    std::abort();
}

// Anything beside the extraction folder, or any link inside it, is a broken promise.
void checkExtraction(const fs::path &target) {
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(g_work, ec)) {
        if (entry.path() != target) {
            fail("extraction wrote outside TargetFolder", entry.path());
        }
    }
    if (!fs::exists(target, ec)) {
        return;
    }
    for (auto it = fs::recursive_directory_iterator(target, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink(ec)) {
            fail("extraction created a symbolic link", it->path());
        }
    }
}

QStringList listed(ZipEngine &engine, qint16 *code = nullptr) {
    QStringList names;
    auto c =
        QObject::connect(&engine, &ZipEngine::Listing,
                         [&](const QString &n, qint64, qint64, qint64, int, quint32, quint32, int,
                             int, const QString &, bool, int, const QString &) { names << n; });
    const qint16 rc = engine.EnumerateEntries();
    QObject::disconnect(c);
    if (code) {
        *code = rc;
    }
    names.sort();
    return names;
}

void writeInput(const fs::path &path, const std::uint8_t *data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
}

/// Deletes, adds and repairs, each on a fresh copy of the input; a change that returns 0 must
/// leave an archive that lists as it should.
void exerciseChanges(const fs::path &archive, const std::uint8_t *data, std::size_t size,
                     const QStringList &before) {
    const QString win = platform::toWindowsPath(QString::fromStdString(archive.string()));
    {
        writeInput(archive, data, size);
        ZipEngine engine;
        engine.setArchivePath(win);
        const QString victim = before.isEmpty() ? QStringLiteral("*.txt") : before.first();
        engine.setFileSpecList(victim);
        if (engine.DeleteEntries() == 0) {
            // A plain name deletes the entries of that name in any case; a name that reads as
            // a pattern or as several lines is checked no further.
            const bool plain =
                !victim.contains(QLatin1Char('*')) && !victim.contains(QLatin1Char('?')) &&
                !victim.contains(QLatin1Char('\r')) && !victim.contains(QLatin1Char('\n')) &&
                !victim.endsWith(QLatin1Char('\\')) && victim.trimmed() == victim;
            QStringList expected;
            for (const QString &n : before) {
                if (n.compare(victim, Qt::CaseInsensitive) != 0) {
                    expected << n;
                }
            }
            qint16 rc = -1;
            const QStringList after = listed(engine, &rc);
            if (rc != 0 || (!before.isEmpty() && plain && after != expected)) {
                fail("DeleteEntries reported success but the archive lists otherwise", archive);
            }
        }
    }
    {
        writeInput(archive, data, size);
        const fs::path added = g_root / "fuzz-added.txt";
        writeInput(added, reinterpret_cast<const std::uint8_t *>("added by the fuzzer\n"), 20);
        ZipEngine engine;
        engine.setArchivePath(win);
        engine.setFileSpecList(platform::toWindowsPath(QString::fromStdString(added.string())));
        if (engine.PackFiles(0) == 0) {
            qint16 rc = -1;
            const QStringList after = listed(engine, &rc);
            if (rc != 0 || !after.contains(QStringLiteral("fuzz-added.txt"))) {
                fail("PackFiles reported success but the file is not listed", archive);
            }
            for (const QString &n : before) {
                if (!after.contains(n)) {
                    fail("PackFiles lost an entry", archive);
                }
            }
            engine.setFileSpecList(QStringLiteral("fuzz-added.txt"));
            engine.setTargetFolder(
                platform::toWindowsPath(QString::fromStdString((g_work / "x").string())));
            if (engine.UnpackFiles(0) != 0) {
                fail("the file PackFiles added does not extract", archive);
            }
            std::error_code ec;
            fs::remove_all(g_work / "x", ec);
        }
    }
    for (const bool aggressive : {false, true}) {
        writeInput(archive, data, size);
        ZipEngine engine;
        engine.setArchivePath(win);
        if (engine.RepairArchive(aggressive) == 0) {
            qint16 rc = -1;
            listed(engine, &rc);
            if (rc != 0) {
                fail("RepairArchive reported success but the archive does not list", archive);
            }
        }
    }
}

void exercise(ZipEngine &engine) {
    // Encrypted entries: a wrong password first, then skip, then skip all, so each answer of
    // PwdQuery is taken and the handler can never loop.
    int asked = 0;
    QObject::connect(&engine, &ZipEngine::PwdQuery,
                     [&](const QString &, QString &password, int &cmd) {
                         ++asked;
                         if (asked == 1) {
                             password = QStringLiteral("wrong");
                             cmd = ZipEngine::UsePassword;
                         } else {
                             cmd = asked == 2 ? ZipEngine::SkipEntry : ZipEngine::SkipAllEntries;
                         }
                     });
    // A missing volume of a split set: cancel.
    QObject::connect(&engine, &ZipEngine::Newdisk, [&](int) { engine.setAbort(true); });

    (void)engine.EntryCount();
    (void)engine.ArchiveComment();
    const qint16 listed = engine.EnumerateEntries();
    asked = 0;
    (void)engine.VerifyArchive();

    const fs::path target = g_work / "x";
    engine.setTargetFolder(platform::toWindowsPath(QString::fromStdString(target.string())));
    engine.setUseStoredPaths(true);
    engine.setFileSpecList(QStringLiteral("*.*"));
    asked = 0;
    (void)engine.UnpackFiles(0);
    checkExtraction(target);
    std::error_code ec;
    fs::remove_all(target, ec);

    if (listed == ZipEngine::MultiVolumeNotAllowed) {
        // A split set's last volume: read it as a set, volumes missing.
        engine.setMultiVolumeMode(true);
        (void)engine.EntryCount();
        (void)engine.EnumerateEntries();
        (void)engine.VerifyArchive();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    char pattern[] = "/tmp/brannoway-fuzz-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    g_root = pattern;
    g_work = g_root / "work";
    fs::create_directories(g_work);
    ::setenv("BRANNOWAY_PREFIX", (g_root / "prefix").c_str(), 1);
    qInstallMessageHandler(quietMessages);
    static QCoreApplication app(*argc, *argv);
    // Leave no folder behind when the run ends normally.
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(g_root, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fs::path archive = g_root / ("in" + std::to_string(++g_serial) + ".zip");
    writeInput(archive, data, size);
    try {
        QStringList before;
        {
            ZipEngine engine;
            engine.setArchivePath(
                platform::toWindowsPath(QString::fromStdString(archive.string())));
            engine.setEntryPassword(QStringLiteral("secret"));
            qint16 rc = -1;
            before = listed(engine, &rc);
            if (rc != 0) {
                before.clear();
            }
            exercise(engine);
        }
        exerciseChanges(archive, data, size, before);
    } catch (const platform::RuntimeError &e) {
        // The engine reports results as codes; a run-time error escaping a method is a fault.
        std::fprintf(stderr, "fuzz_archive: run-time error escaped the engine: %s\n", e.what());
        std::abort();
    }
    std::error_code ec;
    fs::remove(archive, ec);
    // Whatever a change left beside the archive (scratch files are removed by the engine).
    for (const auto &entry : fs::directory_iterator(g_root, ec)) {
        if (entry.path().filename().string().rfind(".in", 0) == 0) {
            fail("a change left a scratch file behind", entry.path());
        }
    }
    return 0;
}
