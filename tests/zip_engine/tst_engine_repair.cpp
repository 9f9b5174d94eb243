// RepairArchive through the engine: normal and aggressive repair of damaged archives, the
// result codes, the events, and the rule that the repaired archive replaces the damaged one
// only when it is complete (abort and a full disk leave the damaged file as it was).

#include "support/EngineTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace enginetest;

namespace {

qint64 centralDirectoryOffset(const QByteArray &zip) {
    return zip.indexOf(QByteArray("PK\x01\x02", 4));
}

QStringList hiddenTempFiles(const QString &dir) {
    return QDir(dir).entryList({"*.tmp"}, QDir::Hidden | QDir::Files);
}

} // namespace

class TestEngineRepair : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_data;
    // Every damage in damaged() starts from a copy of these bytes, so initTestCase must fill it
    // before any test runs.
    QByteArray m_good; // an archive of m_data written by the engine
    // Only ever incremented, so each fresh() call yields a new folder name.
    int m_counter = 0;

    QString fresh(const QString &stem) {
        // The counter suffix keeps folders apart across rows: for example "repair1", "scratch2",
        // then "out3" within a single row.
        const QString p = m_tmp.filePath(QStringLiteral("%1%2").arg(stem).arg(++m_counter));
        QDir().mkpath(p);
        return p;
    }

    /// m_good with a damage applied.
    QByteArray damaged(const QString &how) const {
        QByteArray z = m_good;
        // First match of the central directory header signature; the cut and zero damages below
        // start at this offset.
        const qint64 cd = centralDirectoryOffset(z);
        if (how == "intact") {
        } else if (how == "central directory zeroed") {
            // Overwrites everything from the first central directory header to the end with zero
            // bytes, so the file keeps its size but has no readable directory or end records.
            z.replace(cd, z.size() - cd, QByteArray(z.size() - cd, '\0'));
        } else if (how == "end records cut off") {
            // Drops the final 32 bytes (22 + 10), which cuts off the end records while the entries
            // before them stay whole.
            z.truncate(z.size() - 22 - 10);
        } else if (how == "central directory lost") {
            z.truncate(cd);
        } else if (how == "damaged data in big.txt") {
            // Starts 20000 bytes into the entry's data, so the first 20000 bytes of big.txt are
            // untouched; repair() relies on that when it checks the first 10000 bytes of a
            // salvaged copy.
            const qint64 at = peer::entryDataOffset(z, "docs/big.txt") + 20000;
            for (int i = 0; i < 64; ++i) {
                // XOR with a nonzero constant changes every one of the 64 bytes.
                z[at + i] = char(z[at + i] ^ 0x5a);
            }
        } else if (how == "cut inside the last entry") {
            // The last entry written is the last in the directory.
            const qint64 at = peer::entryDataOffset(z, "z-last.txt");
            // Cuts halfway between the start of the last entry's data and the directory: with at =
            // 1000 and cd = 3000 the file ends at 2000.
            z.truncate(at + (cd - at) / 2);
        } else if (how == "not an archive") {
            z = sampleData(50000, 77);
        } else if (how == "random bytes") {
            z = sampleData(50000, 78, false);
        } else if (how == "empty file") {
            z.clear();
        }
        return z;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_data = m_tmp.filePath("data");
        writeFile(m_data + "/a.txt", sampleData(4000, 1));
        writeFile(m_data + "/docs/big.txt", sampleData(400000, 2));
        writeFile(m_data + "/docs/r.bin", sampleData(30000, 3, false));
        writeFile(m_data + "/z-last.txt", sampleData(60000, 4));
        const QString zip = m_tmp.filePath("good.zip");
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setSubfolderSwitchA(true);
        e.setUseStoredPaths(true);
        // The file specs below are relative, so the current drive and folder are set to the data
        // folder first.
        platform::ChDrive(win(m_data));
        platform::ChDir(win(m_data));
        // Specs are separated by '\r'; the "docs" folder spec, with subfolders on, brings in both
        // files under it.
        e.setFileSpecList("a.txt\rdocs\rz-last.txt");
        QCOMPARE(e.PackFiles(0), qint16(0));
        m_good = readFile(zip);
        QCOMPARE(entryNames(zip),
                 (QStringList{"a.txt", "docs\\big.txt", "docs\\r.bin", "z-last.txt"}));
    }

    // Each row: a damage, a mode, the code, the entries afterwards and the entries reported as
    // left out (SkippingFile, reason 6). A repaired archive is complete: it passes our test and
    // unzip -t, and what it holds of an undamaged entry is that entry byte for byte.
    void repair_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("aggressive");
        QTest::addColumn<bool>("scratch");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("dropped");
        const QStringList all{"a.txt", "docs\\big.txt", "docs\\r.bin", "z-last.txt"};
        const QStringList none;
        // Each mode gets the same rows: the four repairable damages must give 0 with all four
        // entries, and the three inputs that are not archives must give 110 with nothing
        // recovered.
        for (const bool aggressive : {false, true}) {
            const char *mode = aggressive ? "aggressive" : "normal";
            for (const char *how : {"intact", "central directory zeroed", "end records cut off",
                                    "central directory lost"}) {
                QTest::addRow("%s, %s", how, mode)
                    << how << aggressive << false << 0 << all << none;
            }
            for (const char *how : {"not an archive", "random bytes", "empty file"}) {
                QTest::addRow("%s, %s", how, mode)
                    << how << aggressive << false << 110 << none << none;
            }
        }
        // The two modes differ here: normal drops the entry whose data is corrupt and reports it,
        // while aggressive keeps what it can of it.
        QTest::newRow("damaged data, normal: entry dropped")
            << "damaged data in big.txt" << false << false << 0
            << QStringList{"a.txt", "docs\\r.bin", "z-last.txt"} << QStringList{"docs\\big.txt"};
        QTest::newRow("damaged data, aggressive: entry salvaged")
            << "damaged data in big.txt" << true << false << 0 << all << none;
        QTest::newRow("cut inside the last entry, normal")
            << "cut inside the last entry" << false << false << 0
            << QStringList{"a.txt", "docs\\big.txt", "docs\\r.bin"} << QStringList{"z-last.txt"};
        QTest::newRow("cut inside the last entry, aggressive")
            << "cut inside the last entry" << true << false << 0 << all << none;
        // The scratch rows repeat damages already covered, to check that building the repaired
        // copy in another folder gives the same result.
        QTest::newRow("central directory lost, built in the scratch folder")
            << "central directory lost" << false << true << 0 << all << none;
        QTest::newRow("damaged data, aggressive, built in the scratch folder")
            << "damaged data in big.txt" << true << true << 0 << all << none;
    }

    void repair() {
        QFETCH(QString, how);
        QFETCH(bool, aggressive);
        QFETCH(bool, scratch);
        QFETCH(int, code);
        QFETCH(QStringList, names);
        QFETCH(QStringList, dropped);
        const QString dir = fresh("repair");
        const QString scratchDir = fresh("scratch");
        const QString zip = dir + "/damaged.zip";
        const QByteArray input = damaged(how);
        writeFile(zip, input);
        ZipEngine e;
        Recorder r;
        r.attach(e);
        e.setArchivePath(win(zip));
        e.setUseScratchFile(scratch);
        e.setScratchFolder(win(scratchDir));
        e.EntryCount(); // cached before the repair: the repaired archive must not look alike
        // The return value is widened to int so it compares against the int column.
        QCOMPARE(int(e.RepairArchive(aggressive)), code);
        // Checked on success and on failure alike: no hidden temp file may be left next to the
        // archive or in the scratch folder.
        QCOMPARE(hiddenTempFiles(dir), QStringList{});
        QCOMPARE(QDir(scratchDir).entryList(QDir::Files | QDir::Hidden), QStringList{});
        QStringList skipped;
        // Expected skip records have the form "name|6", one per dropped entry, in the order of the
        // dropped column.
        for (const QString &d : dropped) {
            skipped << d + "|6";
        }
        QCOMPARE(r.skipped, skipped);
        // A failed repair must leave the input untouched, so the remaining checks only apply to
        // code 0.
        if (code != 0) {
            QCOMPARE(readFile(zip), input); // nothing recovered: the file stays as it was
            return;
        }
        QVERIFY(!r.globalCompletion.isEmpty());
        // The last progress event must report completion.
        QCOMPARE(r.globalCompletion.last(), 100);
        QCOMPARE(entryNames(zip), names);
        // Must match the repaired entry list, which shows that the count read before the repair
        // was not reused.
        QCOMPARE(e.EntryCount(), int(names.size()));
        QCOMPARE(e.VerifyArchive(), qint16(0));
        // The external check runs only when the unzip tool is present.
        if (havePeer("unzip")) {
            const Run t = run("unzip", {"-t", zip});
            QVERIFY2(t.code == 0, t.out.constData());
        }
        const QString out = fresh("out");
        e.setTargetFolder(win(out));
        e.setUseStoredPaths(true);
        e.setFileSpecList("*.*");
        QCOMPARE(e.UnpackFiles(0), qint16(0));
        for (const QString &n : names) {
            // Stored names use '\\' separators; the extracted files are read back through '/'
            // paths.
            const QString rel = QString(n).replace('\\', '/');
            // Only the damaged entry of a row may differ from its original; it is present here
            // only in the rows that salvage it.
            const bool hit = (how.contains("big.txt") && rel == "docs/big.txt") ||
                             (how.contains("last entry") && rel == "z-last.txt");
            if (hit) {
                // Salvaged: a start of the original survives.
                const QByteArray got = readFile(out + "/" + rel);
                QVERIFY(got.size() > 0);
                // left(10000) gives the whole buffer when fewer bytes were salvaged, so even a
                // short salvage must match the start of the original.
                QVERIFY(readFile(m_data + "/" + rel).startsWith(got.left(10000)));
            } else {
                // Every undamaged entry must come out byte for byte as the original, compared by
                // hash.
                QCOMPARE(sha(out + "/" + rel), sha(m_data + "/" + rel));
            }
        }
    }

    void missingAndSplit_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<int>("code");
        QTest::newRow("no archive path") << QString() << 100;
        QTest::newRow("missing archive") << "missing.zip" << 100;
        QTest::newRow("a folder") << "folder" << 400;
    }

    void missingAndSplit() {
        QFETCH(QString, archive);
        QFETCH(int, code);
        const QString dir = fresh("missing");
        QDir().mkpath(dir + "/folder");
        ZipEngine e;
        // The empty row passes an empty path instead of a path inside the folder.
        e.setArchivePath(archive.isEmpty() ? QString() : win(dir + "/" + archive));
        QCOMPARE(int(e.RepairArchive(false)), code);
        QCOMPARE(int(e.RepairArchive(true)), code);
        // Neither mode may create anything in the folder, not even a temp file.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"folder"});
    }

    // Abort from an event of the repair: 190, the damaged archive byte for byte as it was.
    void abortKeepsDamagedArchive_data() {
        QTest::addColumn<bool>("scratch");
        QTest::newRow("next to the archive") << false;
        QTest::newRow("in the scratch folder") << true;
    }

    void abortKeepsDamagedArchive() {
        QFETCH(bool, scratch);
        const QString dir = fresh("abort");
        const QString scratchDir = fresh("scratch");
        const QString zip = dir + "/damaged.zip";
        // Big enough for several progress events.
        QByteArray input = damaged("central directory lost");
        // 3 << 20 is 3145728 bytes of filler put in front, so the scan emits several GlobalStatus
        // events before it ends.
        QByteArray filler = sampleData(3 << 20, 5, false);
        input.prepend(filler); // bytes in front, scanned as well
        writeFile(zip, input);
        ZipEngine e;
        e.setArchivePath(win(zip));
        e.setUseScratchFile(scratch);
        e.setScratchFolder(win(scratchDir));
        int events = 0;
        // Counts GlobalStatus events and sets abort on the second one, in the middle of the
        // repair.
        connect(&e, &ZipEngine::GlobalStatus, [&] {
            if (++events == 2) {
                e.setAbort(true);
            }
        });
        QCOMPARE(e.RepairArchive(true), qint16(ZipEngine::Aborted));
        QVERIFY(events >= 2);
        QCOMPARE(readFile(zip), input);
        QCOMPARE(hiddenTempFiles(dir), QStringList{});
        QCOMPARE(QDir(scratchDir).entryList(QDir::Files | QDir::Hidden), QStringList{});
        // Abort is cleared by the next method, which now completes.
        events = -1000;
        QCOMPARE(e.RepairArchive(false), qint16(0));
        // The normal repair must find all four entries despite the 3 MiB in front.
        QCOMPARE(entryNames(zip).size(), 4);
    }

    // No room for the repaired archive next to the damaged one: 150, the damaged one stays.
    void fullDiskKeepsDamagedArchive() {
        const QString mount = fresh("small");
        // Needs permission to mount; without it the test is skipped instead of failing.
        if (run("mount", {"-t", "tmpfs", "-o", "size=640k", "tmpfs", mount}).code != 0) {
            QSKIP("cannot mount a small tmpfs here (needs root)");
        }
        const QString zip = mount + "/damaged.zip";
        QByteArray input = damaged("central directory lost");
        // Rounds the input down to a multiple of 4096, then adds 400000: a 10000-byte input gets
        // 398192 bytes appended and reaches 408192.
        input.append(sampleData(400000 - input.size() % 4096, 6, false)); // junk at the end
        writeFile(zip, input);
        // Fill the medium so the repaired copy cannot fit.
        const QString filler = mount + "/filler";
        {
            QFile f(filler);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // Writes until a write or a flush fails, that is, until the tmpfs is full.
            while (f.write(block) == block.size() && f.flush()) {
            }
        }
        // Gives back 64 KiB so the engine can start writing, but the repaired copy cannot fit.
        QFile::resize(filler, QFileInfo(filler).size() - 64 * 1024);
        ZipEngine e;
        e.setArchivePath(win(zip));
        const qint16 rc = e.RepairArchive(false);
        // Results are read before unmounting, because unmounting discards the tmpfs contents; the
        // checks follow the umount so a failing check cannot leave the mount in place.
        const QByteArray after = readFile(zip);
        const QStringList left = hiddenTempFiles(mount);
        run("umount", {mount});
        QCOMPARE(rc, qint16(ZipEngine::DiskFull));
        QCOMPARE(after, input);
        QCOMPARE(left, QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestEngineRepair)
#include "tst_engine_repair.moc"
