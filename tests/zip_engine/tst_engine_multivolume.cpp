// Multi-volume mode through the engine: split sets written onto a small removable drive with
// Newdisk before each volume, read with a volume missing (answered through Newdisk or
// cancelled), the refusal of sets in normal mode, cancel and a full medium while writing.

#include "support/EngineTestSupport.h"

#include "platform/WinPath.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace enginetest;

namespace {

/// Name -> SHA-256 of every file directly in a folder (hidden ones included).
QMap<QString, QByteArray> folderState(const QString &dir) {
    QMap<QString, QByteArray> m;
    for (const QString &n : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        m.insert(n, sha(dir + "/" + n));
    }
    return m;
}

} // namespace

class TestEngineMultiVolume : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_src;              // host folder with the files to pack
    QString m_scratch;          // host scratch folder (checked for leftovers)
    QString m_floppy;           // host folder that A: maps onto
    QString m_name = "set.zip"; // the archive on A:
    int m_counter = 0;
    static constexpr qint64 kSmallVolume = 40000;
    const QStringList m_names{"notes.txt", "r1.bin", "r2.bin", "sub\\", "sub\\s.txt"};

    QString fresh(const QString &stem) {
        const QString p = m_tmp.filePath(QStringLiteral("%1%2").arg(stem).arg(++m_counter));
        QDir().mkpath(p);
        return p;
    }

    /// Maps A: onto a fresh, empty folder holding `capacity` bytes (0 = the diskette default).
    void freshFloppy(qint64 capacity) {
        m_floppy = fresh("floppy");
        platform::mapDrive('A', m_floppy, true, capacity);
    }

    void configure(ZipEngine &e, bool multiVolume = true) {
        e.setArchivePath("A:\\" + m_name);
        e.setMultiVolumeMode(multiVolume);
        e.setUseScratchFile(true);
        e.setScratchFolder(win(m_scratch));
        e.setSubfolderSwitchA(true);
        e.setUseStoredPaths(true);
        e.setSubfolderSwitchB(true);
        e.setFileSpecList("*.*"); // relative to m_src, the current folder
    }

    /// Writes m_src as a set onto A: (small volumes); the number of volumes.
    int makeSet() {
        freshFloppy(kSmallVolume);
        ZipEngine e;
        configure(e);
        if (e.PackFiles(0) != 0) {
            return 0;
        }
        return int(peer::filesIn(m_floppy).size());
    }

    /// Host path of volume n (0 = the last) of the set on A:; the suffix follows the case of
    /// the archive's.
    QString volume(int n) const {
        if (n == 0) {
            return m_floppy + "/" + m_name;
        }
        const bool upper = m_name.endsWith(".ZIP");
        return m_floppy + "/" + m_name.chopped(4) + (upper ? ".Z" : ".z") +
               QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_src = m_tmp.filePath("src");
        m_scratch = m_tmp.filePath("scratch");
        QDir().mkpath(m_scratch);
        writeFile(m_src + "/notes.txt", sampleData(200000, 1));
        writeFile(m_src + "/r1.bin", sampleData(90000, 2, false));
        writeFile(m_src + "/r2.bin", sampleData(50000, 3, false));
        writeFile(m_src + "/sub/s.txt", sampleData(3000, 4));
        platform::ChDrive(win(m_src));
        platform::ChDir(win(m_src));
    }

    void cleanup() {
        // No test leaves scratch files behind, whatever its outcome.
        QCOMPARE(peer::filesIn(m_scratch), QStringList{});
    }

    // Writing: Newdisk before every volume (1, 2, ..., 0 for the last), each volume within the
    // medium's capacity, a set that we, 7-Zip and Info-ZIP (joined with zip -s 0) read back.
    void writeSet_data() {
        QTest::addColumn<qint64>("capacity");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("name");
        QTest::newRow("small volumes") << kSmallVolume << QString() << true << "set.zip";
        QTest::newRow("small volumes, encrypted")
            << kSmallVolume << QStringLiteral("pw") << true << "set.zip";
        QTest::newRow("odd volume size") << qint64(12345) << QString() << true << "set.zip";
        QTest::newRow("upper-case name") << kSmallVolume << QString() << true << "SET.ZIP";
        QTest::newRow("one diskette holds it all: a normal archive")
            << qint64(0) << QString() << false << "set.zip";
    }

    void writeSet() {
        QFETCH(qint64, capacity);
        QFETCH(QString, password);
        QFETCH(bool, split);
        QFETCH(QString, name);
        m_name = name;
        struct Restore {
            QString &name;
            ~Restore() { name = "set.zip"; }
        } restore{m_name};
        freshFloppy(capacity);
        ZipEngine e;
        Recorder r;
        r.attach(e);
        configure(e);
        e.setEntryPassword(password);
        QCOMPARE(e.PackFiles(0), qint16(0));
        const QStringList files = peer::filesIn(m_floppy);
        const int n = int(files.size());
        QStringList expectedFiles{name};
        QList<int> expectedDisks;
        for (int i = 1; i < n; ++i) {
            expectedFiles << QFileInfo(volume(i)).fileName();
            expectedDisks << i;
        }
        expectedDisks << 0;
        expectedFiles.sort();
        QCOMPARE(files, expectedFiles);
        QCOMPARE(n > 1, split);
        QCOMPARE(r.disks, expectedDisks);
        QCOMPARE(r.globalCompletion.last(), 100);
        const qint64 limit = capacity ? capacity : platform::FloppyCapacity;
        for (const QString &f : files) {
            QVERIFY2(QFileInfo(m_floppy + "/" + f).size() <= limit, qPrintable(f));
        }

        // Read back in multi-volume mode.
        r.disks.clear();
        QCOMPARE(e.EntryCount(), int(m_names.size()));
        QCOMPARE(e.EnumerateEntries(), qint16(0));
        QCOMPARE(r.listed, m_names);
        QCOMPARE(e.VerifyArchive(), qint16(0));
        const QString out = fresh("out");
        e.setTargetFolder(win(out));
        e.setFileSpecList("*.*");
        QCOMPARE(e.UnpackFiles(0), qint16(0));
        QCOMPARE(treeOf(out), treeOf(m_src));
        QCOMPARE(readFile(out + "/r1.bin"), readFile(m_src + "/r1.bin"));
        QCOMPARE(readFile(out + "/notes.txt"), readFile(m_src + "/notes.txt"));
        QCOMPARE(r.disks, QList<int>{}); // nothing missing: nothing asked

        // The peers.
        if (havePeer("7zz")) {
            const QString out7 = fresh("out7z");
            const Run x = run("7zz", {"x", "-y", "-p" + password, "-o" + out7, volume(0)});
            QVERIFY2(x.code == 0, x.out.constData());
            QCOMPARE(treeOf(out7), treeOf(m_src));
            QCOMPARE(readFile(out7 + "/r2.bin"), readFile(m_src + "/r2.bin"));
        }
        if (havePeer("zip") && havePeer("unzip")) {
            const QString joined = fresh("joined") + "/joined.zip";
            const Run j = run("zip", {"-q", "-s", "0", volume(0), "--out", joined});
            QEXPECT_FAIL("upper-case name",
                         "Info-ZIP looks for lower-case .z01 volumes, the set names them .Z01",
                         Abort);
            QVERIFY2(j.code == 0, j.out.constData());
            QStringList pw;
            if (!password.isEmpty()) {
                pw << "-P" << password;
            }
            const Run t = run("unzip", QStringList{"-t"} + pw + QStringList{joined});
            QVERIFY2(t.code == 0, t.out.constData());
        }
    }

    // Without MultiVolumeMode a set is refused by every method (410) and left as it is;
    // EntryCount still counts it. DeleteEntries and RepairArchive refuse sets in either mode.
    void normalModeRefusesSets_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("multiVolume");
        for (const char *m : {"list", "test", "extract", "pack", "delete", "stamp", "comment",
                              "repair", "repair aggressive"}) {
            QTest::newRow(m) << QString(m) << false;
        }
        QTest::newRow("delete, multi-volume mode") << "delete" << true;
        QTest::newRow("repair, multi-volume mode") << "repair" << true;
    }

    void normalModeRefusesSets() {
        QFETCH(QString, method);
        QFETCH(bool, multiVolume);
        QVERIFY(makeSet() > 1);
        const auto before = folderState(m_floppy);
        ZipEngine e;
        Recorder r;
        r.attach(e);
        configure(e, multiVolume);
        writeFile(m_src + "/late.txt", "a file the set does not hold yet");
        const QString out = fresh("refused");
        e.setTargetFolder(win(out));
        qint16 rc = -1;
        if (method == "list") {
            rc = e.EnumerateEntries();
        } else if (method == "test") {
            rc = e.VerifyArchive();
        } else if (method == "extract") {
            e.setFileSpecList("*.*");
            rc = e.UnpackFiles(0);
        } else if (method == "pack") {
            rc = e.PackFiles(0);
        } else if (method == "delete") {
            e.setFileSpecList("r1.bin");
            rc = e.DeleteEntries();
        } else if (method == "stamp") {
            rc = e.StampArchiveDate();
        } else if (method == "comment") {
            rc = e.setArchiveComment("new comment");
        } else {
            rc = e.RepairArchive(method.endsWith("aggressive"));
        }
        QFile::remove(m_src + "/late.txt");
        QCOMPARE(rc, qint16(ZipEngine::MultiVolumeNotAllowed));
        QCOMPARE(folderState(m_floppy), before);
        QCOMPARE(treeOf(out), QStringList{});
        QCOMPARE(r.listed, QStringList{});
        QCOMPARE(r.disks, QList<int>{});
        QCOMPARE(e.EntryCount(), int(m_names.size()));
    }

    // Reading a set with a volume missing: Newdisk names it; the handler puts it back (then the
    // method works) or sets Abort (190, nothing changed or written). Listing needs only the
    // last volume, which holds the directory.
    void missingVolume_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("missing");
        QTest::addColumn<bool>("insert");
        QTest::addColumn<int>("code");
        QTest::addColumn<QList<int>>("asked"); // the first Newdisk events
        for (const bool insert : {true, false}) {
            const int code = insert ? 0 : 190;
            const char *how = insert ? "inserted" : "cancelled";
            for (const char *m : {"test", "extract", "pack"}) {
                for (const int missing : {1, 2}) {
                    QTest::addRow("%s, volume %d missing, %s", m, missing, how)
                        << QString(m) << missing << insert << code << QList<int>{missing};
                }
            }
        }
        QTest::newRow("list, a volume missing") << "list" << 1 << false << 0 << QList<int>{};
        QTest::newRow("last volume missing") << "test" << 0 << true << 100 << QList<int>{};
    }

    void missingVolume() {
        QFETCH(QString, method);
        QFETCH(int, missing);
        QFETCH(bool, insert);
        QFETCH(int, code);
        QFETCH(QList<int>, asked);
        QVERIFY(makeSet() > 2);
        const QString away = m_tmp.filePath(QStringLiteral("away%1").arg(++m_counter));
        QVERIFY(QFile::rename(volume(missing), away));
        const auto before = folderState(m_floppy);

        ZipEngine e;
        Recorder r;
        r.attach(e);
        configure(e);
        connect(&e, &ZipEngine::Newdisk, [&](int) {
            if (!QFile::exists(away)) {
                return; // writing: every volume is there
            }
            if (insert) {
                QVERIFY(QFile::rename(away, volume(missing)));
            } else {
                e.setAbort(true);
            }
        });
        const QString out = fresh("read");
        e.setTargetFolder(win(out));
        writeFile(m_src + "/late.txt", "added to the set");
        qint16 rc = -1;
        if (method == "list") {
            rc = e.EnumerateEntries();
        } else if (method == "test") {
            rc = e.VerifyArchive();
        } else if (method == "extract") {
            e.setFileSpecList("*.*");
            rc = e.UnpackFiles(0);
        } else {
            rc = e.PackFiles(0);
        }
        QFile::remove(m_src + "/late.txt");
        QCOMPARE(int(rc), code);
        QCOMPARE(r.disks.mid(0, asked.size()), asked);
        if (code != 0) {
            QCOMPARE(folderState(m_floppy), before);
            QCOMPARE(treeOf(out), QStringList{});
            return;
        }
        if (method == "list") {
            QCOMPARE(r.listed, m_names);
        } else if (method == "extract") {
            QCOMPARE(treeOf(out), treeOf(m_src));
            QCOMPARE(readFile(out + "/r2.bin"), readFile(m_src + "/r2.bin"));
        } else if (method == "pack") {
            // Rewritten as a whole: the set now holds the new file and reads back completely.
            QVERIFY(r.disks.contains(0));
            QStringList names = m_names;
            names << "late.txt";
            names.sort();
            ZipEngine check;
            Recorder cr;
            cr.attach(check);
            configure(check);
            QCOMPARE(check.EnumerateEntries(), qint16(0));
            cr.listed.sort();
            QCOMPARE(cr.listed, names);
            QCOMPARE(check.VerifyArchive(), qint16(0));
        }
    }

    // Cancel at a Newdisk prompt while writing: 190; a new set leaves nothing behind, a set
    // being updated stays byte for byte as it was.
    void cancelWhileWriting_data() {
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<bool>("existing");
        for (const bool existing : {false, true}) {
            for (const int disk : {1, 2, 0}) {
                QTest::addRow("%s, at disk %d", existing ? "update" : "new set", disk)
                    << disk << existing;
            }
        }
    }

    void cancelWhileWriting() {
        QFETCH(int, cancelAt);
        QFETCH(bool, existing);
        if (existing) {
            QVERIFY(makeSet() > 2);
        } else {
            freshFloppy(kSmallVolume);
        }
        const auto before = folderState(m_floppy);
        ZipEngine e;
        Recorder r;
        r.attach(e);
        configure(e);
        connect(&e, &ZipEngine::Newdisk, [&](int n) {
            if (n == cancelAt) {
                e.setAbort(true);
            }
        });
        writeFile(m_src + "/late.txt", sampleData(30000, 9, false));
        const qint16 rc = e.PackFiles(0);
        QFile::remove(m_src + "/late.txt");
        QCOMPARE(rc, qint16(ZipEngine::Aborted));
        QVERIFY(r.disks.contains(cancelAt));
        QCOMPARE(folderState(m_floppy), before);
        // Abort is cleared by the next method.
        if (existing) {
            QCOMPARE(e.VerifyArchive(), qint16(0));
        }
    }

    // A medium that fills up before the set is complete: 150 and nothing left on it.
    void fullMedium() {
        const QString mount = fresh("small");
        if (run("mount", {"-t", "tmpfs", "-o", "size=96k", "tmpfs", mount}).code != 0) {
            QSKIP("cannot mount a small tmpfs here (needs root)");
        }
        platform::mapDrive('A', mount, true, kSmallVolume);
        ZipEngine e;
        configure(e);
        const qint16 rc = e.PackFiles(0);
        const QStringList left = peer::filesIn(mount);
        run("umount", {mount});
        QCOMPARE(rc, qint16(ZipEngine::DiskFull));
        QCOMPARE(left, QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestEngineMultiVolume)
#include "tst_engine_multivolume.moc"
