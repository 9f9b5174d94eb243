// PackFiles: the specification forms, the add switches and their combinations, updates of
// existing entries, encryption, and archives that the peers accept.

#include "support/EngineTestSupport.h"

#include "platform/WinPath.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace enginetest;

// Exercises the engine's PackFiles against a source tree that initTestCase builds once under a
// temporary folder, and then makes the current folder and drive, so that relative specifications
// resolve there. Each test sets the archive path, FileSpecList and switches on a fresh ZipEngine,
// packs, and checks the result code, the entry names, the skip reports a Recorder collects, or
// what unzip, 7zz, zip and Python's zipfile make of the archive. Tests that change the current
// folder put it back to the source tree before any check can return early. The counter names
// archives and folders, so no test reuses another's output.
class TestEnginePack : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_src;  // host folder with the tree to add
    QString m_zips; // host folder for archives
    int m_counter = 0;

    // Each call returns a new name in the archives folder (a1.zip, a2.zip, …), so no row packs
    // into an archive left by an earlier one; m_counter also numbers the folders of
    // levelsAndPeers.
    QString newArchive() { return QStringLiteral("%1/a%2.zip").arg(m_zips).arg(++m_counter); }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_src = m_tmp.filePath(QStringLiteral("src"));
        m_zips = m_tmp.filePath(QStringLiteral("zips"));
        QDir().mkpath(m_zips);
        writeFile(m_src + "/top.txt", sampleData(5000, 1));
        writeFile(m_src + "/data.bin", sampleData(70000, 2, false));
        writeFile(m_src + "/.hidden", "secret");
        writeFile(m_src + "/sub/inner.txt", sampleData(300000, 3));
        writeFile(m_src + "/sub/deeper/deep.doc", sampleData(10, 4));
        QDir().mkpath(m_src + "/empty");
        writeFile(m_src + "/.hiddendir/h.txt", "h");
        // Switches rows, repeatedNamesWithoutPaths and archiveIsNotAddedToItself give relative
        // names such as "sub" or "top.txt"; these resolve only because the current folder and
        // drive are the source tree from here on.
        platform::ChDir(win(m_src));
        platform::ChDrive(win(m_src));
    }

    void switches_data() {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<bool>("a");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("b");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QStringList>("names");

        const QString srcWin = win(m_tmp.filePath("src"));
        // Full paths are stored without the drive.
        const QString full = QString(srcWin).mid(3).replace('\\', '/');
        // Columns: a and b are the two subfolder switches, stored keeps paths, hidden adds hidden
        // files. Without recursion or hidden files, a pattern takes only the two visible files at
        // the top; ".hidden" and all folders are left out.
        QTest::newRow("pattern, no switches")
            << "*.*" << false << false << false << false << QStringList{"data.bin", "top.txt"};
        QTest::newRow("pattern, hidden") << "*.*" << false << false << false << true
                                         << QStringList{".hidden", "data.bin", "top.txt"};
        // Recursion without stored paths puts inner.txt from sub beside top.txt under its bare
        // name.
        QTest::newRow("pattern, recurse, flat")
            << "*.txt" << true << false << false << false << QStringList{"inner.txt", "top.txt"};
        QTest::newRow("pattern, recurse, paths")
            << "*.*" << true << true << false << false
            << QStringList{"data.bin", "sub\\deeper\\deep.doc", "sub\\inner.txt", "top.txt"};
        // With switch b and stored paths, folders become entries of their own (ending in a
        // backslash), including "empty", which has no files.
        QTest::newRow("pattern, recurse, paths, folders")
            << "*.*" << true << true << true << false
            << QStringList{
                   "data.bin",       "empty\\", "sub\\", "sub\\deeper\\", "sub\\deeper\\deep.doc",
                   "sub\\inner.txt", "top.txt"};
        QTest::newRow("pattern, recurse, paths, folders, hidden")
            << "*.*" << true << true << true << true
            << QStringList{
                   ".hidden",        ".hiddendir\\", ".hiddendir\\h.txt", "data.bin",
                   "empty\\",        "sub\\",        "sub\\deeper\\",     "sub\\deeper\\deep.doc",
                   "sub\\inner.txt", "top.txt"};
        // A folder name without recursion adds the files directly inside it, not its subfolder
        // deeper.
        QTest::newRow("folder, no recursion, flat")
            << "sub" << false << false << false << false << QStringList{"inner.txt"};
        QTest::newRow("folder, no recursion, paths, folder entry")
            << "sub" << false << true << true << false << QStringList{"sub\\", "sub\\inner.txt"};
        QTest::newRow("folder, recursion, paths")
            << "sub\\" << true << true << false << false
            << QStringList{"sub\\deeper\\deep.doc", "sub\\inner.txt"};
        // The result is the same as recursion without paths: both files flat, and no folder
        // entries, because b only acts together with stored paths.
        QTest::newRow("folder switch B without paths has no effect")
            << "sub" << true << false << true << false << QStringList{"deep.doc", "inner.txt"};
        QTest::newRow("relative file with paths")
            << "sub\\inner.txt" << false << true << false << false << QStringList{"sub\\inner.txt"};
        // A full path with stored paths keeps every folder of it except the drive, as computed in
        // full above.
        QTest::newRow("full path with paths: without the drive")
            << srcWin + "\\sub\\inner.txt" << false << true << false << false
            << QStringList{QString(full + "/sub/inner.txt").replace('/', '\\')};
        QTest::newRow("full path without paths") << srcWin + "\\sub\\inner.txt" << false << false
                                                 << false << false << QStringList{"inner.txt"};
        QTest::newRow("full folder pattern with paths")
            << srcWin + "\\sub\\*.*" << false << true << false << false
            << QStringList{QString(full + "/sub/inner.txt").replace('/', '\\')};
        // Naming a hidden file outright adds it even though hidden files are off.
        QTest::newRow("hidden file named explicitly")
            << ".hidden" << false << false << false << false << QStringList{".hidden"};
        // Lines are split at carriage returns; the empty lines add nothing and the blanks around
        // the second name are trimmed before it is looked up.
        QTest::newRow("several lines, empty ones ignored")
            << "top.txt\r\r  sub\\deeper\\deep.doc  \r" << false << false << false << false
            << QStringList{"deep.doc", "top.txt"};
        // The leading carriage return gives an empty first line, which is skipped like the others;
        // the result equals packing "*.*" with the same switches.
        QTest::newRow("folder items as the whole-folder dialog builds them")
            << "\rdata.bin\rempty\rsub\rtop.txt" << true << true << true << false
            << QStringList{
                   "data.bin",       "empty\\", "sub\\", "sub\\deeper\\", "sub\\deeper\\deep.doc",
                   "sub\\inner.txt", "top.txt"};
    }

    void switches() {
        QFETCH(QString, spec);
        QFETCH(bool, a);
        QFETCH(bool, stored);
        QFETCH(bool, b);
        QFETCH(bool, hidden);
        QFETCH(QStringList, names);
        const QString zip = newArchive();
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setFileSpecList(spec);
        e.setSubfolderSwitchA(a);
        e.setUseStoredPaths(stored);
        e.setSubfolderSwitchB(b);
        e.setAddHiddenFiles(hidden);
        QCOMPARE(e.PackFiles(0), qint16(0));
        QCOMPARE(entryNames(zip), names);
        // EntryCount must agree with what the archive itself lists.
        QCOMPARE(e.EntryCount(), names.size());
    }

    // Without stored paths both files would be stored as inner.txt, so PackFiles refuses with
    // RepeatedNames and writes no archive at all.
    void repeatedNamesWithoutPaths() {
        // inner.txt twice: once at the root, once below.
        writeFile(m_src + "/dup/inner.txt", "other");
        const QString zip = newArchive();
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setFileSpecList("sub\rdup");
        e.setSubfolderSwitchA(true);
        QCOMPARE(e.PackFiles(0), qint16(ZipEngine::RepeatedNames));
        QVERIFY(!QFile::exists(zip));
        // Removing dup restores the source tree that initTestCase built, so later tests see the
        // same files.
        QDir(m_src + "/dup").removeRecursively();
    }

    void missingAndEmpty_data() {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("skipped");
        // An empty list and a pattern matching nothing both return 10 and report no skip, while a
        // missing named file returns 40 and one skip report for its Windows path with reason 0; in
        // all three cases no archive file is created.
        QTest::newRow("empty list") << "" << 10 << QStringList{};
        QTest::newRow("pattern without match") << "*.xyz" << 10 << QStringList{};
        QTest::newRow("missing file")
            << "nothere.txt" << 40 << QStringList{win(m_tmp.filePath("src/nothere.txt")) + "|0"};
    }

    void missingAndEmpty() {
        QFETCH(QString, spec);
        QFETCH(int, code);
        QFETCH(QStringList, skipped);
        const QString zip = newArchive();
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(zip));
        e.setFileSpecList(spec);
        QCOMPARE(int(e.PackFiles(0)), code);
        QCOMPARE(r.skipped, skipped);
        QVERIFY(!QFile::exists(zip));
    }

    // Files whose host names Windows cannot spell are added under their Windows spellings and
    // stored under their host names: the stand-ins never reach the archive.
    void hostNamesGoIntoTheArchive_data() {
        QTest::addColumn<QString>("spec"); // "@" = the Windows path of the folder "odd"
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("named files, with paths")
            << QString("@\\a%1b.txt\r@\\trail%2").arg(QChar(0xF03A), QChar(0xF02E)) << true
            << QStringList{"odd\\a:b.txt", "odd\\trail."};
        QTest::newRow("named file, without paths")
            << QString("@\\a%1b.txt").arg(QChar(0xF03A)) << false << QStringList{"a:b.txt"};
        QTest::newRow("pattern") << "@\\*.*" << false << QStringList{"a:b.txt", "trail."};
        QTest::newRow("folder with paths")
            << "@" << true << QStringList{"odd\\a:b.txt", "odd\\trail."};
    }
    void hostNamesGoIntoTheArchive() {
        QFETCH(QString, spec);
        QFETCH(bool, stored);
        QFETCH(QStringList, names);
        const QString odd = m_tmp.filePath("names/odd");
        writeFile(odd + "/a:b.txt", "colon");
        writeFile(odd + "/trail.", "dot");
        // The specifications below are relative to the names folder; the current folder is
        // restored before the first comparison, because a failing QCOMPARE returns at once and
        // would leave it changed.
        platform::ChDir(win(m_tmp.filePath("names")));
        // "@" becomes the relative folder name "odd", so the stored paths start with odd.
        spec.replace('@', "odd");
        const QString zip = newArchive();
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setFileSpecList(spec);
        e.setUseStoredPaths(stored);
        const qint16 rc = e.PackFiles(0);
        platform::ChDir(win(m_src));
        QCOMPARE(rc, qint16(0));
        QCOMPARE(entryNames(zip), names);
    }

    // A host file whose name is not UTF-8 (Latin-1 "bad\xe9.txt") goes into the archive under
    // its bytes, without the UTF-8 flag (as Info-ZIP's zip stores it), beside its twin really
    // named with U+FFFD: the peers extract each under its own bytes with its own data. The
    // engine reads such a name back as code page 437, and an update replaces that entry rather
    // than adding another.
    void hostNamesThatAreNotUtf8() {
        REQUIRE_PEER("python3");
        REQUIRE_TOOL("unzip");
        REQUIRE_TOOL("7zz");
        const QString folder = m_tmp.filePath("bytes");
        const QByteArray native = platform::encodeHostPath(folder);
        QVERIFY(QDir().mkpath(folder));
        // The file is created through ::open with raw bytes, because a name that is not UTF-8
        // cannot be spelled as a QString path.
        auto write = [&](const QByteArray &name, const QByteArray &data) {
            QFile file;
            const int fd = ::open((native + "/" + name).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFile::AutoCloseHandle));
            QCOMPARE(file.write(data), data.size());
        };
        write("bad\xe9.txt", "byte");
        write("bad\xef\xbf\xbd.txt", "replacement");
        const QString byteName = "bad" + QString(QChar(0xF0E9)) + ".txt";
        // What an archive holds, as bytes: name, UTF-8 flag, data.
        const char *rawEntries = R"(
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    raw = i.filename.encode("utf-8" if i.flag_bits & 0x800 else "cp437")
    print(raw.hex(), i.flag_bits & 0x800, zipfile.ZipFile(sys.argv[1]).read(i).decode())
)";
        // The unflagged entry shows 0; the other carries the UTF-8 flag, bit 0x800, printed as
        // 2048.
        const QString expected = "626164e92e747874 0 byte\n"
                                 "626164efbfbd2e747874 2048 replacement\n";
        // Files below a folder, as bytes: name and data.
        const char *rawFiles = R"(
import os, sys
for n in sorted(os.listdir(os.fsencode(sys.argv[1]))):
    print(n.hex(), open(os.path.join(os.fsencode(sys.argv[1]), n), "rb").read().decode())
)";
        const QString zip = newArchive();
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setFileSpecList(win(folder) + "\\*.*");
        QCOMPARE(e.PackFiles(0), qint16(0));
        QCOMPARE(peer::python(rawEntries, {zip}).output, expected);
        // The engine's own listing gives the unflagged name its code page 437 reading and the
        // flagged one its U+FFFD.
        QCOMPARE(entryNames(zip), (QStringList{"bad\u0398.txt", "bad\uFFFD.txt"}));
        // Both tools must extract each file under exactly the bytes it has on the host, with the
        // data written under that name.
        for (const QString &tool : {QStringLiteral("unzip"), QStringLiteral("7zz")}) {
            const QString out = m_tmp.filePath("bytes-" + tool);
            QVERIFY(QDir().mkpath(out));
            const peer::ToolResult r = tool == "unzip"
                                           ? peer::run("unzip", {"-q", zip, "-d", out})
                                           : peer::run("7zz", {"x", "-bd", "-y", "-o" + out, zip});
            QVERIFY2(r.ok(), qPrintable(r.output));
            QCOMPARE(peer::python(rawFiles, {out}).output,
                     QString("626164e92e747874 byte\n626164efbfbd2e747874 replacement\n"));
        }
        // Named by its Windows spelling, the one file is added.
        const QString one = newArchive();
        e.setArchivePath(win(one));
        // byteName spells the non-UTF-8 file with a private-use character; only that file, not its
        // U+FFFD twin, must reach the new archive.
        e.setFileSpecList(win(folder) + "\\" + byteName);
        QCOMPARE(e.PackFiles(0), qint16(0));
        QCOMPARE(peer::python(rawEntries, {one}).output, QString("626164e92e747874 0 byte\n"));
        // A newer file replaces its entry.
        write("bad\xe9.txt", "newer");
        // Access time is left as it is and the modification time set ten seconds ahead, so the
        // rewritten file is surely newer than its entry even when the write falls in the same
        // two-second step.
        const struct timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 10, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, (native + "/bad\xe9.txt").constData(), later, 0), 0);
        e.setArchivePath(win(zip));
        e.setFileSpecList(win(folder) + "\\*.*");
        QCOMPARE(e.PackFiles(0), qint16(0));
        // Still two entries: the newer data replaced the unflagged entry and the flagged twin is
        // untouched.
        QCOMPARE(peer::python(rawEntries, {zip}).output,
                 QString("626164e92e747874 0 newer\n626164efbfbd2e747874 2048 replacement\n"));
    }

    void archiveIsNotAddedToItself() {
        const QString zip = m_src + "/self.zip";
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setFileSpecList("top.txt");
        QCOMPARE(e.PackFiles(0), qint16(0));
        e.setFileSpecList("*.*");
        const qint16 rc = e.PackFiles(0);
        // Packing again may leave the archive out, add nothing new, or find everything up to date;
        // any of these passes, as long as the archive never lists itself.
        QVERIFY2(rc == ZipEngine::ArchiveLeftOut || rc == 0 || rc == ZipEngine::AllUpToDate,
                 qPrintable(QString::number(rc)));
        QVERIFY(!entryNames(zip).contains("self.zip"));
        QFile::remove(zip);
    }

    void updateOnlyWhenNewer() {
        const QString dir = m_tmp.filePath("upd");
        // Even seconds: the ZIP format keeps times at two-second resolution.
        const qint64 t0 = (QDateTime::currentSecsSinceEpoch() - 10000) & ~qint64(1);
        writeFile(dir + "/a.txt", "old a", t0);
        writeFile(dir + "/b.txt", "old b", t0);
        const QString zip = newArchive();
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(zip));
        e.setFileSpecList(win(dir) + "\\*.*");
        QCOMPARE(e.PackFiles(0), qint16(0));

        // Nothing newer: every file is reported up to date and the archive stays.
        const QByteArray before = sha(zip);
        // Both files are as old as their entries: each gets skip reason 3, and the archive's
        // checksum proves it was not rewritten.
        QCOMPARE(e.PackFiles(0), qint16(ZipEngine::AllUpToDate));
        QCOMPARE(r.skipped, (QStringList{"a.txt|3", "b.txt|3"}));
        QCOMPARE(sha(zip), before);

        // a.txt newer (and different case in the list): replaced; b.txt stays.
        r.skipped.clear();
        writeFile(dir + "/a.txt", "new a, longer", t0 + 100);
        // "A.TXT" matches the entry a.txt regardless of case; the archive still holds two entries
        // afterwards, so the entry was replaced, not added beside it.
        e.setFileSpecList(win(dir) + "\\A.TXT\r" + win(dir) + "\\b.txt");
        QCOMPARE(e.PackFiles(0), qint16(0));
        QCOMPARE(r.skipped, QStringList{"b.txt|3"});
        QCOMPARE(entryNames(zip), (QStringList{"a.txt", "b.txt"}));
        const QString out = m_tmp.filePath("upd-out");
        e.setTargetFolder(win(out));
        e.setFileSpecList("*.*");
        QCOMPARE(e.UnpackFiles(0), qint16(0));
        QCOMPARE(readFile(out + "/a.txt"), QByteArray("new a, longer"));
        QCOMPARE(readFile(out + "/b.txt"), QByteArray("old b"));
        // t0 + 100 is even too, so the extracted time must match to the second.
        QCOMPARE(QFileInfo(out + "/a.txt").lastModified().toSecsSinceEpoch(), t0 + 100);
    }

    // With one worker the pieces of the large file are compressed one after the other, into the
    // buffers of pieces already written.
    void levelsAndPeers_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("password");
        // Only the rows with 1 set the variable; 0 leaves whatever the environment already holds.
        QTest::addColumn<int>("workers"); // 0: one a core
        QTest::newRow("level 6") << 6 << QString() << 0;
        QTest::newRow("level 0 (stored)") << 0 << QString() << 0;
        QTest::newRow("level 1") << 1 << QString() << 0;
        QTest::newRow("level 9") << 9 << QString() << 0;
        QTest::newRow("encrypted") << 6 << QStringLiteral("s3cret pw") << 0;
        QTest::newRow("encrypted, stored") << 0 << QStringLiteral("pw") << 0;
        QTest::newRow("level 6, one worker") << 6 << QString() << 1;
        QTest::newRow("encrypted, one worker") << 6 << QStringLiteral("pw") << 1;
    }

    void levelsAndPeers() {
        QFETCH(int, level);
        QFETCH(QString, password);
        QFETCH(int, workers);
        REQUIRE_PEER("unzip");
        // The engine's thread-count variable is saved here and restored by the scope guard when
        // the row ends, even on a failed check, so later rows see the original setting.
        const bool threadsSet = qEnvironmentVariableIsSet("BRANNOWAY_ENGINE_THREADS");
        const QByteArray threads = qgetenv("BRANNOWAY_ENGINE_THREADS");
        const auto restore = qScopeGuard([&] {
            threadsSet ? qputenv("BRANNOWAY_ENGINE_THREADS", threads)
                       : qunsetenv("BRANNOWAY_ENGINE_THREADS");
        });
        if (workers) {
            qputenv("BRANNOWAY_ENGINE_THREADS", QByteArray::number(workers));
        }
        // A file big enough to be compressed in chunks, an empty one, a UTF-8 name.
        const QString dir = m_tmp.filePath(QStringLiteral("peers%1").arg(++m_counter));
        // 5 << 20 is 5,242,880 bytes; the second large file is three bytes longer, so its size is
        // not a multiple of a power of two.
        writeFile(dir + "/big.txt", sampleData(5 << 20, 7));
        writeFile(dir + "/big rand.bin", sampleData((5 << 20) + 3, 9, false));
        writeFile(dir + "/rand.bin", sampleData(1 << 20, 8, false));
        writeFile(dir + "/empty.txt", "");
        writeFile(dir + QStringLiteral("/sub/gr\u00fc\u00df \u00e9t\u00e9.txt"), "umlaut");
        const QString zip = newArchive();
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(zip));
        e.setPackingLevel(level);
        e.setEntryPassword(password);
        e.setSubfolderSwitchA(true);
        e.setUseStoredPaths(true);
        e.setSubfolderSwitchB(true);
        // Packing "*.*" relative to this folder keeps the stored paths starting at sub rather than
        // at the temporary folder.
        platform::ChDir(win(dir));
        e.setFileSpecList("*.*");
        const qint16 packed = e.PackFiles(0);
        platform::ChDir(win(m_src));
        QCOMPARE(packed, qint16(0));
        QCOMPARE(r.globalCompletion.last(), 100);
        // The two large files make about 10 MiB; 10 MiB / 256 KiB = 40, plus 5 files × 2 = 10, so
        // at least 50 status callbacks are required.
        QVERIFY(r.statusCount >= 5 * 2 + (10 << 20) / (256 << 10));

        QStringList pw;
        if (!password.isEmpty()) {
            pw << "-P" << password;
        }
        // unzip gets -P only when a password is set, so unencrypted rows run without one.
        const Run t = run("unzip", QStringList{"-t"} + pw + QStringList{zip});
        QVERIFY2(t.code == 0, t.out.constData());
        if (havePeer("7zz")) {
            const Run s = run("7zz", {"t", "-p" + password, zip});
            QVERIFY2(s.code == 0, s.out.constData());
        }
        if (havePeer("python3")) {
            // testzip returns None when every entry reads back correctly; the script exits 1
            // otherwise and prints the names, so the UTF-8 name can be checked in its output.
            const Run p = run("python3", {"-c",
                                          "import sys,zipfile\n"
                                          "z=zipfile.ZipFile(sys.argv[1])\n"
                                          "z.setpassword(sys.argv[2].encode())\n"
                                          "r=z.testzip()\n"
                                          "names=[i.filename for i in z.infolist()]\n"
                                          "print(names)\n"
                                          "sys.exit(0 if r is None else 1)\n",
                                          zip, password});
            QVERIFY2(p.code == 0, p.out.constData());
            QVERIFY2(p.out.contains("sub/gr\xc3\xbc\xc3\x9f \xc3\xa9t\xc3\xa9.txt"),
                     p.out.constData());
        }
        // And back through the engine.
        const QString out = m_tmp.filePath(QStringLiteral("peers-out%1").arg(m_counter));
        e.setTargetFolder(win(out));
        e.setFileSpecList("*.*");
        QCOMPARE(e.UnpackFiles(0), qint16(0));
        // Extraction through the engine must give the same tree, including empty.txt and the UTF-8
        // named file below sub, and the large files byte for byte.
        QCOMPARE(treeOf(out), treeOf(dir));
        QCOMPARE(sha(out + "/big.txt"), sha(dir + "/big.txt"));
        QCOMPARE(sha(out + "/rand.bin"), sha(dir + "/rand.bin"));
        QCOMPARE(sha(out + "/big rand.bin"), sha(dir + "/big rand.bin"));
        // VerifyArchive must accept the archive too, with the password still set on the engine.
        QCOMPARE(e.VerifyArchive(), qint16(0));
    }

    void sizeComparedWithZip() {
        REQUIRE_PEER("zip");
        // Real text (the Qt headers at hand) and one file large enough to go in chunks.
        const QString dir = m_tmp.filePath("sizecmp");
        QDir().mkpath(dir);
        const QString qtCore = QStringLiteral("/usr/include/x86_64-linux-gnu/qt6/QtCore");
        QByteArray all;
        for (const QFileInfo &fi : QDir(qtCore).entryInfoList({"q*.h"}, QDir::Files)) {
            const QByteArray data = readFile(fi.absoluteFilePath());
            all += data;
            writeFile(dir + "/" + fi.fileName(), data);
        }
        // Unless at least 1 MiB of headers was read, there is no real text to compare with, and
        // the test is skipped.
        if (all.size() < (1 << 20)) {
            QSKIP("Qt headers not found");
        }
        // Doubling reaches at least 6 MiB: e.g. 1.5 MiB becomes 3 MiB, then 6 MiB.
        while (all.size() < (6 << 20)) {
            all += all;
        }
        writeFile(dir + "/big.txt", all);
        const QString ours = newArchive();
        ZipEngine e;
        e.setArchivePath(win(ours));
        e.setFileSpecList(win(dir) + "\\*.*");
        QCOMPARE(e.PackFiles(0), qint16(0));
        const QString theirs = m_zips + "/theirs.zip";
        // zip packs the same folder at level 6, with -j dropping paths so both archives hold flat
        // names.
        QCOMPARE(run("zip", {"-q", "-6", "-j", theirs, "-r", dir}).code, 0);
        const double ratio = double(QFileInfo(ours).size()) / double(QFileInfo(theirs).size());
        // The engine's archive may be at most 1% larger than zip's.
        QVERIFY2(ratio <= 1.01, qPrintable(QString::number(ratio)));
    }
};

QTEST_GUILESS_MAIN(TestEnginePack)
#include "tst_engine_pack.moc"
