// Hostile, changing and foreign archives: sizes that overflow, two directories in one file,
// entries bigger than declared and overlapping entries, colliding passwords, archives changed
// by another process during a method, modes and links kept, a missing volume, wrapped entry
// counts, names as the peers read them, duplicate names, scratch files of crashed methods and
// progress while an archive is rewritten.

#include "EngineTestSupport.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <zlib.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace enginetest;

namespace {

mode_t modeOf(const QString &path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

/// A process id that no process has any more.
qint64 deadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

} // namespace

class TestEngineHostile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_fx; ///< the crafted archives
    int m_counter = 0;

    QString fresh(const QString &stem) {
        const QString p = m_tmp.filePath(QStringLiteral("%1%2").arg(stem).arg(++m_counter));
        QDir().mkpath(p);
        return p;
    }

    /// A copy of a crafted archive, so that a change never touches the original.
    QString copyOf(const QString &fixture) {
        const QString to = fresh("copy") + "/" + fixture;
        QFile::copy(m_fx + "/" + fixture, to);
        return to;
    }

    /// An archive of our own with e0.txt .. e{n-1}.txt (each `size` bytes) and, when
    /// bigStored, one stored entry of that many bytes.
    QString ourArchive(int n, int size = 100, qint64 bigStored = 0) {
        const QString src = fresh("src");
        for (int i = 0; i < n; ++i) {
            writeFile(src + QStringLiteral("/e%1.txt").arg(i), sampleData(size, quint32(i)));
        }
        if (bigStored) {
            writeFile(src + "/big.bin", sampleData(bigStored, 77, false));
        }
        const QString zip = fresh("ours") + "/a.zip";
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setPackingLevel(bigStored ? 0 : 6);
        e.setFileSpecList(win(src) + "\\*.*");
        if (e.PackFiles(0) != 0) {
            return {};
        }
        return zip;
    }

    static QStringList listedNames(const QString &zip, qint16 *code = nullptr) {
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(zip));
        const qint16 rc = e.EnumerateEntries();
        if (code) {
            *code = rc;
        }
        return r.listed;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        REQUIRE_PEER("python3");
        m_fx = m_tmp.filePath("fixtures");
        const Run r =
            run("python3",
                {qEnvironmentVariable("BRANNOWAY_FIXTURES") + "/zip_engine/make_hostile.py", m_fx});
        QVERIFY2(r.code == 0, r.out.constData());
    }

    // Archives every method refuses as damaged (110), without a crash and without work in
    // proportion to what they claim; EntryCount counts them 0.
    void refusedEverywhere_data() {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("ZIP64 size of 2^63") << "zip64-size-overflow.zip";
        QTest::newRow("ZIP64 offset near 2^64") << "zip64-offset-overflow.zip";
        QTest::newRow("160 records on one 16 MiB entry") << "overlap-bomb.zip";
        QTest::newRow("data ranges overlapping") << "overlap-shifted.zip";
        QTest::newRow("2^40 entries announced") << "huge-count.zip";
    }

    void refusedEverywhere() {
        QFETCH(QString, fixture);
        const QString zip = copyOf(fixture);
        const QByteArray before = sha(zip);
        const QString target = fresh("refused");
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(zip));
        e.setTargetFolder(win(target));
        e.setFileSpecList("*.*");
        QCOMPARE(e.EntryCount(), 0);
        QCOMPARE(int(e.EnumerateEntries()), 110);
        QCOMPARE(int(e.VerifyArchive()), 110);
        QCOMPARE(int(e.UnpackFiles(0)), 110);
        QCOMPARE(int(e.StampArchiveDate()), 110);
        QCOMPARE(int(e.setArchiveComment("c")), 110);
        QCOMPARE(int(e.DeleteEntries()), 110);
        writeFile(target + "/../new.txt", "new");
        e.setFileSpecList(win(target + "/../new.txt"));
        QCOMPARE(int(e.PackFiles(0)), 110);
        QCOMPARE(r.listed, QStringList{});
        QCOMPARE(treeOf(target), QStringList{});
        QCOMPARE(sha(zip), before);
    }

    // One reader: the archive with two directories lists, tests, extracts and keeps through a
    // comment change the same entry with the same bytes.
    void twoDirectoriesOneReading() {
        const QString zip = copyOf("two-directories.zip");
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(zip));
        QCOMPARE(e.EnumerateEntries(), qint16(0));
        QCOMPARE(r.listings.size(), 1);
        const QString name = r.listings[0][0].toString();
        const qint64 size = r.listings[0][1].toLongLong();
        const quint32 crc = r.listings[0][6].toUInt();
        QCOMPARE(e.VerifyArchive(), qint16(0));
        const QString target = fresh("two");
        e.setTargetFolder(win(target));
        e.setFileSpecList("*.*");
        QCOMPARE(e.UnpackFiles(0), qint16(0));
        const QByteArray data = readFile(target + "/" + name);
        QCOMPARE(qint64(data.size()), size);
        QCOMPARE(
            quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()))),
            crc);
        QCOMPARE(e.setArchiveComment("a comment"), qint16(0));
        QCOMPARE(listedNames(zip), QStringList{name});
        const QString again = fresh("two");
        e.setTargetFolder(win(again));
        QCOMPARE(e.UnpackFiles(0), qint16(0));
        QCOMPARE(readFile(again + "/" + name), data);
        // unzip reads the same entry (and warns that its local header names payload.sh).
        REQUIRE_PEER("unzip");
        const Run t = run("unzip", {"-t", zip});
        QVERIFY2(t.code <= 1 && t.out.contains("testing: " + name.toUtf8() + "               OK"),
                 t.out.constData());
    }

    // Entries that decompress to more than they declare stop right there: damage, and no
    // byte beyond the declared size (the partial file is removed).
    void outputStopsAtDeclaredSize_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<qint64>("declared");
        QTest::newRow("deflate, 12 MiB declared as 5 MiB")
            << "declared-smaller.zip" << qint64(5 << 20);
        QTest::newRow("BZip2 through libzip, 8 MiB declared as 1,000 bytes")
            << "bzip2-declared-small.zip" << qint64(1000);
    }

    void outputStopsAtDeclaredSize() {
        QFETCH(QString, fixture);
        QFETCH(qint64, declared);
        const QString target = fresh("bomb");
        ZipEngine e;
        Recorder r;
        r.attach(e);
        qint64 most = 0;
        connect(&e, &ZipEngine::Status,
                [&](const QString &, qint64, qint64, qint64 processed, int, quint32, quint32, int,
                    int, const QString &, bool, int,
                    const QString &) { most = qMax(most, processed); });
        e.setArchivePath(win(m_fx + "/" + fixture));
        e.setTargetFolder(win(target));
        e.setFileSpecList("*.*");
        QCOMPARE(int(e.UnpackFiles(0)), int(ZipEngine::EntryDataDamaged));
        QCOMPARE(r.skipped.size(), 1);
        QVERIFY(r.skipped.first().endsWith("|6"));
        QCOMPARE(treeOf(target), QStringList{});
        QVERIFY(most <= declared);
        QCOMPARE(int(e.VerifyArchive()), int(ZipEngine::TestFailed));
    }

    // A wrong password that passes the check byte is a wrong password: asked again; skipping
    // gives reason 5 and 40. The check byte is the one the flags prescribe. The empty password
    // opens what it encrypted.
    void passwords_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("enginePassword");
        QTest::addColumn<QStringList>("answers"); // "2:pw", "0", "1"
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("queries");
        QTest::addColumn<QStringList>("skipped");
        const QString wrong = QString::fromLatin1(readFile(m_fx + "/colliding-password.txt"));
        const QString wrongTime = QString::fromLatin1(readFile(m_fx + "/descriptor-check.txt"));
        QTest::newRow("colliding password, then the right one")
            << "colliding-password.zip" << wrong << QStringList{"2:right"} << 0 << 1
            << QStringList{};
        QTest::newRow("colliding password typed, asked again")
            << "colliding-password.zip" << QString() << QStringList{"2:" + wrong, "2:right"} << 0
            << 2 << QStringList{};
        QTest::newRow("colliding password, then skip")
            << "colliding-password.zip" << wrong << QStringList{"0"} << 40 << 1
            << QStringList{"secret.txt|5"};
        QTest::newRow("colliding password, no handler answer")
            << "colliding-password.zip" << wrong << QStringList{} << 40 << 1
            << QStringList{"secret.txt|5"};
        QTest::newRow("check byte of a descriptor entry is the time's")
            << "descriptor-check.zip" << wrongTime << QStringList{"2:right"} << 0 << 1
            << QStringList{};
        QTest::newRow("empty password, nothing asked")
            << "empty-password.zip" << QString() << QStringList{} << 0 << 0 << QStringList{};
        QTest::newRow("empty password, another one set")
            << "empty-password.zip"
            << "other" << QStringList{"2:"} << 0 << 1 << QStringList{};
    }

    void passwords() {
        QFETCH(QString, fixture);
        QFETCH(QString, enginePassword);
        QFETCH(QStringList, answers);
        QFETCH(int, code);
        QFETCH(int, queries);
        QFETCH(QStringList, skipped);
        for (const bool extract : {false, true}) {
            const QString target = fresh("pw");
            ZipEngine e;
            Recorder r;
            r.attach(e);
            for (const QString &a : answers) {
                r.answers.append({a.section(':', 0, 0).toInt(), a.section(':', 1)});
            }
            e.setArchivePath(win(m_fx + "/" + fixture));
            e.setEntryPassword(enginePassword);
            e.setTargetFolder(win(target));
            const qint16 rc = extract ? e.UnpackFiles(0) : e.VerifyArchive();
            // A test whose only entry is skipped tested nothing.
            QCOMPARE(int(rc), code == 40 && !extract ? 210 : code);
            QCOMPARE(r.pwdQueries, queries);
            QCOMPARE(r.skipped, skipped);
            if (extract) {
                QCOMPARE(treeOf(target).size(), code == 0 ? 1 : 0);
            }
        }
    }

    // Another process replaces or rewrites the archive from inside an event handler: no
    // method reports success with the other archive's data or a damaged result; nothing of
    // ours replaces the other program's file.
    void changedDuringMethod_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("inPlace");
        for (const bool inPlace : {false, true}) {
            for (const char *m : {"delete", "pack", "comment", "extract", "test", "repair"}) {
                QTest::addRow("%s, %s", m, inPlace ? "rewritten in place" : "replaced")
                    << QString(m) << inPlace;
            }
        }
    }

    void changedDuringMethod() {
        QFETCH(QString, method);
        QFETCH(bool, inPlace);
        const QString zip = ourArchive(8, 300000);
        QVERIFY(!zip.isEmpty());
        const QString other = ourArchive(3, 5000);
        QVERIFY(!other.isEmpty());
        const QString target = fresh("chg");
        ZipEngine e;
        Recorder r;
        r.attach(e);
        bool done = false;
        auto replace = [&] {
            if (done) {
                return;
            }
            done = true;
            // The other program: cp rewrites the file in place, mv replaces it.
            const Run p = inPlace ? run("cp", {other, zip}) : run("cp", {other, zip + ".new"});
            QCOMPARE(p.code, 0);
            if (!inPlace) {
                QCOMPARE(run("mv", {zip + ".new", zip}).code, 0);
            }
        };
        r.onStatus = replace;
        connect(&e, &ZipEngine::GlobalStatus, replace);
        e.setArchivePath(win(zip));
        e.setTargetFolder(win(target));
        qint16 rc = -1;
        if (method == "delete") {
            e.setFileSpecList("e5.txt");
            rc = e.DeleteEntries();
        } else if (method == "pack") {
            writeFile(target + "/../added.txt", "added");
            e.setFileSpecList(win(target + "/../added.txt"));
            rc = e.PackFiles(0);
        } else if (method == "comment") {
            // The comment is set without events: the change comes from a reading before.
            replace();
            rc = e.setArchiveComment("x");
            QCOMPARE(rc, qint16(0)); // it works on what is there now
            QCOMPARE(e.ArchiveComment(), QStringLiteral("x"));
            return;
        } else if (method == "extract") {
            e.setFileSpecList("*.*");
            rc = e.UnpackFiles(0);
        } else if (method == "test") {
            rc = e.VerifyArchive();
        } else {
            rc = e.RepairArchive(false);
        }
        QVERIFY(done);
        QVERIFY2(rc != 0, qPrintable(QString::number(rc)));
        QVERIFY2(rc == ZipEngine::ArchiveChanged || rc == ZipEngine::EntryDataDamaged ||
                     rc == ZipEngine::TestFailed || rc == ZipEngine::ArchiveCorrupted,
                 qPrintable(QString::number(rc)));
        // The other program's archive is what stays, whole.
        QCOMPARE(sha(zip), sha(other));
        QCOMPARE(
            QDir(QFileInfo(zip).absolutePath()).entryList({".*.tmp"}, QDir::Hidden | QDir::Files),
            QStringList{});
        // Whatever was extracted is this archive's own data.
        for (const QString &f : treeOf(target)) {
            const int i = f.mid(1, f.indexOf('.') - 1).toInt();
            QCOMPARE(readFile(target + "/" + f), sampleData(300000, quint32(i)));
        }
    }

    // Two changes of one archive at once (two engines, as two programs would): the second
    // waits for the first (GlobalStatus events while it waits) and starts from its result.
    void concurrentChangesWait() {
        const QString zip = ourArchive(2);
        QVERIFY(!zip.isEmpty());
        const QString dir = fresh("conc");
        writeFile(dir + "/first.txt", sampleData(3 << 20, 1));
        writeFile(dir + "/second.txt", "second");
        std::atomic<bool> firstRunning{false};
        std::atomic<int> firstResult{-1};
        QThread *worker = QThread::create([&] {
            ZipEngine a;
            int seen = 0;
            connect(&a, &ZipEngine::Status, [&] {
                if (++seen == 2) {
                    firstRunning = true;
                    QThread::msleep(600); // holds the lock meanwhile
                }
            });
            a.setArchivePath(win(zip));
            a.setFileSpecList(win(dir) + "\\first.txt");
            firstResult = a.PackFiles(0);
        });
        worker->start();
        QTRY_VERIFY(firstRunning);
        ZipEngine b;
        int waits = 0;
        connect(&b, &ZipEngine::GlobalStatus, [&](qint64 files) {
            if (files == 0) {
                ++waits;
            }
        });
        b.setArchivePath(win(zip));
        b.setFileSpecList(win(dir) + "\\second.txt");
        QCOMPARE(b.PackFiles(0), qint16(0));
        worker->wait();
        delete worker;
        QCOMPARE(int(firstResult), 0);
        QVERIFY(waits > 0);
        QCOMPARE(listedNames(zip), (QStringList{"e0.txt", "e1.txt", "first.txt", "second.txt"}));
        ZipEngine c;
        c.setArchivePath(win(zip));
        QCOMPARE(c.VerifyArchive(), qint16(0));
    }

    // A changed archive keeps the mode of the file it replaces; a link stays a link and the
    // file it names is what changes.
    void modesAndLinksKept_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("link");
        for (const bool link : {false, true}) {
            for (const char *c : {"add", "scratch add", "delete all", "delete one", "repair",
                                  "comment", "replace entry"}) {
                QTest::addRow("%s%s", c, link ? ", through a link" : "") << QString(c) << link;
            }
        }
    }

    void modesAndLinksKept() {
        QFETCH(QString, change);
        QFETCH(bool, link);
        const QString real = ourArchive(3);
        QVERIFY(!real.isEmpty());
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0600) == 0);
        QString path = real;
        if (link) {
            path = fresh("link") + "/link.zip";
            QVERIFY(QFile::link(real, path));
        }
        const QString dir = fresh("more");
        writeFile(dir + "/new.txt", "new");
        ZipEngine e;
        e.setArchivePath(win(path));
        qint16 rc = -1;
        if (change == "add" || change == "scratch add") {
            e.setUseScratchFile(change == "scratch add");
            e.setScratchFolder(win(fresh("scratch")));
            e.setFileSpecList(win(dir) + "\\new.txt");
            rc = e.PackFiles(0);
        } else if (change == "delete all" || change == "delete one") {
            e.setFileSpecList(change == "delete all" ? "*.*" : "e1.txt");
            rc = e.DeleteEntries();
        } else if (change == "repair") {
            rc = e.RepairArchive(false);
        } else if (change == "comment") {
            rc = e.setArchiveComment("comment");
        } else {
            writeFile(dir + "/e1.txt", "newer", QDateTime::currentSecsSinceEpoch() + 100);
            e.setFileSpecList(win(dir) + "\\e1.txt");
            rc = e.PackFiles(0);
        }
        QCOMPARE(rc, qint16(0));
        QCOMPARE(int(modeOf(real)), 0600);
        if (link) {
            QVERIFY(QFileInfo(path).isSymLink());
            QCOMPARE(QFileInfo(path).symLinkTarget(), QFileInfo(real).absoluteFilePath());
        }
        qint16 listed = -1;
        listedNames(real, &listed);
        QCOMPARE(listed, qint16(0));
        if (change == "replace entry") {
            const QString out = fresh("repl");
            e.setTargetFolder(win(out));
            e.setFileSpecList("e1.txt");
            QCOMPARE(e.UnpackFiles(0), qint16(0));
            QCOMPARE(readFile(out + "/e1.txt"), QByteArray("newer"));
        }
    }

    // A volume of a split set that does not come: at most three Newdisk events, then 100,
    // with no handler, and with one that changes nothing.
    void missingVolumeEnds_data() {
        QTest::addColumn<bool>("handler");
        QTest::addColumn<QString>("method");
        for (const bool h : {false, true}) {
            for (const char *m : {"test", "extract", "pack", "list-probe"}) {
                QTest::addRow("%s, %s", m, h ? "handler changes nothing" : "no handler")
                    << h << QString(m);
            }
        }
    }

    void missingVolumeEnds() {
        QFETCH(bool, handler);
        QFETCH(QString, method);
        REQUIRE_PEER("zip");
        const QString dir = fresh("set");
        writeFile(dir + "/data.bin", sampleData(200000, 5, false));
        QCOMPARE(run("zip", {"-q", "-s", "64k", "set.zip", "data.bin"}, dir).code, 0);
        QVERIFY(QFile::remove(dir + "/set.z01"));
        ZipEngine e;
        int asked = 0;
        if (handler) {
            connect(&e, &ZipEngine::Newdisk, [&](int) { ++asked; });
        }
        e.setArchivePath(win(dir + "/set.zip"));
        e.setMultiVolumeMode(true);
        e.setTargetFolder(win(fresh("vol")));
        e.setFileSpecList("*.*");
        qint16 rc = -1;
        if (method == "test") {
            rc = e.VerifyArchive();
        } else if (method == "extract") {
            rc = e.UnpackFiles(0);
        } else if (method == "pack") {
            e.setFileSpecList(win(dir) + "\\data.bin");
            rc = e.PackFiles(0);
        } else {
            // As the window's check for an empty archive reads it: a listing.
            rc = e.EnumerateEntries();
            if (rc == 0) {
                return; // the directory is on the last volume: nothing missing to read
            }
        }
        QCOMPARE(int(rc), int(ZipEngine::ArchiveMissing));
        if (handler) {
            QVERIFY(asked <= 3 && asked >= 1);
        }
    }

    // EntryCount applies the reader's rules: a wrapped 16-bit count counts what the directory
    // holds.
    void wrappedCount() {
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(m_fx + "/wrapped-count.zip"));
        QCOMPARE(e.EntryCount(), 65536);
        QCOMPARE(e.EnumerateEntries(), qint16(0));
        QCOMPARE(r.listed.size(), 65536);
        QCOMPARE(r.listed.last(), QStringLiteral("f65535"));
    }

    // Names as the peers read them.
    void names_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("Info-ZIP zip on Linux (UTF-8, no flag)")
            << "stored:infozip-utf8-names.zip"
            << QStringList{QStringLiteral("Gr\u00fc\u00dfe.txt"), QStringLiteral("Ordner \u00e4\\"),
                           QStringLiteral("Ordner \u00e4\\caf\u00e9.txt")};
        QTest::newRow("code page 437")
            << "names-cp437.zip" << QStringList{QStringLiteral("Gr\u00fc\u00dfe.txt")};
        QTest::newRow("UTF-8 bytes without the flag")
            << "names-utf8-noflag.zip" << QStringList{QStringLiteral("Gr\u00fc\u00dfe.txt")};
        QTest::newRow("Unicode path field, and one whose CRC does not match")
            << "names-unicode-field.zip"
            << QStringList{QStringLiteral("Gr\u00f6\u00dfe.txt"), QStringLiteral("caf\u00e9.txt")};
    }

    void names() {
        QFETCH(QString, fixture);
        QFETCH(QStringList, names);
        const QString zip =
            fixture.startsWith("stored:")
                ? qEnvironmentVariable("BRANNOWAY_FIXTURES") + "/zip_engine/" + fixture.mid(7)
                : m_fx + "/" + fixture;
        QCOMPARE(listedNames(zip), names);
        const QString target = fresh("names");
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setTargetFolder(win(target));
        e.setUseStoredPaths(true);
        e.setFileSpecList("*.*");
        QCOMPARE(e.UnpackFiles(0), qint16(0));
        QStringList files;
        for (const QString &n : names) {
            files << QString(n).replace('\\', '/');
        }
        files.sort();
        QStringList tree = treeOf(target);
        QCOMPARE(tree, files);
    }

    // Extraction refuses every device name, keeps the first of two files of one name, and
    // reports a file it cannot write with 400.
    void unsafeAndRepeatedNames_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("paths");
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<QStringList>("tree");
        QTest::newRow("device names") << "devices.zip" << true
                                      << QStringList{QStringLiteral("COM\u00b9.txt|7"), "CONIN$|7",
                                                     "conout$.log|7", QStringLiteral("LPT\u00b3|7")}
                                      << QStringList{"ok.txt"};
        QTest::newRow("the same name twice")
            << "duplicates.zip" << true << QStringList{"dup.txt|7"}
            << QStringList{"dup.txt", "other/", "other/x.txt", "sub/", "sub/x.txt"};
        QTest::newRow("the same name twice without paths")
            << "duplicates.zip" << false << QStringList{"dup.txt|7", "other\\x.txt|7"}
            << QStringList{"dup.txt", "x.txt"};
    }

    void unsafeAndRepeatedNames() {
        QFETCH(QString, fixture);
        QFETCH(bool, paths);
        QFETCH(QStringList, skipped);
        QFETCH(QStringList, tree);
        const QString target = fresh("dup");
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(m_fx + "/" + fixture));
        e.setTargetFolder(win(target));
        e.setUseStoredPaths(paths);
        e.setFileSpecList("*.*");
        QCOMPARE(int(e.UnpackFiles(0)), int(ZipEngine::SomeSkipped));
        QCOMPARE(r.skipped, skipped);
        QCOMPARE(treeOf(target), tree);
        if (fixture == "duplicates.zip") {
            QCOMPARE(readFile(target + "/dup.txt"), QByteArray("first"));
            QCOMPARE(readFile(target + (paths ? "/sub/x.txt" : "/x.txt")), QByteArray("sub"));
        }
    }

    void unwritableFileIs400() {
        const QString zip = ourArchive(2);
        const QString target = fresh("unwritable");
        QDir().mkpath(target + "/e1.txt"); // a folder where the file should go
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(zip));
        e.setTargetFolder(win(target));
        e.setFileSpecList("*.*");
        QCOMPARE(int(e.UnpackFiles(0)), int(ZipEngine::CannotAccess));
        QCOMPARE(r.skipped, QStringList{"e1.txt|4"});
        QCOMPARE(readFile(target + "/e0.txt"), sampleData(100, 0));
    }

    // Repair takes the names of an intact directory, not the local headers'.
    void repairKeepsDirectoryNames() {
        const QString zip = copyOf("repair-names.zip");
        ZipEngine e;
        e.setArchivePath(win(zip));
        QCOMPARE(e.RepairArchive(false), qint16(0));
        QCOMPARE(listedNames(zip), QStringList{"new name.txt"});
    }

    // Scratch files that crashed methods left are removed at the next change of the same
    // archive; those of running processes and of other archives stay.
    void leftoversRemoved() {
        const QString zip = ourArchive(3);
        const QString dir = QFileInfo(zip).absolutePath();
        const QString scratch = fresh("scratch");
        const qint64 dead = deadPid();
        const QStringList gone = {dir + QStringLiteral("/.a.zip.%1-0.tmp").arg(dead),
                                  dir + QStringLiteral("/.a.zip.%1-3.z01").arg(dead),
                                  scratch + QStringLiteral("/.a.zip.%1-7.tmp").arg(dead)};
        const QStringList stay = {dir + QStringLiteral("/.a.zip.%1-0.tmp").arg(::getpid()),
                                  dir + QStringLiteral("/.b.zip.%1-0.tmp").arg(dead),
                                  dir + "/.a.zip.notours.tmp"};
        for (const QString &f : gone + stay) {
            writeFile(f, QByteArray(1000, 'x'));
        }
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setUseScratchFile(true);
        e.setScratchFolder(win(scratch));
        e.setFileSpecList("e1.txt");
        QCOMPARE(e.DeleteEntries(), qint16(0));
        for (const QString &f : gone) {
            QVERIFY2(!QFile::exists(f), qPrintable(f));
        }
        for (const QString &f : stay) {
            QVERIFY2(QFile::exists(f), qPrintable(f));
        }
    }

    // Rewriting a large archive raises Status and GlobalStatus at least every 256 KiB of
    // copied data, and Abort there keeps the archive as it was.
    void rewriteProgressAndAbort_data() {
        QTest::addColumn<QString>("method");
        QTest::newRow("delete") << "delete";
        QTest::newRow("comment") << "comment";
        QTest::newRow("add") << "add";
        QTest::newRow("scratch add") << "scratch add";
    }

    void rewriteProgressAndAbort() {
        QFETCH(QString, method);
        constexpr qint64 big = 8 << 20;
        const QString zip = ourArchive(2, 100, big);
        QVERIFY(!zip.isEmpty());
        const QByteArray before = sha(zip);
        const QString dir = fresh("rw");
        writeFile(dir + "/small.txt", "small");
        for (const bool abortIt : {true, false}) {
            ZipEngine e;
            Recorder r;
            r.attach(e);
            int globals = 0;
            connect(&e, &ZipEngine::GlobalStatus, [&] {
                if (++globals == 10 && abortIt) {
                    e.setAbort(true);
                }
            });
            e.setArchivePath(win(zip));
            e.setUseScratchFile(method == "scratch add");
            e.setScratchFolder(win(fresh("scr")));
            qint16 rc = -1;
            if (method == "delete") {
                e.setFileSpecList("e0.txt");
                rc = e.DeleteEntries();
            } else if (method == "comment") {
                rc = e.setArchiveComment("rewritten");
            } else {
                e.setFileSpecList(win(dir) + "\\small.txt");
                rc = e.PackFiles(0);
            }
            if (abortIt) {
                QCOMPARE(int(rc), int(ZipEngine::Aborted));
                QCOMPARE(sha(zip), before);
                continue;
            }
            QCOMPARE(rc, qint16(0));
            QVERIFY2(globals >= int(big / (256 << 10)), qPrintable(QString::number(globals)));
            QVERIFY(r.statusCount >= int(big / (256 << 10)) - 2);
            QCOMPARE(r.globalCompletion.last(), 100);
        }
    }

    // A large entry's piece index is only a hint: whatever it says, the engine tests the
    // entry's one deflate stream and extracts the bytes Python's zipfile reads. An index as the
    // engine writes it, indexes that do not fit the entry, pieces that refer to the piece before
    // them, and pieces whose boundary lies four bits into a block header, so that decoded one
    // by one (the first ended by an empty final block) they give other bytes with the same
    // CRC-32: every one is read as that one stream, result 0.
    void pieceIndexIsAHint_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("entry");
        QTest::newRow("as the engine writes it") << "pieces-index.zip"
                                                 << "pieced.bin";
        const char *variants[][2] = {{"count 0", "count-0"},
                                     {"count 2^32 - 1", "count-max"},
                                     {"piece size 0", "size-0"},
                                     {"piece size 2^32 - 1", "size-max"},
                                     {"a length 0", "length-0"},
                                     {"a length 2^32 - 1", "length-max"},
                                     {"lengths not adding up", "not-adding-up"},
                                     {"a boundary shifted into a block", "shifted"},
                                     {"two lengths swapped", "swapped"},
                                     {"pieces referring to the piece before", "back-reference"}};
        for (const auto &[row, name] : variants) {
            QTest::newRow(row) << QStringLiteral("pieces-%1.zip").arg(name) << "pieced.bin";
        }
        QTest::newRow("two readings with one CRC-32") << "two-face.zip"
                                                      << "two-face.bin";
    }

    void pieceIndexIsAHint() {
        QFETCH(QString, fixture);
        QFETCH(QString, entry);
        const QString zip = copyOf(fixture);
        const QString python = fresh("python") + "/" + entry;
        const Run p = run("python3", {"-c",
                                      "import sys, zipfile\n"
                                      "data = zipfile.ZipFile(sys.argv[1]).read(sys.argv[2])\n"
                                      "open(sys.argv[3], 'wb').write(data)\n",
                                      zip, entry, python});
        QVERIFY2(p.code == 0, p.out.constData());
        const QByteArray expected = readFile(python);
        QVERIFY(expected.size() > (4 << 20));
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(zip));
        QCOMPARE(e.VerifyArchive(), qint16(0));
        const QString target = fresh("hint");
        e.setTargetFolder(win(target));
        e.setFileSpecList("*.*");
        QCOMPARE(e.UnpackFiles(0), qint16(0));
        QCOMPARE(r.skipped, QStringList());
        QVERIFY(readFile(target + "/" + entry) == expected);
        if (havePeer("unzip")) {
            const Run t = run("unzip", {"-t", zip});
            QVERIFY2(t.code == 0, t.out.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestEngineHostile)
#include "tst_engine_hostile.moc"
