// Hostile, changing and foreign archives: sizes that overflow, two directories in one file,
// entries bigger than declared and overlapping entries, colliding passwords, archives changed
// by another process during a method, modes and links kept, a missing volume, wrapped entry
// counts, names as the peers read them, duplicate names, scratch files of crashed methods and
// progress while an archive is rewritten.

#include "support/EngineTestSupport.h"
#include "support/PermissionBits.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <zlib.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
        QTest::newRow("ZIP64 end record says no entries, the end record two")
            << "zip64-disagrees-count.zip";
        QTest::newRow("ZIP64 end record names another directory") << "zip64-disagrees-dir.zip";
        QTest::newRow("ZIP64 end record counts other entries on this disk")
            << "zip64-disagrees-disk.zip";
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
        // A file and a folder of one name, in either order: the first stays; nothing is written
        // through the plain file a link entry becomes.
        QTest::newRow("file, then a file in a folder of its name")
            << "clash-file-folder.zip" << true << QStringList{"a\\b.txt|7"} << QStringList{"a"};
        QTest::newRow("file in a folder, then a file of the folder's name")
            << "clash-folder-file.zip" << true << QStringList{"a|7"}
            << QStringList{"a/", "a/b.txt"};
        QTest::newRow("link entry, then a file below it")
            << "clash-link-folder.zip" << true << QStringList{"lnk\\pwn.txt|7"}
            << QStringList{"lnk"};
        QTest::newRow("folder entry, then a file of its name")
            << "clash-dir-file.zip" << true << QStringList{"a|7"} << QStringList{"a/"};
        QTest::newRow("file, then a folder entry of its name")
            << "clash-file-dir.zip" << true << QStringList{"a\\|7"} << QStringList{"a"};
        QTest::newRow("file and folder, names compared without case")
            << "clash-case.zip" << true << QStringList{"a\\b.txt|7"} << QStringList{"A"};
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
        if (fixture == "clash-link-folder.zip") {
            QCOMPARE(readFile(target + "/lnk"), QByteArray("/tmp"));
            QVERIFY(!QFile::exists("/tmp/pwn.txt"));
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

    // An archive path that names no regular file is refused by every method as a folder is
    // (400), never opened or waited on: a named pipe with no writer would hold the method for
    // ever, with no event to abort it. A volume of a split set likewise.
    void archiveThatIsNoFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("method");
        for (const char *kind : {"folder", "named pipe", "socket", "device"}) {
            for (const char *m :
                 {"list", "test", "extract", "pack", "delete", "repair", "repair aggressive",
                  "stamp", "comment", "comment getter", "count"}) {
                QTest::addRow("%s, %s", kind, m) << QString(kind) << QString(m);
            }
        }
        for (const char *m : {"list", "test", "extract", "pack"}) {
            QTest::addRow("volume a named pipe, %s", m) << QString("volume") << QString(m);
        }
    }

    void archiveThatIsNoFile() {
        QFETCH(QString, kind);
        QFETCH(QString, method);
        const QString dir = fresh("odd");
        writeFile(dir + "/add.txt", "to add");
        QString archive = dir + "/odd.zip";
        QString pipe;
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(archive));
        } else if (kind == "named pipe") {
            pipe = archive;
        } else if (kind == "socket") {
            QVERIFY(makeSocket(archive));
        } else if (kind == "device") {
            archive = "/dev/null";
        } else {
            REQUIRE_PEER("zip");
            writeFile(dir + "/data.bin", sampleData(200000, 5, false));
            QCOMPARE(run("zip", {"-q", "-s", "64k", "set.zip", "data.bin"}, dir).code, 0);
            archive = dir + "/set.zip";
            pipe = dir + "/set.z01";
            QVERIFY(QFile::remove(pipe));
        }
        if (!pipe.isEmpty()) {
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        }
        const QStringList before = treeOf(dir);
        qint16 rc = -1;
        QString comment = "not asked";
        int count = -1;
        const bool inTime = returnsInTime(pipe, [&] {
            ZipEngine e;
            e.setArchivePath(win(archive));
            e.setMultiVolumeMode(kind == "volume");
            e.setTargetFolder(win(dir + "/out"));
            e.setFileSpecList(method == "pack" ? win(dir + "/add.txt") : QString("*.*"));
            if (method == "list") {
                rc = e.EnumerateEntries();
            } else if (method == "test") {
                rc = e.VerifyArchive();
            } else if (method == "extract") {
                rc = e.UnpackFiles(0);
            } else if (method == "pack") {
                rc = e.PackFiles(0);
            } else if (method == "delete") {
                rc = e.DeleteEntries();
            } else if (method.startsWith("repair")) {
                rc = e.RepairArchive(method.endsWith("aggressive"));
            } else if (method == "stamp") {
                rc = e.StampArchiveDate();
            } else if (method == "comment") {
                rc = e.setArchiveComment("c");
            } else if (method == "comment getter") {
                comment = e.ArchiveComment();
            } else {
                count = e.EntryCount();
            }
        });
        QVERIFY2(inTime, "the method waited on the named pipe");
        if (method == "comment getter") {
            QCOMPARE(comment, QString());
        } else if (method == "count") {
            QCOMPARE(count, 0);
        } else if (kind == "volume" && method == "list") {
            QCOMPARE(rc, qint16(0)); // the directory is on the last volume: the pipe is not read
        } else {
            QCOMPARE(int(rc), int(ZipEngine::CannotAccess));
        }
        QCOMPARE(treeOf(dir), before);
    }

    // Only regular files have contents to add: a named pipe, a socket and a device are left out
    // with reason 4 (400), named or met in a folder, and never stored as empty files. A /proc
    // file says 0 bytes and holds text: it is added whole.
    void onlyRegularFilesAdded_data() {
        QTest::addColumn<bool>("named");
        QTest::newRow("named in the list") << true;
        QTest::newRow("met in a folder") << false;
    }

    void onlyRegularFilesAdded() {
        QFETCH(bool, named);
        const QString dir = fresh("kinds");
        writeFile(dir + "/a.txt", "a regular file");
        QCOMPARE(::mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600), 0);
        QVERIFY(makeSocket(dir + "/sock"));
        const QString zip = fresh("kindszip") + "/k.zip";
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(zip));
        QStringList skipped{win(dir + "/pipe") + "|4", win(dir + "/sock") + "|4"};
        QStringList entries{"a.txt"};
        if (named) {
            QStringList lines{win(dir + "/a.txt"), win(dir + "/pipe"),  win(dir + "/sock"),
                              "Z:\\dev\\zero",     "Z:\\proc\\version", "Z:\\proc\\self\\status"};
            skipped << "Z:\\dev\\zero|4";
            struct stat st;
            if (::stat("/dev/stdin", &st) == 0 && !S_ISREG(st.st_mode)) {
                lines << "Z:\\dev\\stdin"; // whatever this test's input is, if it is no file
                skipped << "Z:\\dev\\stdin|4";
            }
            e.setFileSpecList(lines.join('\r'));
            entries << "status"
                    << "version";
        } else {
            e.setSubfolderSwitchA(true);
            e.setFileSpecList(win(dir) + "\\*.*");
        }
        qint16 rc = -1;
        const bool inTime = returnsInTime(dir + "/pipe", [&] { rc = e.PackFiles(0); });
        QVERIFY2(inTime, "the add waited on the named pipe");
        QCOMPARE(int(rc), int(ZipEngine::CannotAccess));
        QCOMPARE(r.skipped, skipped);
        QCOMPARE(entryNames(zip), entries);
        if (named) {
            const QString out = fresh("kindsout");
            e.setTargetFolder(win(out));
            e.setFileSpecList("*.*");
            QCOMPARE(e.UnpackFiles(0), qint16(0));
            QCOMPARE(readFile(out + "/version"), run("cat", {"/proc/version"}).out);
            QVERIFY(readFile(out + "/status").startsWith("Name:"));
        }
    }

    // A file whose size changed after it was collected is read to its end (up to 4 MiB) or not
    // added at all, never cut at the size it said. The change comes from the handler of the
    // SkippingFile event that the next line (a missing file) raises before anything is read.
    void fileChangedAfterCollecting_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("code");
        QTest::newRow("small file grew") << qint64(1000) << qint64(1500) << 40;
        QTest::newRow("small file shrank") << qint64(1000) << qint64(400) << 40;
        QTest::newRow("empty file filled") << qint64(0) << qint64(3000) << 40;
        QTest::newRow("small file grew past 4 MiB") << qint64(1000) << qint64(5 << 20) << 400;
        QTest::newRow("large file grew") << qint64(6 << 20) << qint64((6 << 20) + 1) << 400;
        QTest::newRow("large file shrank") << qint64(6 << 20) << qint64(5 << 20) << 400;
    }

    void fileChangedAfterCollecting() {
        QFETCH(qint64, size);
        QFETCH(qint64, now);
        QFETCH(int, code);
        const QString dir = fresh("changing");
        const QByteArray data = sampleData(std::max(size, now), 9);
        writeFile(dir + "/f.bin", data.left(size));
        const QString zip = fresh("changingzip") + "/c.zip";
        ZipEngine e;
        Recorder r;
        r.attach(e);
        connect(&e, &ZipEngine::SkippingFile, [&](const QString &name) {
            if (name.endsWith("missing.txt")) {
                writeFile(dir + "/f.bin", data.left(now));
            }
        });
        e.setArchivePath(win(zip));
        e.setFileSpecList(win(dir + "/f.bin") + "\r" + win(dir + "/missing.txt"));
        QCOMPARE(int(e.PackFiles(0)), code);
        if (code != 40) {
            QCOMPARE(r.skipped,
                     (QStringList{win(dir + "/missing.txt") + "|0", win(dir + "/f.bin") + "|4"}));
            QVERIFY(!QFile::exists(zip));
            return;
        }
        const QString out = fresh("changingout");
        e.setTargetFolder(win(out));
        e.setFileSpecList("*.*");
        QCOMPARE(e.UnpackFiles(0), qint16(0));
        QCOMPARE(readFile(out + "/f.bin"), data.left(now));
    }

    // A folder that cannot be read is reported (reason 4, 400), never added as an empty
    // folder; a file or folder behind it is reason 4 too, not 0 (it may well be there). A
    // folder that can be listed but not searched names its files, each unable to open.
    void unreadableFolder_data() {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QStringList>("skipped"); // below the tree's root
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("met while recursing")
            << "*.*" << QStringList{"noread\\|4", "nosearch\\y.txt|4"}
            << QStringList{"a.txt", "nosearch\\", "ok\\", "ok\\b.txt"};
        QTest::newRow("the folder named") << "noread" << QStringList{"noread\\|4"} << QStringList{};
        QTest::newRow("a file named inside it")
            << "noread\\x.txt" << QStringList{"noread\\x.txt|4"} << QStringList{};
        QTest::newRow("a pattern inside it")
            << "noread\\*.txt" << QStringList{"noread\\|4"} << QStringList{};
        QTest::newRow("a pattern behind it")
            << "noread\\sub\\*.*" << QStringList{"noread\\sub\\*.*|4"} << QStringList{};
    }

    void unreadableFolder() {
        QFETCH(QString, spec);
        QFETCH(QStringList, skipped);
        QFETCH(QStringList, entries);
        const QString root = fresh("unread");
        writeFile(root + "/a.txt", "a");
        writeFile(root + "/ok/b.txt", "b");
        writeFile(root + "/noread/x.txt", "x");
        writeFile(root + "/noread/sub/z.txt", "z");
        writeFile(root + "/nosearch/y.txt", "y");
        QCOMPARE(::chmod(QFile::encodeName(root + "/noread").constData(), 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(root + "/nosearch").constData(), 0444), 0);
        const QString zip = fresh("unreadzip") + "/u.zip";
        qint16 rc = -1;
        ZipEngine e;
        Recorder r;
        r.attach(e);
        {
            test_support::PermissionBits bits;
            if (!bits.ok()) {
                QSKIP(qPrintable(bits.why()));
            }
            platform::ChDrive(win(root));
            platform::ChDir(win(root));
            e.setArchivePath(win(zip));
            e.setSubfolderSwitchA(true);
            e.setSubfolderSwitchB(true);
            e.setUseStoredPaths(true);
            e.setFileSpecList(spec);
            rc = e.PackFiles(0);
        }
        ::chmod(QFile::encodeName(root + "/noread").constData(), 0755);
        ::chmod(QFile::encodeName(root + "/nosearch").constData(), 0755);
        QCOMPARE(int(rc), int(ZipEngine::CannotAccess));
        QStringList expected;
        for (const QString &s : skipped) {
            expected << win(root) + "\\" + s;
        }
        QCOMPARE(r.skipped, expected);
        QCOMPARE(entries.isEmpty() ? QStringList{} : entryNames(zip), entries);
    }

    // Abort during a 1,000-entry extraction: exactly the entries whose Status reached 100 are on
    // disk, counted there. What was decoded ahead is removed with the folders made for it; a
    // file an entry would have replaced is as it was.
    void abortLeavesOnlyTakenEntries_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("older");  // the target holds an older file of every entry
        QTest::addColumn<int>("abortAt"); // the Status event whose handler sets Abort
        for (const char *fx : {"abort-flat.zip", "abort-folders.zip"}) {
            for (const bool older : {false, true}) {
                QTest::addRow("%s, %s, third Status", fx, older ? "older files" : "empty target")
                    << QString(fx) << older << 3;
            }
            QTest::addRow("%s, empty target, Status 1001", fx) << QString(fx) << false << 1001;
        }
    }

    void abortLeavesOnlyTakenEntries() {
        QFETCH(QString, fixture);
        QFETCH(bool, older);
        QFETCH(int, abortAt);
        const QString zip = m_fx + "/" + fixture;
        const QString target = fresh("abort");
        const QStringList all = listedNames(zip);
        QCOMPARE(all.size(), fixture == "abort-flat.zip" ? 1000 : 1100);
        if (older) {
            for (const QString &n : all) {
                const QString path = target + "/" + QString(n).replace('\\', '/');
                if (n.endsWith('\\')) {
                    QDir().mkpath(path);
                } else {
                    writeFile(path, "older");
                }
            }
        }
        const QStringList before = treeOf(target);
        ZipEngine e;
        QStringList done; // "/" form
        int statuses = 0;
        connect(&e, &ZipEngine::Status,
                [&](const QString &name, qint64, qint64, qint64, int, quint32, quint32, int,
                    int completion) {
                    if (completion == 100) {
                        done << QString(name).replace('\\', '/');
                    }
                    if (++statuses == abortAt) {
                        e.setAbort(true);
                    }
                });
        e.setArchivePath(win(zip));
        e.setTargetFolder(win(target));
        e.setUseStoredPaths(true);
        e.setFileSpecList("*.*");
        QCOMPARE(int(e.UnpackFiles(0)), int(ZipEngine::Aborted));
        QVERIFY(done.size() < 600);
        QStringList expected = before;
        for (const QString &n : done) {
            for (int slash = n.indexOf('/'); slash >= 0 && slash + 1 < n.size();
                 slash = n.indexOf('/', slash + 1)) {
                expected << n.left(slash + 1); // the folders of a file
            }
            expected << n;
        }
        expected.removeDuplicates();
        expected.sort();
        QCOMPARE(treeOf(target), expected);
        int replaced = 0;
        for (const QString &n : treeOf(target)) {
            if (n.endsWith('/')) {
                continue;
            }
            const QByteArray content = readFile(target + "/" + n);
            if (done.contains(n)) {
                QVERIFY2(content.startsWith("entry "), qPrintable(n));
                ++replaced;
            } else {
                QCOMPARE(content, QByteArray("older"));
            }
        }
        QCOMPARE(replaced, int(std::count_if(done.begin(), done.end(),
                                             [](const QString &n) { return !n.endsWith('/'); })));
    }

    // A ZIP64 end record that disagrees with the end record is damage, as other readers would
    // read another archive (refused everywhere, see refusedEverywhere; the Fix option gets the
    // entries back); a pair that agrees reads, with the end record's markers or its own values,
    // from crafted archives and from what the peers write (more than 65,535 entries, and
    // zip -fz's mix of both), and a later add keeps what is there.
    void zip64EndRecordsAgree_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("ZIP64 says no entries, the end record two")
            << "zip64-disagrees-count.zip" << true;
        QTest::newRow("ZIP64 names another directory") << "zip64-disagrees-dir.zip" << true;
        QTest::newRow("entries on this disk differ") << "zip64-disagrees-disk.zip" << true;
        QTest::newRow("end record of markers") << "zip64-markers.zip" << false;
        QTest::newRow("end record of the same values") << "zip64-agrees.zip" << false;
        QTest::newRow("Info-ZIP zip -fz") << "peer:zip-fz" << false;
        QTest::newRow("Python zipfile, 66,000 entries") << "peer:python" << false;
        QTest::newRow("7-Zip adding to it") << "peer:7zz" << false;
        QTest::newRow("Info-ZIP zip adding to it") << "peer:zip" << false;
    }

    void zip64EndRecordsAgree() {
        QFETCH(QString, source);
        QFETCH(bool, damaged);
        const QString dir = fresh("z64");
        QString zip = dir + "/z.zip";
        QStringList expected{"a.txt", "b.txt"};
        if (source.startsWith("peer:")) {
            const QString peer = source.mid(5);
            writeFile(dir + "/a.txt", "first entry\n");
            if (peer == "zip-fz") {
                REQUIRE_PEER("zip");
                QCOMPARE(run("zip", {"-q", "-fz", "z.zip", "a.txt"}, dir).code, 0);
                expected = {"a.txt"};
            } else {
                QCOMPARE(run("python3", {"-c",
                                         "import zipfile,sys\n"
                                         "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                                         "  for i in range(66000): z.writestr('f/%05d' % i, b'')\n",
                                         zip})
                             .code,
                         0);
                if (peer != "python") {
                    REQUIRE_PEER(peer);
                    const QStringList args =
                        peer == "7zz" ? QStringList{"a", "-tzip", "-bd", "z.zip", "a.txt"}
                                      : QStringList{"-q", "z.zip", "a.txt"};
                    QCOMPARE(run(peer, args, dir).code, 0);
                }
                expected.clear();
            }
            const QByteArray bytes = readFile(zip);
            QVERIFY2(bytes.contains(QByteArray("PK\x06\x06", 4)), "no ZIP64 end record");
        } else {
            QFile::copy(m_fx + "/" + source, zip);
        }
        ZipEngine e;
        e.setArchivePath(win(zip));
        const QString target = fresh("z64out");
        e.setTargetFolder(win(target));
        e.setFileSpecList("*.*");
        if (damaged) {
            // Refused by every method (refusedEverywhere); the Fix option reads the entries.
            QCOMPARE(int(e.EnumerateEntries()), 110);
            QCOMPARE(e.RepairArchive(false), qint16(0));
            QCOMPARE(listedNames(zip), expected);
            return;
        }
        const QStringList listed = listedNames(zip);
        if (expected.isEmpty()) {
            QCOMPARE(e.EntryCount(), source == "peer:python" ? 66000 : 66001);
            QCOMPARE(listed.size(), e.EntryCount());
            QVERIFY(listed.contains("f\\00000") && listed.contains("f\\65999"));
            return;
        }
        QCOMPARE(listed, expected);
        QCOMPARE(e.VerifyArchive(), qint16(0));
        QCOMPARE(e.UnpackFiles(0), qint16(0));
        QCOMPARE(readFile(target + "/a.txt"), QByteArray("first entry\n"));
        // A later add keeps what is there.
        writeFile(dir + "/new.txt", "new");
        e.setFileSpecList(win(dir + "/new.txt"));
        QCOMPARE(e.PackFiles(0), qint16(0));
        QCOMPARE(listedNames(zip), expected << "new.txt");
    }

private:
    /// A socket file at path (bound, then closed: the file stays).
    static bool makeSocket(const QString &path) {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof address.sun_path) {
            return false;
        }
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr *>(&address),
                                             sizeof address) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return bound;
    }

    /// Runs call on a thread of its own: true when it returns within ten seconds (it needs
    /// milliseconds). A call still
    /// blocked then in opening the named pipe `pipe` is let go (a writer opening the pipe and
    /// closing it again lets the open return), so that the test fails instead of hanging.
    template <class Call> static bool returnsInTime(const QString &pipe, Call call) {
        const std::unique_ptr<QThread> thread(QThread::create(call));
        thread->start();
        if (thread->wait(QDeadlineTimer(10000))) {
            return true;
        }
        while (!thread->wait(QDeadlineTimer(100))) {
            const int fd =
                ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return false;
    }

private slots:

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
