// Listing, testing and extracting: safety against hostile names, passwords, damaged input,
// abort, and archives written by the peers.

#include "support/EngineTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace enginetest;

// Runs the engine's read-side operations (list, verify, unpack) and its delete, comment and
// date-stamp operations against three kinds of archive: the engine's own archives built from
// m_data, fixtures made by a Python script, and archives written by the peer tools. Each archive
// and output folder gets its own unique path under m_tmp, so cases never see one another's files.
class TestEngineRead : public QObject {
    Q_OBJECT

private:
    // Holds every archive, fixture and output folder of the run, so nothing is written outside it
    // except through the mount case.
    QTemporaryDir m_tmp;
    // Filled once by make_fixtures.py in initTestCase; zipSlip reads its hostile archives from
    // here.
    QString m_fixtures;
    // Source tree of three files (a.txt, docs/b.txt, docs/old/c.bin) that ourArchive packs and the
    // peers zip; extracted files are checked against it by hash. Tests that add files below it
    // remove them again, because later cases expect exactly these three.
    QString m_data;
    // Shared by fresh, ourArchive and the other path builders, and incremented before use, so no
    // two paths in one run collide even across stems.
    int m_counter = 0;

    // Makes and returns a new empty folder named stem plus the next counter value; for example,
    // with the counter at 4, fresh("pw") creates and returns <tmp>/pw5.
    QString fresh(const QString &stem) {
        const QString p = m_tmp.filePath(QStringLiteral("%1%2").arg(stem).arg(++m_counter));
        QDir().mkpath(p);
        return p;
    }

    /// An archive of m_data written by the engine.
    QString ourArchive(const QString &password = {}) {
        // The counter used here is the same one fresh uses, so an archive name never clashes with
        // an output folder.
        const QString zip = m_tmp.filePath(QStringLiteral("ours%1.zip").arg(++m_counter));
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setEntryPassword(password);
        e.setSubfolderSwitchA(true);
        e.setUseStoredPaths(true);
        // Packing "*.*" from inside m_data with stored paths and the subfolder switch gives
        // relative entry names such as docs\b.txt; deleteCommentStamp relies on this and counts
        // three entries.
        platform::ChDir(win(m_data));
        e.setFileSpecList("*.*");
        // On failure the caller gets an empty string, which each caller checks with isEmpty before
        // going on.
        if (e.PackFiles(0) != 0) {
            return {};
        }
        return zip;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        // The fixtures are built by a Python script, so every case in this class depends on
        // python3.
        REQUIRE_PEER("python3");
        m_fixtures = m_tmp.filePath("fixtures");
        const QString script =
            qEnvironmentVariable("BRANNOWAY_FIXTURES") + "/zip_engine/make_fixtures.py";
        // The script writes its archives into m_fixtures; its output is shown if it fails.
        const Run r = run("python3", {script, m_fixtures});
        QVERIFY2(r.code == 0, r.out.constData());
        m_data = m_tmp.filePath("data");
        writeFile(m_data + "/a.txt", sampleData(1000, 1));
        // b.txt is 600000 bytes, large enough that verifyCodes can flip a byte 5000 bytes into its
        // data and still be inside that data.
        writeFile(m_data + "/docs/b.txt", sampleData(600000, 2));
        // The false argument makes c.bin noise rather than text, so the tree holds data that
        // compresses poorly as well as data that compresses well.
        writeFile(m_data + "/docs/old/c.bin", sampleData(3000, 3, false));
        platform::ChDrive(win(m_data));
    }

    // Each expected skip is "name|reason" as the Recorder logs it; reason 7 is what every refused
    // hostile name gets here, and "written" lists what may appear under the target folder.
    void zipSlip_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("dot dot") << "zipslip-dotdot.zip" << QStringList{"..\\x|7", "a\\..\\..\\y|7"}
                                 << QStringList{"ok.txt"};
        QTest::newRow("absolute") << "zipslip-absolute.zip" << QStringList{"\\x|7"}
                                  << QStringList{"ok.txt"};
        QTest::newRow("drive letter")
            << "zipslip-drive.zip" << QStringList{"C:\\x|7", "C:\\y|7"} << QStringList{"ok.txt"};
        QTest::newRow("device names")
            << "zipslip-device.zip" << QStringList{"CON|7", "sub\\NUL.txt|7", "a<b|7"}
            << QStringList{"ok.txt"};
        // Links are never created: "link" is a plain file holding the target's name, and the
        // next entry, which would go into it, is refused (the first of the two names stays).
        QTest::newRow("link entry")
            << "zipslip-link.zip" << QStringList{"link\\escaped|7"} << QStringList{"link"};
    }

    void zipSlip() {
        QFETCH(QString, fixture);
        QFETCH(QStringList, skipped);
        QFETCH(QStringList, written);
        const QString outer = fresh("slip");
        const QString target = outer + "/target";
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(m_fixtures + "/" + fixture));
        e.setTargetFolder(win(target));
        e.setUseStoredPaths(true);
        e.setFileSpecList("*.*");
        const qint16 rc = e.UnpackFiles(0);
        // Some entries must be refused, so a plain success code would also be a failure here.
        QVERIFY2(rc == ZipEngine::SomeSkipped || rc == ZipEngine::CannotAccess,
                 qPrintable(QString::number(rc)));
        QCOMPARE(r.skipped, skipped);
        QCOMPARE(treeOf(target), written);
        // The outer folder may hold only the target folder and the allowed files inside it, which
        // shows that nothing landed beside the target.
        QCOMPARE(
            treeOf(outer), QStringList{"target/"} + [&] {
                QStringList l;
                for (const QString &w : written) {
                    l << "target/" + w;
                }
                return l;
            }());
        // "/x" may already exist for other reasons, so only a file there holding "evil" counts as
        // an escape.
        QVERIFY(!QFile::exists("/x") || readFile("/x") != "evil");
        QVERIFY(!QFile::exists("/tmp/escaped"));
    }

    // Code 10 is what UnpackFiles returns when the list matches no entry; with paths off, the
    // files land flat in the target folder.
    void extractSelections_data() {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<bool>("paths");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<int>("code");
        QTest::newRow("all, paths")
            << "*.*" << true
            << QStringList{"a.txt", "docs/", "docs/b.txt", "docs/old/", "docs/old/c.bin"} << 0;
        QTest::newRow("all, flat") << "*.*" << false << QStringList{"a.txt", "b.txt", "c.bin"} << 0;
        QTest::newRow("empty list means all")
            << "" << false << QStringList{"a.txt", "b.txt", "c.bin"} << 0;
        QTest::newRow("one name, other case")
            << "DOCS\\B.TXT" << true << QStringList{"docs/", "docs/b.txt"} << 0;
        QTest::newRow("pattern spans folders") << "*.bin" << false << QStringList{"c.bin"} << 0;
        // A line ending in a backslash names a folder, and it selects that folder with everything
        // below it; the trailing "\r" ends the line.
        QTest::newRow("folder line")
            << "docs\\old\\\r" << true << QStringList{"docs/", "docs/old/", "docs/old/c.bin"} << 0;
        QTest::newRow("no match") << "nothing.here" << true << QStringList{} << 10;
    }

    void extractSelections() {
        QFETCH(QString, spec);
        QFETCH(bool, paths);
        QFETCH(QStringList, tree);
        QFETCH(int, code);
        const QString zip = ourArchive();
        QVERIFY(!zip.isEmpty());
        const QString target = fresh("sel");
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setTargetFolder(win(target));
        e.setUseStoredPaths(paths);
        e.setFileSpecList(spec);
        QCOMPARE(int(e.UnpackFiles(0)), code);
        QCOMPARE(treeOf(target), tree);
    }

    // cmds holds the handler's answers to successive password queries, as these rows use them: 2
    // gives the typed password, 0 skips that entry, 1 skips all. Code 40 is the result when
    // entries were skipped for their password.
    void passwords_data() {
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("enginePassword");
        QTest::addColumn<QList<int>>("cmds");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("queries");
        QTest::addColumn<int>("extracted");
        const QList<int> none;
        QTest::newRow("right password set") << "ours"
                                            << "pw1" << none << QStringList{} << 0 << 0 << 3;
        QTest::newRow("asked, right") << "ours"
                                      << "" << QList<int>{2} << QStringList{"pw1"} << 0 << 1 << 3;
        // The preset "bad" fails, the first answer "worse" fails, and the second answer "pw1"
        // succeeds, so there are 2 queries and all 3 files come out.
        QTest::newRow("wrong then right")
            << "ours"
            << "bad" << QList<int>{2, 2} << QStringList{"worse", "pw1"} << 0 << 2 << 3;
        QTest::newRow("skip each")
            << "ours"
            << "" << QList<int>{0, 0, 0} << QStringList{"", "", ""} << 40 << 3 << 0;
        QTest::newRow("skip all") << "ours"
                                  << "" << QList<int>{1} << QStringList{""} << 40 << 1 << 0;
        // When no answers are queued, each of the 3 encrypted files brings its own query and all
        // of them are skipped.
        QTest::newRow("no handler answer") << "ours"
                                           << "" << none << QStringList{} << 40 << 3 << 0;
        QTest::newRow("Info-ZIP -e") << "zip"
                                     << "pw1" << none << QStringList{} << 0 << 0 << 3;
        QTest::newRow("7-Zip AES-256") << "7zz"
                                       << "" << QList<int>{2} << QStringList{"pw1"} << 0 << 1 << 3;
        QTest::newRow("7-Zip AES-256, wrong then skip all")
            << "7zz"
            << "nope" << QList<int>{2, 1} << QStringList{"bad", ""} << 40 << 2 << 0;
    }

    void passwords() {
        QFETCH(QString, maker);
        QFETCH(QString, enginePassword);
        QFETCH(QList<int>, cmds);
        QFETCH(QStringList, typed);
        QFETCH(int, code);
        QFETCH(int, queries);
        QFETCH(int, extracted);
        QString zip;
        if (maker == "ours") {
            zip = ourArchive("pw1");
        } else {
            REQUIRE_PEER(maker);
            zip = m_tmp.filePath(QStringLiteral("peer%1.zip").arg(++m_counter));
            // The peers run inside m_data and zip ".", so they store the same three files as
            // ourArchive.
            const Run r =
                maker == "zip"
                    ? run("zip", {"-q", "-r", "-P", "pw1", zip, "."}, m_data)
                    : run("7zz", {"a", "-tzip", "-ppw1", "-mem=AES256", zip, "."}, m_data);
            QVERIFY2(r.code == 0, r.out.constData());
        }
        QVERIFY(!zip.isEmpty());
        const QString target = fresh("pw");
        ZipEngine e;
        Recorder r;
        r.attach(e);
        for (int i = 0; i < cmds.size(); ++i) {
            // typed.value(i) yields an empty string past the end of the list, so there may be
            // fewer typed entries than commands.
            r.answers.append({cmds[i], typed.value(i)});
        }
        e.setArchivePath(win(zip));
        e.setTargetFolder(win(target));
        e.setEntryPassword(enginePassword);
        e.setFileSpecList("*.*");
        const int rc = e.UnpackFiles(0);
        QVERIFY2(rc == code, qPrintable(r.skipped.join(' ') + " code " + QString::number(rc)));
        QCOMPARE(r.pwdQueries, queries);
        int files = 0;
        for (const QString &f : treeOf(target)) {
            // treeOf marks folders with a trailing "/"; only files are counted.
            files += f.endsWith('/') ? 0 : 1;
        }
        QCOMPARE(files, extracted);
        if (extracted) {
            // Stored paths are not turned on here, so b.txt is extracted flat into the target
            // folder.
            QCOMPARE(sha(target + "/b.txt"), sha(m_data + "/docs/b.txt"));
        }
        if (code == 40) {
            QVERIFY(!r.skipped.isEmpty());
            // The first skip must carry reason 5, the password reason.
            QVERIFY(r.skipped.first().endsWith("|5"));
        }
    }

    // VerifyArchive returns 0 on a good archive and then reports completion at 100.
    void verifyCodes() {
        const QString good = ourArchive();
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(good));
        QCOMPARE(e.VerifyArchive(), qint16(0));
        QCOMPARE(r.globalCompletion.last(), 100);

        // Flip a byte inside b.txt's data: 200 and a skip with reason 2 or 6.
        QByteArray bytes = readFile(good);
        // The first match of the name is taken, then the 10 bytes of the name and 5000 more, which
        // puts the flipped byte inside b.txt's stored data.
        const int at = bytes.indexOf("docs/b.txt") + 10 + 5000;
        bytes[at] = char(bytes[at] ^ 0x55);
        const QString bad = m_tmp.filePath("flipped.zip");
        writeFile(bad, bytes);
        r.skipped.clear();
        e.setArchivePath(win(bad));
        QCOMPARE(e.VerifyArchive(), qint16(ZipEngine::TestFailed));
        // Only the damaged entry is reported; the other two still pass the test.
        QCOMPARE(r.skipped.size(), 1);
        QVERIFY(r.skipped.first().startsWith("docs\\b.txt|"));

        // Nothing to test: an archive of folders only.
        const QString folders = m_tmp.filePath("folders.zip");
        // The archive holds only the folder entries d1/ and d2/, so there is no file data to test
        // and no file date to stamp.
        QCOMPARE(run("python3", {"-c",
                                 "import zipfile,sys\n"
                                 "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                                 "z.writestr('d1/','')\nz.writestr('d2/','')\nz.close()\n",
                                 folders})
                     .code,
                 0);
        e.setArchivePath(win(folders));
        QCOMPARE(e.VerifyArchive(), qint16(ZipEngine::NothingTested));
        QCOMPARE(e.StampArchiveDate(), qint16(ZipEngine::NoDateToStamp));
    }

    void damagedInput_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("code");
        // A null array means the file is never written, which gives code 100, while the empty but
        // non-null row writes a zero-byte file and gives 110.
        QTest::newRow("missing") << QByteArray() << 100;
        QTest::newRow("not a zip") << QByteArray("This is a text file, not an archive.\n") << 110;
        QTest::newRow("empty file") << QByteArray("") << 110;
        QTest::newRow("end record only, lying sizes")
            << QByteArray::fromHex("504b0506000000000500050030000000ffff000000") + "\0" << 110;
    }

    void damagedInput() {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        const QString path = m_tmp.filePath(QStringLiteral("damaged%1.zip").arg(++m_counter));
        // isNull, not isEmpty, keeps the "missing" row apart from the "empty file" row.
        if (!content.isNull()) {
            writeFile(path, content);
        }
        ZipEngine e;
        e.setArchivePath(win(path));
        e.setTargetFolder(win(fresh("dmg")));
        QCOMPARE(int(e.EnumerateEntries()), code);
        QCOMPARE(int(e.VerifyArchive()), code);
        QCOMPARE(int(e.UnpackFiles(0)), code);
        // After each call has failed, the engine must not report any entries left over.
        QCOMPARE(e.EntryCount(), 0);
    }

    void truncated() {
        const QString good = ourArchive();
        const QByteArray bytes = readFile(good);
        // The cuts fall inside the first local header (10 and 100), in the middle, near the end
        // records, and one byte short of the whole file.
        for (int cut :
             {10, 100, int(bytes.size()) / 2, int(bytes.size()) - 30, int(bytes.size()) - 1}) {
            const QString path = m_tmp.filePath(QStringLiteral("cut%1.zip").arg(cut));
            writeFile(path, bytes.left(cut));
            ZipEngine e;
            e.setArchivePath(win(path));
            e.setTargetFolder(win(fresh("cut")));
            const qint16 list = e.EnumerateEntries();
            const qint16 test = e.VerifyArchive();
            const qint16 unpack = e.UnpackFiles(0);
            // Listing may still succeed when the cut leaves the central directory readable, but
            // then testing and unpacking must report damage (200 or 160) instead of succeeding.
            QVERIFY2(list == 110 || list == 0, qPrintable(QString::number(list)));
            QVERIFY2(test == 110 || test == 200, qPrintable(QString::number(test)));
            QVERIFY2(unpack == 110 || unpack == 160, qPrintable(QString::number(unpack)));
        }
    }

    void abortMidWriteKeepsOriginal() {
        const QString zip = ourArchive();
        const QByteArray before = sha(zip);
        // A 3 MiB input gives enough status callbacks for the abort to fall in the middle of
        // writing.
        writeFile(m_data + "/more/big.txt", sampleData(3 << 20, 9));
        ZipEngine e;
        Recorder r;
        r.attach(e);
        int seen = 0;
        r.onStatus = [&] {
            // The abort is raised from inside the third status callback, while PackFiles is still
            // running.
            if (++seen == 3) {
                e.setAbort(true);
            }
        };
        e.setArchivePath(win(zip));
        e.setUseStoredPaths(true);
        e.setFileSpecList(win(m_data) + "\\more\\big.txt");
        QCOMPARE(e.PackFiles(0), qint16(ZipEngine::Aborted));
        // The archive must be byte for byte what it was before the call, and no hidden .tmp
        // scratch file may be left beside it.
        QCOMPARE(sha(zip), before);
        QCOMPARE(
            QDir(QFileInfo(zip).absolutePath()).entryList({"*.tmp"}, QDir::Hidden | QDir::Files),
            QStringList{});
        // Removed so that later cases see m_data with only its three original files.
        QDir(m_data + "/more").removeRecursively();
        // The next method runs normally again (Abort is cleared).
        QCOMPARE(e.VerifyArchive(), qint16(0));
    }

    void fullScratchDiskKeepsOriginal() {
        const QString mount = m_tmp.filePath("small");
        QDir().mkpath(mount);
        // A 2 MiB tmpfs cannot hold the scratch copy of a 3 MiB noise file, since the noise barely
        // compresses.
        if (run("mount", {"-t", "tmpfs", "-o", "size=2m", "tmpfs", mount}).code != 0) {
            QSKIP("cannot mount a small tmpfs here (needs root)");
        }
        const QString zip = ourArchive();
        const QByteArray before = sha(zip);
        writeFile(m_data + "/more/rand.bin", sampleData(3 << 20, 11, false));
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setUseScratchFile(true);
        e.setScratchFolder(win(mount));
        e.setFileSpecList(win(m_data) + "\\more\\rand.bin");
        const qint16 rc = e.PackFiles(0);
        // Unmounted and cleaned up before the checks, so a failed check does not leave the mount
        // or the extra file behind.
        run("umount", {mount});
        QDir(m_data + "/more").removeRecursively();
        QCOMPARE(rc, qint16(ZipEngine::DiskFull));
        QCOMPARE(sha(zip), before);
    }

    // One engine object runs the whole sequence, so each step works on the archive the step before
    // left.
    void deleteCommentStamp() {
        const QString zip = ourArchive();
        ZipEngine e;
        e.setArchivePath(win(zip));
        QCOMPARE(e.EntryCount(), 3);
        // A spec line ends with "\r"; this removes only c.bin, which leaves two entries.
        e.setFileSpecList("docs\\old\\c.bin\r");
        QCOMPARE(e.DeleteEntries(), qint16(0));
        QCOMPARE(entryNames(zip), (QStringList{"a.txt", "docs\\b.txt"}));
        QCOMPARE(e.EntryCount(), 2);
        e.setFileSpecList("nothing");
        // A list that matches no entry returns NothingToDo and leaves the archive unchanged.
        QCOMPARE(e.DeleteEntries(), qint16(ZipEngine::NothingToDo));

        // The comment round-trips CR LF and a non-ASCII character unchanged.
        QCOMPARE(e.setArchiveComment(QStringLiteral("Hello\r\nworld \u00e9")), qint16(0));
        QCOMPARE(e.ArchiveComment(), QStringLiteral("Hello\r\nworld \u00e9"));
        REQUIRE_PEER("unzip");
        QVERIFY(run("unzip", {"-t", zip}).code == 0);

        // After the delete, only a.txt and b.txt remain, so the stamped file time must be the
        // newer of those two within 2 seconds, the resolution of ZIP's DOS times.
        QCOMPARE(e.StampArchiveDate(), qint16(0));
        qint64 newest = 0;
        for (const QString &f : {QString("/a.txt"), QString("/docs/b.txt")}) {
            newest = qMax(newest, QFileInfo(m_data + f).lastModified().toSecsSinceEpoch());
        }
        QVERIFY(qAbs(QFileInfo(zip).lastModified().toSecsSinceEpoch() - newest) <= 2);

        // Deleting every entry keeps the archive comment and leaves an empty archive that still
        // lists without error.
        e.setFileSpecList("*.*");
        QCOMPARE(e.DeleteEntries(), qint16(0));
        QCOMPARE(e.EntryCount(), 0);
        QCOMPARE(e.ArchiveComment(), QStringLiteral("Hello\r\nworld \u00e9"));
        QCOMPARE(e.EnumerateEntries(), qint16(0));
    }

    /// An archive (Python's zipfile) of the named entries, each holding its own name; names
    /// ending in "/" are folder entries.
    QString namedEntries(const QStringList &names) {
        // Names reach the script through stdin joined by "\n", and each file entry holds its own
        // name in UTF-8, so an extracted file can be checked against its path.
        const QString zip = m_tmp.filePath(QStringLiteral("named%1.zip").arg(++m_counter));
        const Run r = run("python3",
                          {"-c",
                           "import sys, zipfile\n"
                           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                           "    for n in sys.stdin.read().split('\\n'):\n"
                           "        z.writestr(n, b'' if n.endswith('/') else n.encode())\n",
                           zip},
                          {}, names.join('\n').toUtf8());
        // An empty path means the script failed; callers check isEmpty.
        return r.code == 0 ? zip : QString();
    }

    /// The entries of the delete cases: accents, a character outside the basic plane, regular
    /// expression characters, a folder entry, a name that is also the start of others.
    static QStringList deleteSample() {
        // Every name uses "/" here; the expected lists use "\" because entryNames reports names
        // that way.
        return {"a.txt",
                "docs/",
                "docs/a+b(1).txt",
                "docs/notes",
                "docs/notes.txt",
                "docs/\u00c9t\u00e9/x.bin",
                "docs/\u00c9t\u00e9/y.bin",
                "other/docs/z.txt",
                "R\u00e9sum\u00e9.TXT",
                "\U00010428.txt"};
    }

    void deleteSelections_data() {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("code");
        const QStringList all = deleteSample();
        // Builds the expected survivors: all sample names minus those given, with "/" turned into
        // "\" and sorted, as entryNames returns them.
        const auto without = [&](const QStringList &gone) {
            QStringList out;
            for (const QString &n : all) {
                if (!gone.contains(n)) {
                    out.append(QString(n).replace('/', '\\'));
                }
            }
            out.sort();
            return out;
        };
        // Lines may be split by "\r" or "\r\n", surrounding blanks are ignored, and empty lines
        // name nothing.
        QTest::newRow("names in other case, blanks and empty lines")
            << "  A.TXT \r\n\r\nr\u00c9SUM\u00c9.txt\r"
            << without({"a.txt", "R\u00e9sum\u00e9.TXT"}) << 0;
        QTest::newRow("folder line in other case")
            << "DOCS\\\u00c9T\u00c9\\"
            << without({"docs/\u00c9t\u00e9/x.bin", "docs/\u00c9t\u00e9/y.bin"}) << 0;
        QTest::newRow("folder line: its entry and all below, not a folder of that name deeper")
            << "docs\\"
            << without({"docs/", "docs/a+b(1).txt", "docs/notes", "docs/notes.txt",
                        "docs/\u00c9t\u00e9/x.bin", "docs/\u00c9t\u00e9/y.bin"})
            << 0;
        // Without the trailing backslash, "docs" is a plain name, no entry has it, and the result
        // is code 10 with nothing removed.
        QTest::newRow("folder without its backslash names no entry") << "docs" << without({}) << 10;
        QTest::newRow("name.* also the bare name")
            << "docs\\notes.*" << without({"docs/notes", "docs/notes.txt"}) << 0;
        QTest::newRow("regex characters are plain characters")
            << "docs\\a+b(1).txt\rdocs\\a+b(1)?txt" << without({"docs/a+b(1).txt"}) << 0;
        QTest::newRow("pattern spans folders")
            << "*.BIN" << without({"docs/\u00c9t\u00e9/x.bin", "docs/\u00c9t\u00e9/y.bin"}) << 0;
        QTest::newRow("character outside the basic plane in other case")
            << "\U00010400.TXT" << without({"\U00010428.txt"}) << 0;
        // "?" is one character, also one outside the basic plane.
        QTest::newRow("names, a folder and a pattern in one list")
            << "missing.txt\rother\\\r?.txt\rdocs\\NOTES"
            << without({"a.txt", "\U00010428.txt", "other/docs/z.txt", "docs/notes"}) << 0;
        // Neither a tail ("ocs\notes") nor a head ("docs\note") of a name matches it.
        QTest::newRow("a name is whole, not a part")
            << "ocs\\notes\rdocs\\note" << without({}) << 10;
        QTest::newRow("every entry") << "*" << QStringList{} << 0;
    }

    // DeleteEntries removes exactly the entries its list names and copies the others whole.
    void deleteSelections() {
        QFETCH(QString, spec);
        QFETCH(QStringList, left);
        QFETCH(int, code);
        const QStringList all = deleteSample();
        const QString zip = namedEntries(all);
        QVERIFY(!zip.isEmpty());
        const QByteArray before = sha(zip);
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setFileSpecList(spec);
        QCOMPARE(int(e.DeleteEntries()), code);
        QCOMPARE(entryNames(zip), left);
        // On any non-zero code, the archive must stay byte for byte what it was.
        if (code != 0) {
            QCOMPARE(sha(zip), before);
            return;
        }
        const QString target = fresh("deleted");
        e.setTargetFolder(win(target));
        e.setUseStoredPaths(true);
        e.setFileSpecList("*.*");
        // With nothing left, unpacking reports code 10, the same as when no entry matches.
        QCOMPARE(int(e.UnpackFiles(0)), left.isEmpty() ? 10 : 0);
        for (const QString &n : left) {
            if (!n.endsWith('\\')) {
                // Each survivor must still hold its own name, which proves its data was copied
                // whole.
                QCOMPARE(readFile(target + '/' + QString(n).replace('\\', '/')),
                         QString(n).replace('\\', '/').toUtf8());
            }
        }
    }

    // A long list (the window names every selected row) against many entries: names in other
    // case, names not in the archive, and the entries left exactly those not named.
    void deleteManyNamedEntries() {
        QStringList names;
        for (int i = 0; i < 3000; ++i) {
            // 3000 names over 30 folders, numbered with four digits, for example f1/n0001.txt.
            names.append(QStringLiteral("f%1/n%2.txt").arg(i % 30).arg(i, 4, 10, QChar('0')));
        }
        const QString zip = namedEntries(names);
        QVERIFY(!zip.isEmpty());
        QString spec;
        QStringList left;
        for (int i = 0; i < 3000; ++i) {
            const QString w = QString(names[i]).replace('/', '\\');
            // Every third entry is kept; the rest are named, odd ones in upper case (i=1 gives
            // F1\N0001.TXT), and each i also adds a name that is not in the archive.
            if (i % 3 == 0) {
                left.append(w);
            } else {
                spec += (i % 2 ? w.toUpper() : w) + '\r';
            }
            spec += QStringLiteral("gone\\n%1.txt\r").arg(i);
        }
        left.sort();
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setFileSpecList(spec);
        QCOMPARE(e.DeleteEntries(), qint16(0));
        QCOMPARE(entryNames(zip), left);
        REQUIRE_PEER("unzip");
        QCOMPARE(run("unzip", {"-tq", zip}).code, 0);
    }

    void commentOverTheLimitAndReadOnlyArchive() {
        const QString zip = ourArchive();
        ZipEngine e;
        e.setArchivePath(win(zip));
        // 21845 euro signs take 3 bytes each in UTF-8, which is 65535 bytes, the largest comment
        // the 16-bit length field can hold.
        const QString euros(21845, QChar(0x20ac)); // 65,535 bytes in UTF-8
        QCOMPARE(e.setArchiveComment(euros + QChar(0x20ac)), qint16(0));
        // One more euro sign would need 65538 bytes, so the comment is cut at the last whole
        // character.
        QCOMPARE(e.ArchiveComment(), euros); // cut before the character that does not fit
        QCOMPARE(e.setArchiveComment(QString(70000, 'a')), qint16(0));
        // 70000 ASCII characters are cut to exactly 0xffff.
        QCOMPARE(e.ArchiveComment(), QString(0xffff, 'a'));

        // With the archive made read-only, setting a comment must fail with CannotAccess and leave
        // the file untouched.
        QVERIFY(QFile::setPermissions(zip, QFile::ReadOwner | QFile::ReadGroup));
        const QByteArray before = sha(zip);
        QCOMPARE(e.setArchiveComment("not stored"), qint16(ZipEngine::CannotAccess));
        QCOMPARE(sha(zip), before);
        // Owner write access is given back to the archive afterwards.
        QVERIFY(QFile::setPermissions(zip, QFile::ReadOwner | QFile::WriteOwner));
    }

    void peersListedAndExtracted_data() {
        QTest::addColumn<QString>("maker");
        QTest::newRow("Info-ZIP zip") << "zip";
        QTest::newRow("Info-ZIP zip with comment") << "zip-z";
        QTest::newRow("7-Zip") << "7zz";
        QTest::newRow("Python zipfile ZIP64") << "python";
    }

    void peersListedAndExtracted() {
        QFETCH(QString, maker);
        const QString zip = m_tmp.filePath(QStringLiteral("interop%1.zip").arg(++m_counter));
        Run r;
        if (maker == "zip") {
            REQUIRE_PEER("zip");
            r = run("zip", {"-q", "-r", zip, "."}, m_data);
        } else if (maker == "zip-z") {
            REQUIRE_PEER("zip");
            // zip -z reads the comment from stdin, and a line holding only "." ends it.
            r = run("zip", {"-q", "-r", "-z", zip, "."}, m_data, "peer comment\n.\n");
        } else if (maker == "7zz") {
            REQUIRE_PEER("7zz");
            r = run("7zz", {"a", "-tzip", zip, "."}, m_data);
        } else {
            // Every file is written with force_zip64, so each entry carries ZIP64 records; the
            // [2:] removes the leading "./" from each path.
            r = run("python3", {"-c",
                                "import zipfile,sys,os\n"
                                "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                                "os.chdir(sys.argv[2])\n"
                                "for root,dirs,files in os.walk('.'):\n"
                                "  for f in files:\n"
                                "    p=os.path.join(root,f)[2:]\n"
                                "    with open(p,'rb') as s, z.open(p,'w',force_zip64=True) as d:\n"
                                "      d.write(s.read())\n"
                                "z.close()\n",
                                zip, m_data});
        }
        QVERIFY2(r.code == 0, r.out.constData());
        ZipEngine e;
        Recorder rec;
        rec.attach(e);
        e.setArchivePath(win(zip));
        QCOMPARE(e.EnumerateEntries(), qint16(0));
        QVERIFY(rec.listed.contains("docs\\b.txt"));
        for (const auto &l : rec.listings) {
            // Each listing the Recorder captured must hold 13 items, for every peer's archive.
            QCOMPARE(l.size(), 13);
        }
        if (maker == "zip-z") {
            QCOMPARE(e.ArchiveComment(), QStringLiteral("peer comment"));
        }
        QCOMPARE(e.VerifyArchive(), qint16(0));
        const QString target = fresh("interop");
        e.setTargetFolder(win(target));
        e.setUseStoredPaths(true);
        e.setFileSpecList("*.*");
        QCOMPARE(e.UnpackFiles(0), qint16(0));
        // All three files must come out with the same hashes as their sources.
        for (const QString &f :
             {QString("/a.txt"), QString("/docs/b.txt"), QString("/docs/old/c.bin")}) {
            QCOMPARE(sha(target + f), sha(m_data + f));
        }
    }
};

// Provides main for the test class without creating a GUI application.
QTEST_GUILESS_MAIN(TestEngineRead)
#include "tst_engine_read.moc"
