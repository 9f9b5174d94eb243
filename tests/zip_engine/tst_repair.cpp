// Archive repair: damaged archives from Info-ZIP zip and Python's zipfile, rebuilt in normal and
// aggressive mode; the output must pass `unzip -t` and hold exactly what could be recovered.

#include "support/PeerTools.h"

#include "zip_engine/Repair.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

using namespace zip_engine;

namespace {

// One line per entry: name, local header offset, data offset, compressed size, method.
const char *const kEntryTable = R"PY(
import zipfile, struct, sys
path = sys.argv[1]
raw = open(path, 'rb').read()
with zipfile.ZipFile(path) as z:
    for i in z.infolist():
        h = i.header_offset
        nl, el = struct.unpack('<HH', raw[h+26:h+30])
        print(i.filename, h, h + 30 + nl + el, i.compress_size, i.compress_type, sep='\t')
)PY";

// Copies an archive leaving entry number argv[3] out of the central directory only (its data
// stay where they were); prints the name left out.
const char *const kDropFromDirectory = R"PY(
import struct, sys
src, out, k = sys.argv[1], sys.argv[2], int(sys.argv[3])
d = open(src, 'rb').read()
i = d.rfind(b'PK\x05\x06')
sig, a, b, ne, nt, cs, co, cl = struct.unpack('<IHHHHIIH', d[i:i+22])
p = co; recs = []
for n in range(nt):
    nl, el, cl2 = struct.unpack('<HHH', d[p+28:p+34])
    recs.append(d[p:p+46+nl+el+cl2]); p += 46 + nl + el + cl2
gone = recs.pop(k)
cd = b''.join(recs)
open(out, 'wb').write(d[:co] + cd + struct.pack('<IHHHHIIH', sig, 0, 0, nt - 1, nt - 1, len(cd), co, 0))
print(gone[46:46 + struct.unpack('<H', gone[28:30])[0]].decode())
)PY";

// Position of one archived entry as printed by the Python table script; the repair tests use it to
// aim damage at exact bytes of an entry's data.
struct EntryInfo {
    QString name;
    // Offset of the entry's local header from the start of the archive file.
    qint64 header = 0;
    // Offset of the first data byte: the header offset plus the 30-byte fixed header plus the name
    // and extra lengths read from that local header, so a header at 1000 with a 20-byte name and
    // no extra gives 1050.
    qint64 data = 0;
    // Size of the data as stored in the file; zero is also what a default, never-filled EntryInfo
    // holds.
    qint64 compressed = 0;
    // Compression method number from the ZIP format: 8 is deflate, 0 is stored.
    int method = 0;
};

// SHA-256 of a byte array, used to show that a file was left unchanged.
QByteArray sha(const QByteArray &d) {
    return QCryptographicHash::hash(d, QCryptographicHash::Sha256);
}

// Searches from the back for the end record signature, so earlier copies of it (inside stored data
// or a nested archive) are passed over; -1 when there is none.
qint64 endRecordPos(const QByteArray &a) {
    return a.lastIndexOf(QByteArray("PK\x05\x06", 4));
}

// Little-endian 32-bit read at `at`; the caller must make sure four bytes exist there, as they do
// at offset 16 of a complete 22-byte end record, which holds the central directory's start offset.
quint32 le32(const QByteArray &a, qint64 at) {
    const auto *p = reinterpret_cast<const uchar *>(a.constData() + at);
    return quint32(p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24));
}

} // namespace

// The repair tests share fixtures built once in initTestCase: an Info-ZIP archive, an encrypted
// Info-ZIP archive and two Python-written streamed archives of the same tree, each with its entry
// table.
class TestRepair : public QObject {
    Q_OBJECT

private:
    // Fixtures, damaged copies and repaired outputs all live here and are removed with the test
    // object.
    QTemporaryDir work_;
    QString tree_;
    // Keys carry the "tree/" prefix because zip runs from the parent folder with "tree" as its
    // argument, so they match the names inside every fixture.
    QMap<QString, QByteArray> content_; ///< archived name -> content
    QHash<QString, QString> fixtures_;  ///< kind -> archive
    // Entry tables per fixture kind, filled once so damage() can find entries without starting
    // Python for each row.
    QHash<QString, QList<EntryInfo>> entries_;

    QString path(const QString &rel) const { return work_.filePath(rel); }

    // Runs the table script on an archive and turns each tab-separated line into an EntryInfo; a
    // line that does not split into exactly five fields is skipped, so the list can come out
    // short, which initTestCase catches by comparing counts.
    QList<EntryInfo> entryTable(const QString &zip) {
        QList<EntryInfo> list;
        const auto r = peer::python(QString::fromUtf8(kEntryTable), {zip});
        for (const QString &line : r.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char('\t'));
            if (f.size() == 5) {
                list.append(
                    {f[0], f[1].toLongLong(), f[2].toLongLong(), f[3].toLongLong(), f[4].toInt()});
            }
        }
        return list;
    }

    /// The largest deflated entry (the one to damage).
    EntryInfo victim(const QString &kind) const {
        // Starts at compressed size zero, so only an entry with data can be chosen; with none
        // eligible the default entry comes back.
        EntryInfo best;
        for (const EntryInfo &e : entries_.value(kind)) {
            // Only deflated entries count, except in the stream-stored fixture where every entry
            // does; strict greater-than keeps the first of equal sizes.
            if ((e.method == 8 || kind == QLatin1String("stream-stored")) &&
                e.compressed > best.compressed) {
                best = e;
            }
        }
        return best;
    }

    /// The entry whose data comes last in the file.
    EntryInfo lastEntry(const QString &kind) const {
        // The >= lets any real entry replace the default at offset 0 and keeps the later one on
        // equal offsets.
        EntryInfo last;
        for (const EntryInfo &e : entries_.value(kind)) {
            if (e.header >= last.header) {
                last = e;
            }
        }
        return last;
    }

    /// Applies a damage to `a`; returns the name of the entry it hits ("" when none).
    QString damage(const QString &kind, const QString &how, QByteArray &a) const {
        // Found before anything changes, since the directory-damaging branches below read the
        // directory offset from this record.
        const qint64 eocd = endRecordPos(a);
        if (how == QLatin1String("intact")) {
            return {};
        }
        if (how == QLatin1String("cut central directory")) {
            const qint64 cd = le32(a, eocd + 16);
            // Cuts half-way between directory start and end record, e.g. directory at 10000 and
            // end record at 14000 leave 12000 bytes: part of the directory stays, the end record
            // is gone.
            a.truncate(cd + (eocd - cd) / 2);
            return {};
        }
        if (how == QLatin1String("zeroed end record")) {
            // Overwrites the 22-byte end record in place, so the directory bytes remain but
            // nothing points at them.
            a.replace(eocd, 22, QByteArray(22, '\0'));
            return {};
        }
        if (how == QLatin1String("no central directory, prefix")) {
            // Drops directory and end record, then prepends 30 copies of a 17-byte script, 510
            // bytes, so every local header moves away from any offset stored for it.
            a.truncate(le32(a, eocd + 16));
            a.prepend(QByteArray("#!/bin/sh\nexit 0\n").repeated(30));
            return {};
        }
        if (how == QLatin1String("truncated inside last entry")) {
            const EntryInfo e = lastEntry(kind);
            // Ends the file half-way through the last entry's data, e.g. data at 5000 with 800
            // stored bytes leaves 5400; the returned name is the entry expected to be dropped or
            // salvaged.
            a.truncate(e.data + e.compressed / 2);
            return e.name;
        }
        if (how == QLatin1String("damaged byte in an entry")) {
            const EntryInfo e = victim(kind);
            // XOR with a nonzero mask always changes the byte, at the midpoint of the chosen
            // entry's data.
            a[e.data + e.compressed / 2] = char(a[e.data + e.compressed / 2] ^ 0x5a);
            return e.name;
        }
        return {};
    }

    // Runs `unzip -t` with password pw so encrypted and plain outputs go through one call; returns
    // the exit code and hands back the text for failure messages.
    static int unzipTest(const QString &zip, QString *output = nullptr) {
        const auto t =
            peer::run(QStringLiteral("unzip"),
                      {QStringLiteral("-t"), QStringLiteral("-P"), QStringLiteral("pw"), zip});
        if (output) {
            *output = t.output;
        }
        return t.exitCode;
    }

private slots:
    void initTestCase() {
        // Each REQUIRE_TOOL skips the test case when its tool is absent, since every fixture and
        // check needs Python, zip and unzip.
        REQUIRE_TOOL("python3");
        REQUIRE_TOOL("zip");
        REQUIRE_TOOL("unzip");
        QVERIFY(work_.isValid());
        tree_ = path(QStringLiteral("tree"));
        peer::makeTree(tree_, 40, 5, 30000);
        const QMap<QString, QByteArray> files = peer::treeContents(tree_);
        for (auto it = files.begin(); it != files.end(); ++it) {
            content_.insert(QStringLiteral("tree/") + it.key(), it.value());
        }
        // Builds one Info-ZIP fixture named after its kind; -D leaves out directory entries, so
        // the entry count equals the file count checked below.
        const auto zip = [&](const QString &kind, const QStringList &options) {
            const QString p = path(kind + QStringLiteral(".zip"));
            const auto r = peer::run(
                QStringLiteral("zip"),
                QStringList{QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-D")} +
                    options + QStringList{p, QStringLiteral("tree")},
                work_.path());
            QVERIFY2(r.ok(), qPrintable(r.output));
            fixtures_.insert(kind, p);
        };
        zip(QStringLiteral("zip"), {});
        zip(QStringLiteral("encrypted"), {QStringLiteral("-P"), QStringLiteral("pw")});
        for (const char *mode : {"stream", "stream-stored"}) {
            const QString p = path(QLatin1String(mode) + QStringLiteral(".zip"));
            // The two streamed fixtures come from Python, so repair meets a second writer's
            // layout.
            const auto r =
                peer::python(QString::fromUtf8(peer::kPythonZip), {p, QLatin1String(mode), tree_});
            QVERIFY2(r.ok(), qPrintable(r.output));
            fixtures_.insert(QLatin1String(mode), p);
        }
        for (auto it = fixtures_.begin(); it != fixtures_.end(); ++it) {
            entries_.insert(it.key(), entryTable(it.value()));
            // Every fixture must list one entry per file, which also shows the table script's
            // output parsed completely.
            QCOMPARE(entries_.value(it.key()).size(), content_.size());
        }
    }

    // Each row: an archive, a damage, a mode. The output passes `unzip -t` and holds every entry
    // that survived, byte for byte; the entry hit is dropped (normal) or salvaged (aggressive).
    void repair_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("aggressive");
        // Expected report counts; each damage hits at most one entry, so both are 0 or 1.
        QTest::addColumn<int>("dropped");
        QTest::addColumn<int>("salvaged");
        for (const char *kind : {"zip", "stream", "stream-stored", "encrypted"}) {
            for (const char *how : {"intact", "cut central directory", "zeroed end record",
                                    "no central directory, prefix"}) {
                // Damage to the directory or end record loses no entry data, so these rows expect
                // nothing dropped or salvaged and run in normal mode only.
                QTest::addRow("%s, %s", kind, how) << kind << how << false << 0 << 0;
            }
        }
        for (const char *kind : {"zip", "stream", "stream-stored"}) {
            for (const char *how : {"truncated inside last entry", "damaged byte in an entry"}) {
                QTest::addRow("%s, %s, normal", kind, how) << kind << how << false << 1 << 0;
                // Aggressive mode turns the one dropped entry into one salvaged entry.
                QTest::addRow("%s, %s, aggressive", kind, how) << kind << how << true << 0 << 1;
            }
        }
        // Encrypted data cannot be checked: a damaged byte goes unnoticed (unzip -t then fails
        // for that entry only), a cut-off entry cannot be copied.
        QTest::addRow("encrypted, truncated inside last entry, aggressive")
            << "encrypted"
            << "truncated inside last entry" << true << 1 << 0;
    }
    void repair() {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        QFETCH(bool, aggressive);
        QFETCH(int, dropped);
        QFETCH(int, salvaged);
        QByteArray archive = peer::readFile(fixtures_.value(kind));
        // Empty for damages that hit no entry.
        const QString hit = damage(kind, how, archive);
        const QString damaged = path(QStringLiteral("damaged.zip"));
        QVERIFY(peer::writeFile(damaged, archive));
        // Hash of the bytes just written, compared after the repair.
        const QByteArray before = sha(archive);
        const QString out = path(QStringLiteral("repaired.zip"));
        // Removed so a repaired.zip from an earlier row cannot satisfy the checks below.
        QFile::remove(out);

        RepairReport report;
        // Starts below any real progress value so the first report passes the ordering check.
        qint64 lastDone = -1;
        QCOMPARE(repairArchive(
                     damaged, out, aggressive,
                     [&](qint64 done, qint64 total) {
                         // QVERIFY returns from the enclosing function on failure, which has to
                         // return void, so the checks sit in an immediately called void lambda
                         // inside the bool-returning callback.
                         [&] {
                             QVERIFY(done >= lastDone);
                             QVERIFY(done <= total);
                         }();
                         lastDone = done;
                         // True lets the repair go on; the failures test shows a false return
                         // aborting with 190.
                         return true;
                     },
                     &report),
                 0);
        QCOMPARE(sha(peer::readFile(damaged)), before); // the input is never touched
        QCOMPARE(report.dropped, dropped);
        QCOMPARE(report.salvaged, salvaged);
        // Each recovered entry is counted in exactly one bucket; with 40 files and one dropped
        // they must add up to 39.
        QCOMPARE(report.kept + report.unverified + report.salvaged, int(content_.size()) - dropped);
        // Encrypted entries cannot have their data checked, so unverified is nonzero for the
        // encrypted fixture and zero for all others.
        QCOMPARE(report.unverified > 0, kind == QLatin1String("encrypted"));
        if (dropped) {
            QCOMPARE(report.droppedNames, QStringList{hit});
        }
        if (salvaged) {
            QCOMPARE(report.salvagedNames, QStringList{hit});
        }
        QString testOutput;
        QVERIFY2(unzipTest(out, &testOutput) == 0, qPrintable(testOutput));
        // 7-Zip is an extra reader, used only when 7zz is installed.
        if (peer::haveTool(QStringLiteral("7zz"))) {
            const auto t7 = peer::run(QStringLiteral("7zz"),
                                      {QStringLiteral("t"), QStringLiteral("-ppw"), out});
            QVERIFY2(t7.output.contains(QLatin1String("Everything is Ok")), qPrintable(t7.output));
        }

        const QString x = path(QStringLiteral("x"));
        // Emptied first so files extracted for an earlier row cannot turn up in got.
        QDir(x).removeRecursively();
        const auto ex = peer::run(QStringLiteral("unzip"),
                                  {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("pw"),
                                   out, QStringLiteral("-d"), x});
        QVERIFY2(ex.ok(), qPrintable(ex.output));
        QMap<QString, QByteArray> got;
        const QMap<QString, QByteArray> files = peer::treeContents(x + QStringLiteral("/tree"));
        for (auto it = files.begin(); it != files.end(); ++it) {
            // Same prefix as content_, so the two maps compare key by key.
            got.insert(QStringLiteral("tree/") + it.key(), it.value());
        }
        QMap<QString, QByteArray> expected = content_;
        if (dropped) {
            expected.remove(hit);
        }
        if (salvaged) {
            const QByteArray kept = got.value(hit);
            const QByteArray original = content_.value(hit);
            // A salvaged entry must extract to something non-empty that still differs from the
            // original.
            QVERIFY(!kept.isEmpty());
            QVERIFY(kept != original);
            if (how.startsWith(QLatin1String("truncated"))) {
                // What a cut-off entry yields is the start of the file.
                QVERIFY(original.startsWith(kept));
            } else {
                // Up to the damage (half-way through the data) the bytes are right; stored data
                // keep their size.
                const qint64 sure = original.size() / 4;
                QCOMPARE(kept.left(sure), original.left(sure));
                if (kind == QLatin1String("stream-stored")) {
                    // Stored data are copied as they are, so the salvaged file keeps the original
                    // length with the damaged byte inside.
                    QCOMPARE(kept.size(), original.size());
                }
            }
            // The salvaged entry has been checked and leaves both maps, so the last comparison
            // covers the untouched entries only.
            got.remove(hit);
            expected.remove(hit);
        }
        // All other entries must come out byte for byte, with nothing extra.
        QCOMPARE(got, expected);
        if (how == QLatin1String("zeroed end record") && kind == QLatin1String("zip")) {
            QVERIFY(report.centralDirectoryUsed); // found by scanning for central records
        }
        if (how == QLatin1String("intact") || how == QLatin1String("cut central directory")) {
            // Intact or partly cut, the directory is still there to be read; it counts as intact
            // only for the undamaged archive.
            QVERIFY(report.centralDirectoryUsed);
            QCOMPARE(report.centralDirectoryIntact, how == QLatin1String("intact"));
        }
    }

    // The archive comment survives with the end record; attributes come from the old directory.
    void keepsCommentAndAttributes() {
        const QString src = path(QStringLiteral("attrs.zip"));
        // Two entries: script.sh with a fixed timestamp, Unix mode 0755 in the high bits of
        // external_attr, host system 3 and its own comment, and a plain b.txt.
        const auto made = peer::python(QStringLiteral(R"PY(
import zipfile, sys
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    i = zipfile.ZipInfo('script.sh', (2020, 5, 17, 10, 20, 30))
    i.external_attr = (0o100755 << 16)
    i.create_system = 3
    i.comment = b'entry comment'
    z.writestr(i, b'#!/bin/sh\necho hi\n' * 50)
    z.writestr('b.txt', b'b' * 1000)
    z.comment = b'the archive comment'
)PY"),
                                       {src});
        QVERIFY2(made.ok(), qPrintable(made.output));
        QByteArray a = peer::readFile(src);
        // Damage the second entry so the directory no longer matches: data still parses.
        const qint64 second = a.indexOf(QByteArray("PK\x03\x04", 4), 4);
        // Past the 30-byte fixed header and the 5-byte name, offset 40 lies in b.txt's compressed
        // data, so b.txt fails its check while its header still parses.
        a[second + 40] = char(a[second + 40] ^ 0x01);
        const QString damaged = path(QStringLiteral("attrs-damaged.zip"));
        QVERIFY(peer::writeFile(damaged, a));
        const QString out = path(QStringLiteral("attrs-repaired.zip"));
        RepairReport report;
        // Normal mode, so the damaged b.txt is dropped.
        QCOMPARE(repairArchive(damaged, out, false, {}, &report), 0);
        const auto r = peer::python(QStringLiteral(R"PY(
import zipfile, sys
with zipfile.ZipFile(sys.argv[1]) as z:
    i = z.getinfo('script.sh')
    print(z.comment.decode(), i.comment.decode(), oct(i.external_attr >> 16), i.create_system, i.date_time, len(z.infolist()))
)PY"),
                                    {out});
        // The final 1 shows only script.sh is left, and the other fields show it kept comment,
        // mode, host system and timestamp from the old directory.
        QCOMPARE(r.output.trimmed(),
                 QStringLiteral(
                     "the archive comment entry comment 0o100755 3 (2020, 5, 17, 10, 20, 30) 1"));
    }

    // Nothing recoverable: 110 and no output; a missing input: 100; abort: 190, no output.
    void failures_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("abort");
        QTest::addColumn<int>("result");
        // Fixed seed, so the noise row is the same on every run.
        QRandomGenerator rng(99);
        QByteArray noise(300000, '\0');
        for (char &c : noise) {
            c = char(rng.generate() & 0xff);
        }
        QTest::newRow("random bytes") << noise << true << false << 110;
        QTest::newRow("empty file") << QByteArray() << true << false << 110;
        QTest::newRow("missing file") << QByteArray() << false << false << 100;
        // Signatures everywhere, nothing real behind them.
        QTest::newRow("signatures only")
            << QByteArray("PK\x03\x04PK\x01\x02PK\x05\x06PK\x07\x08", 16).repeated(5000) << true
            << false << 110;
        // Packed with plausible headers whose data never checks out: streamed deflate (each fails
        // at once) and streamed stored (each would search the rest of the file for its
        // descriptor): the work stays bounded.
        for (const quint16 method : {quint16(8), quint16(0)}) {
            // A 30-byte local header with flag bit 3 set (sizes in a trailing data descriptor),
            // zeroed CRC and sizes and a 1-byte name "a", plus one zero byte: 32 bytes, repeated
            // 8192 times to fill 256 KiB.
            QByteArray fake("PK\x03\x04\x14\x00\x08\x00", 8);
            fake.append(char(method)).append('\0');
            fake.append(QByteArray(16, '\0')).append("\x01\x00\x00\x00a\x00", 6);
            QTest::addRow("fake streamed headers, method %d", method)
                << fake.repeated(256 * 1024 / int(fake.size())) << true << false << 110;
        }
        // fixtures_ is filled here because initTestCase runs before any data function; this row
        // feeds a good archive to a callback that refuses at once.
        QTest::newRow("abort") << peer::readFile(fixtures_.value(QStringLiteral("zip"))) << true
                               << true << 190;
    }
    void failures() {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QFETCH(bool, abort);
        QFETCH(int, result);
        const QString in = path(QStringLiteral("bad.zip"));
        // Removed so the "missing file" row really has no input.
        QFile::remove(in);
        if (exists) {
            QVERIFY(peer::writeFile(in, content));
        }
        const QString out = path(QStringLiteral("bad-out.zip"));
        QFile::remove(out);
        // Both modes must give the row's code and leave no output behind.
        for (const bool aggressive : {false, true}) {
            QCOMPARE(repairArchive(in, out, aggressive, [&](qint64, qint64) { return !abort; }),
                     result);
            QVERIFY(!QFile::exists(out));
        }
    }

    // Random damage (overwritten runs, cut-offs, inserted and removed bytes) of every fixture, in
    // both modes: never a crash, and whenever the result is 0 the output passes `unzip -t`.
    void randomDamage() {
        // Fixed seed, so a failing round can be replayed from its number.
        QRandomGenerator rng(2024);
        const QString damaged = path(QStringLiteral("random.zip"));
        const QString out = path(QStringLiteral("random-out.zip"));
        int repaired = 0;
        for (int round = 0; round < 160; ++round) {
            // round % 4 cycles the four fixtures, 40 rounds each.
            const QString kind = QStringList{QStringLiteral("zip"), QStringLiteral("stream"),
                                             QStringLiteral("stream-stored"),
                                             QStringLiteral("encrypted")}[round % 4];
            QByteArray a = peer::readFile(fixtures_.value(kind));
            // One to four damages per round, each at a random offset in the current, possibly
            // already shortened, bytes.
            for (int hits = 1 + int(rng.bounded(4)); hits > 0; --hits) {
                const qint64 at = rng.bounded(int(a.size()));
                switch (rng.bounded(4)) {
                // Overwrites a short run with random bytes from `at`, stopping at the end of the
                // array.
                case 0:
                    for (qint64 i = at; i < std::min<qint64>(a.size(), at + rng.bounded(64)); ++i) {
                        a[i] = char(rng.generate());
                    }
                    break;
                case 1:
                    // Keeps bytes up to and including `at`.
                    a.truncate(at + 1);
                    break;
                case 2:
                    // Inserts fewer than 40 copies of a single random byte.
                    a.insert(at, QByteArray(int(rng.bounded(40)), char(rng.generate())));
                    break;
                default:
                    // Removes up to 199 bytes from `at`.
                    a.remove(at, rng.bounded(200));
                }
            }
            QVERIFY(peer::writeFile(damaged, a));
            QFile::remove(out);
            // Rounds 0-3 of every eight run normal mode and 4-7 aggressive, so each fixture meets
            // both modes.
            const bool aggressive = round % 8 >= 4;
            RepairReport report;
            const int rc = repairArchive(damaged, out, aggressive, {}, &report);
            // Any other code, abort and missing input included, fails the round.
            QVERIFY2(rc == 0 || rc == 110, qPrintable(QString::number(rc)));
            if (rc == 0) {
                ++repaired;
                QString output;
                // Encrypted outputs skip unzip -t, since damaged encrypted data pass repair
                // unnoticed and then fail there.
                QVERIFY2(kind == QLatin1String("encrypted") || unzipTest(out, &output) == 0,
                         qPrintable(QStringLiteral("round %1: %2").arg(round).arg(output)));
            } else {
                // A refusal writes nothing.
                QVERIFY(!QFile::exists(out));
            }
        }
        // More than 100 of the 160 rounds must produce an archive, so refusing everything cannot
        // pass.
        QVERIFY(repaired > 100);
    }

    // Progress comes while one large entry is checked, and aborting there stops at once.
    void abortInsideALargeEntry() {
        const QString big = path(QStringLiteral("large.zip"));
        QByteArray data;
        QRandomGenerator rng(8);
        // Decimal text of random numbers up to at least 6 MiB, one large compressible entry.
        while (data.size() < 6 * 1024 * 1024) {
            data.append(QByteArray::number(rng.generate()));
        }
        QVERIFY(peer::writeFile(path(QStringLiteral("large/large.txt")), data));
        // -j stores the file without its folder.
        QVERIFY(peer::run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-j"), big,
                                                  path(QStringLiteral("large/large.txt"))})
                    .ok());
        const QString out = path(QStringLiteral("large-out.zip"));
        QList<qint64> seen;
        QCOMPARE(repairArchive(big, out, false,
                               [&](qint64 done, qint64) {
                                   // The first report continues and the second aborts, so repair
                                   // must return 190 after exactly two reports.
                                   seen << done;
                                   return seen.size() < 2;
                               }),
                 190);
        QCOMPARE(seen.size(), 2);
        // The second report lies strictly inside the file, so progress came while the entry was
        // being checked, not only at start or end.
        QVERIFY(seen[1] > 0 && seen[1] < QFileInfo(big).size());
        QVERIFY(!QFile::exists(out));
    }

    // An empty but intact archive stays an (empty) archive.
    void emptyArchive() {
        const QString in = path(QStringLiteral("empty.zip"));
        // An end record with every field zero except its signature: no entries, no directory, no
        // comment.
        QByteArray eocd(22, '\0');
        eocd.replace(0, 4, QByteArray("PK\x05\x06", 4));
        QVERIFY(peer::writeFile(in, eocd));
        const QString out = path(QStringLiteral("empty-out.zip"));
        QCOMPARE(repairArchive(in, out, false, {}), 0);
        // The output must equal that record byte for byte.
        QCOMPARE(peer::readFile(out), eocd);
    }

    // An archive stored inside the archive is copied whole, not taken apart (even when its end
    // record is the last one in the damaged file); an intact directory keeps out the data of
    // entries it does not list.
    void nestedAndDeleted() {
        const QString inner = fixtures_.value(QStringLiteral("zip"));
        const QString outer = path(QStringLiteral("outer.zip"));
        QFile::remove(outer);
        // -0 stores the fixture uncompressed, so its headers, directory and end record appear as
        // they are inside the outer archive's data.
        QVERIFY(peer::run(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-0"),
                                                  QStringLiteral("-j"), outer, inner})
                    .ok());
        QByteArray a = peer::readFile(outer);
        // Cutting at the outer directory removes the outer end record, so the last end record in
        // the file belongs to the inner archive.
        a.truncate(le32(a, endRecordPos(a) + 16)); // no directory
        const QString damaged = path(QStringLiteral("outer-damaged.zip"));
        QVERIFY(peer::writeFile(damaged, a));
        const QString out = path(QStringLiteral("outer-repaired.zip"));
        RepairReport report;
        QCOMPARE(repairArchive(damaged, out, false, {}, &report), 0);
        // One kept entry shows the inner archive was copied as one entry, not split into its own
        // entries.
        QCOMPARE(report.kept, 1);
        QCOMPARE(unzipTest(out), 0);

        // An entry deleted from the directory only (its data left in place) stays deleted.
        const QString deleted = path(QStringLiteral("deleted.zip"));
        const auto made =
            peer::python(QString::fromUtf8(kDropFromDirectory),
                         {fixtures_.value(QStringLiteral("zip")), deleted, QStringLiteral("3")});
        QVERIFY2(made.ok(), qPrintable(made.output));
        const QString gone = made.output.trimmed();
        RepairReport r2;
        const QString out2 = path(QStringLiteral("deleted-repaired.zip"));
        QCOMPARE(repairArchive(deleted, out2, false, {}, &r2), 0);
        QVERIFY(r2.centralDirectoryIntact);
        // The orphaned local header is not counted, so found and kept are each one below the file
        // count.
        QCOMPARE(r2.found, int(content_.size()) - 1);
        QCOMPARE(r2.kept, int(content_.size()) - 1);
        QCOMPARE(unzipTest(out2), 0);
        const auto list = peer::run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), out2});
        // unzip -Z1 prints one name per line, and the removed name must not be one of them.
        QVERIFY(!list.output.split(QLatin1Char('\n')).contains(gone));
    }
};

QTEST_GUILESS_MAIN(TestRepair)
#include "tst_repair.moc"
