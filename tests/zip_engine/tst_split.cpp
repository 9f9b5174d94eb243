// Split sets: written by us and read by 7-Zip and Info-ZIP zip; written by Info-ZIP and joined by
// us; missing volumes, cancel, full disk and bad input.

#include "support/PeerTools.h"

#include "zip_engine/SplitSet.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace zip_engine;

namespace {

// Independent check of a set's layout (Python, not our parser): spanning signature, volume sizes,
// every central record pointing at a local header, no record split across volumes (unless
// "loose"), the end records' disk fields. Prints OK or the problems found.
const char *const kLayoutCheck = R"PY(
import struct, sys, os
def check(zipp, limit, mode):
    base = zipp[:-4]
    e = open(zipp, 'rb').read()
    i = e.rfind(b'PK\x05\x06')
    _, thisd, cdd, ne, nt, cs, co, cl = struct.unpack('<IHHHHIIH', e[i:i+22])
    n = thisd + 1
    z64 = None
    if i >= 20 and e[i-20:i-16] == b'PK\x06\x07':
        _, zdisk, zoff, tot = struct.unpack('<IIQI', e[i-20:i])
        n = tot
    names = [base + '.z%02d' % (k + 1) for k in range(n - 1)] + [zipp]
    vols = [open(p, 'rb').read() for p in names]
    if z64 is None and i >= 20 and e[i-20:i-16] == b'PK\x06\x07':
        z = vols[zdisk][zoff:zoff+56]
        assert z[:4] == b'PK\x06\x06', 'zip64 end record not where the locator says'
        _, _, _, _, thisd, cdd, ne, nt, cs, co = struct.unpack('<IQHHIIQQQQ', z)
        assert thisd == n - 1, 'zip64 end: disk number'
    errs = []
    if n > 1 and vols[0][:4] != b'PK\x07\x08': errs.append('no spanning signature')
    if n == 1 and vols[0][:4] != b'PK\x03\x04' and nt: errs.append('single volume is not a normal archive')
    if thisd != n - 1: errs.append('end record disk %d of %d' % (thisd, n))
    for k, v in enumerate(vols):
        if len(v) > limit: errs.append('volume %d has %d bytes' % (k, len(v)))
    starts = [0]
    for v in vols: starts.append(starts[-1] + len(v))
    inner = starts[1:-1]
    def straddles(a, b): return any(a < s < b for s in inner)
    data = b''.join(vols)
    p = starts[cdd] + co
    last = 0
    for k in range(nt):
        (s, _, _, fl, m, _, _, crc, csz, usz, nl, el, cl2, ds, _, _, off) = struct.unpack('<IHHHHHHIIIHHHHHII', data[p:p+46])
        if s != 0x02014b50: errs.append('central record %d missing' % k); break
        ex = data[p+46+nl:p+46+nl+el]
        q = 0
        while q + 4 <= len(ex):
            tag, ln = struct.unpack('<HH', ex[q:q+4])
            if tag == 1:
                f = ex[q+4:q+4+ln]; r = 0
                if usz == 0xffffffff: r += 8
                if csz == 0xffffffff: r += 8
                if off == 0xffffffff: off = struct.unpack('<Q', f[r:r+8])[0]; r += 8
                if ds == 0xffff: ds = struct.unpack('<I', f[r:r+4])[0]
            q += 4 + ln
        rec = 46 + nl + el + cl2
        if mode == 'strict' and straddles(p, p + rec): errs.append('central record %d split' % k)
        if p >= starts[n - 1]: last += 1
        L = starts[ds] + off
        if data[L:L+4] != b'PK\x03\x04': errs.append('entry %d: no local header at disk %d offset %d' % (k, ds, off)); p += rec; continue
        lnl, lel = struct.unpack('<HH', data[L+26:L+30])
        if mode == 'strict' and straddles(L, L + 30 + lnl + lel): errs.append('local header %d split' % k)
        p += rec
    if n > 1 and last != ne: errs.append('entries on last disk %d, end record says %d' % (last, ne))
    return 'OK' if not errs else zipp + ': ' + '; '.join(errs)
args = sys.argv[1:]
print('\n'.join(sorted(set(check(args[k], int(args[k + 1]), args[k + 2]) for k in range(0, len(args), 3)))))
)PY";

// Rewrites a normal archive so one entry carries an extra field of `size` bytes (in its local
// header and its central record) and the archive a comment of `comment` bytes.
const char *const kBigRecords = R"PY(
import zipfile, sys
src, out, size, comment = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
with zipfile.ZipFile(src) as a, zipfile.ZipFile(out, 'w') as b:
    for k, info in enumerate(a.infolist()):
        data = a.read(info)
        if k == 2:
            info.extra = b'\xfe\xca' + (size - 4).to_bytes(2, 'little') + b'E' * (size - 4)
        b.writestr(info, data)
    b.comment = b'C' * comment
)PY";

// Splits a normal archive (no ZIP64) into volumes of exactly `size` bytes wherever the boundary
// falls, records included; prints whether a record was split.
const char *const kRawSplit = R"PY(
import struct, sys
src, out, vol = sys.argv[1], sys.argv[2], int(sys.argv[3])
d = open(src, 'rb').read()
i = d.rfind(b'PK\x05\x06')
_, _, _, ne, nt, cs, co, cl = struct.unpack('<IHHHHIIH', d[i:i+22])
def loc(x): x += 4; return x // vol, x % vol
split = False
cd = bytearray(); p = co; recs = []
for k in range(nt):
    rec = bytearray(d[p:p+46]); nl, el, cl2 = struct.unpack('<HHH', rec[28:34])
    off = struct.unpack('<I', rec[42:46])[0]
    disk, rel = loc(off)
    lnl, lel = struct.unpack('<HH', d[off+26:off+30])
    if loc(off + 30 + lnl + lel - 1)[0] != disk: split = True
    rec[34:36] = struct.pack('<H', disk); rec[42:46] = struct.pack('<I', rel)
    recs.append(co + len(cd))
    cd += rec + d[p+46:p+46+nl+el+cl2]; p += 46 + nl + el + cl2
for k, r in enumerate(recs):
    end = recs[k + 1] if k + 1 < len(recs) else co + len(cd)
    if loc(r)[0] != loc(end - 1)[0]: split = True
stream = b'PK\x07\x08' + d[:co] + bytes(cd)
last = len(stream) // vol
cdd, cdo = loc(co)
onlast = sum(1 for r in recs if loc(r)[0] == last)
stream += struct.pack('<IHHHHIIH', 0x06054b50, last, cdd, onlast, nt, len(cd), cdo, 0)
base = out[:-4]
for k in range(last + 1):
    open(out if k == last else base + '.z%02d' % (k + 1), 'wb').write(stream[k*vol:(k+1)*vol] if k < last else stream[k*vol:])
print('split records:', 'yes' if split else 'no')
)PY";

} // namespace

// Split-set tests share one temporary folder; initTestCase builds the tree, small.zip and four
// source archives that the tests write as sets, join and compare.
class TestSplit : public QObject {
    Q_OBJECT

private:
    QTemporaryDir work_;
    QString tree_;                      ///< files archived by the fixtures
    QMap<QString, QByteArray> content_; ///< tree_'s files, relative to its parent folder
    QHash<QString, QString> sources_;   ///< kind -> normal archive of tree_

    QString path(const QString &rel) const { return work_.filePath(rel); }

    // Returns an empty folder under work_, removing what an earlier test or row left, so filesIn
    // sees only this run's volumes.
    QString freshDir(const QString &name) {
        const QString d = path(name);
        QDir(d).removeRecursively();
        QDir().mkpath(d);
        return d;
    }

    /// Checks the layout of several sets in one run (Python starts slowly): (zip, volume size).
    void checkLayouts(const QList<QPair<QString, qint64>> &sets) {
        // Each set adds three arguments, path, limit and "strict", the triples the script reads;
        // strict mode also reports records that straddle a volume boundary.
        QStringList args;
        for (const auto &s : sets) {
            args << s.first << QString::number(s.second) << QStringLiteral("strict");
        }
        const auto r = peer::python(QString::fromUtf8(kLayoutCheck), args);
        // The script prints its distinct results sorted, so a single OK line means every set
        // passed.
        QVERIFY2(r.output.trimmed() == QLatin1String("OK"), qPrintable(r.output));
    }
    void checkLayout(const QString &zip, qint64 limit) { checkLayouts({{zip, limit}}); }

    /// 7-Zip tests the set and extracts exactly the tree.
    void checkWith7z(const QString &zip) {
        // 7zz gets the last volume, the .zip, and has to find the others from it.
        const auto t = peer::run(QStringLiteral("7zz"), {QStringLiteral("t"), zip});
        QVERIFY2(t.ok() && t.output.contains(QLatin1String("Everything is Ok")),
                 qPrintable(t.output));
        const QString out = freshDir(QStringLiteral("x7"));
        // Extraction into a fresh folder, compared with content_, whose "tree/" keys match the
        // folder 7-Zip creates.
        const auto x = peer::run(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-y"),
                                                         QStringLiteral("-o") + out, zip});
        QVERIFY2(x.ok(), qPrintable(x.output));
        QCOMPARE(peer::treeContents(out), content_);
    }

    /// Info-ZIP's `zip -s 0` joins the set into an archive that `unzip -t` passes.
    void checkInfoZipJoin(const QString &zip) {
        const QString joined = path(QStringLiteral("infozip-joined.zip"));
        QFile::remove(joined);
        // `zip -s 0` with --out writes the set as one unsplit archive.
        const auto j = peer::run(QStringLiteral("zip"), {QStringLiteral("-s"), QStringLiteral("0"),
                                                         zip, QStringLiteral("--out"), joined});
        QVERIFY2(j.ok(), qPrintable(j.output));
        const auto t = peer::run(QStringLiteral("unzip"), {QStringLiteral("-t"), joined});
        QVERIFY2(t.ok() && t.output.contains(QLatin1String("No errors detected")),
                 qPrintable(t.output));
    }

    // Writes a split set with a prompt callback that records each disk number asked for, when a
    // list is given, and always answers yes.
    int write(const QString &source, const QString &target, qint64 volumeSize,
              QList<int> *disks = nullptr) {
        return writeSplitSet(source, target, volumeSize, [disks](int n) {
            if (disks) {
                disks->append(n);
            }
            return true;
        });
    }

private slots:
    void initTestCase() {
        REQUIRE_TOOL("python3");
        REQUIRE_TOOL("zip");
        REQUIRE_TOOL("unzip");
        // Unlike the repair tests, 7zz is required here: it is the outside reader of every set
        // written.
        REQUIRE_TOOL("7zz");
        QVERIFY(work_.isValid());
        tree_ = path(QStringLiteral("tree"));
        peer::makeTree(tree_, 60, 7);
        // Three files larger than 64 KiB, each fitting into two volumes of 64 KiB.
        QRandomGenerator rng(3);
        // Random bytes do not compress, so the files of 70000, 85000 and 100000 bytes stay above
        // 64 KiB inside the archive.
        for (int i = 0; i < 3; ++i) {
            QByteArray big(70000 + 15000 * i, '\0');
            for (char &c : big) {
                c = char(rng.generate() & 0xff);
            }
            peer::writeFile(tree_ + QStringLiteral("/big%1.bin").arg(i), big);
        }
        const QMap<QString, QByteArray> files = peer::treeContents(tree_);
        for (auto it = files.begin(); it != files.end(); ++it) {
            content_.insert(QStringLiteral("tree/") + it.key(), it.value());
        }
        const QString zipPath = path(QStringLiteral("src-zip.zip"));
        // -D leaves out directory entries.
        QVERIFY(peer::run(QStringLiteral("zip"),
                          {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-D"),
                           zipPath, QStringLiteral("tree")},
                          work_.path())
                    .ok());
        sources_.insert(QStringLiteral("zip"), zipPath);
        // Many small entries, for sweeping volume sizes.
        peer::makeTree(path(QStringLiteral("smalltree")), 150, 11, 600);
        QVERIFY(peer::run(QStringLiteral("zip"),
                          {QStringLiteral("-q"), QStringLiteral("-r"),
                           path(QStringLiteral("small.zip")), QStringLiteral("smalltree")},
                          work_.path())
                    .ok());
        // Python-written sources in three modes bring streamed entries, ZIP64 extras and an
        // archive comment.
        for (const char *mode : {"stream", "zip64", "comment"}) {
            const QString p = path(QStringLiteral("src-%1.zip").arg(QLatin1String(mode)));
            const auto r =
                peer::python(QString::fromUtf8(peer::kPythonZip), {p, QLatin1String(mode), tree_});
            QVERIFY2(r.ok(), qPrintable(r.output));
            sources_.insert(QLatin1String(mode), p);
        }
    }

    // Sets we write: the layout, the disk prompts, 7-Zip, `zip -s 0` + `unzip -t`, and our join
    // giving back the very archive we started from.
    void writeAndRead_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("volumeSize");
        // Whether Info-ZIP's own join is expected to succeed for the row.
        QTest::addColumn<bool>("infoZipJoins");
        QTest::newRow("zip, 64 KiB") << "zip" << qint64(65536) << true;
        QTest::newRow("zip, 100000") << "zip" << qint64(100000) << true;
        QTest::newRow("zip, floppy (one volume)") << "zip" << qint64(1457664) << true;
        // A limit far above any archive's size, so the source fits one volume.
        QTest::newRow("zip, unlimited (one volume)")
            << "zip" << std::numeric_limits<qint64>::max() / 2 << true;
        // Deflated entries span three and more volumes: zip 3.0's -s 0 mis-copies those (in its own
        // sets too; stored entries are copied right).
        QTest::newRow("zip, 20000") << "zip" << qint64(20000) << false;
        QTest::newRow("streamed, 64 KiB") << "stream" << qint64(65536) << true;
        QTest::newRow("zip64 extras, 70000") << "zip64" << qint64(70000) << true;
        QTest::newRow("comment, 90000") << "comment" << qint64(90000) << true;
    }
    void writeAndRead() {
        QFETCH(QString, source);
        QFETCH(qint64, volumeSize);
        QFETCH(bool, infoZipJoins);
        const QString src = sources_.value(source);
        const qint64 srcSize = QFileInfo(src).size();
        const QString dir = freshDir(QStringLiteral("set"));
        const QString zip = dir + QStringLiteral("/set.zip");
        QList<int> disks;
        QCOMPARE(write(src, zip, volumeSize, &disks), 0);

        const int volumes = int(peer::filesIn(dir).size());
        // Exactly one prompt per volume written.
        QCOMPARE(disks.size(), volumes);
        // The .zip, written last, is asked for as disk 0.
        QCOMPARE(disks.last(), 0);
        for (int i = 0; i + 1 < disks.size(); ++i) {
            // The volumes before it are asked for as 1, 2, ... in the order of their .z01, .z02
            // names.
            QCOMPARE(disks[i], i + 1);
        }
        if (srcSize <= volumeSize) {
            // An archive that fits one volume is not made a spanned set.
            QCOMPARE(volumes, 1);
            QVERIFY(!isSplitArchive(zip));
            if (source == QLatin1String("zip")) {
                QCOMPARE(peer::readFile(zip), peer::readFile(src)); // a plain copy
            }
        } else {
            // Records move whole to the next volume, so there are at least as many volumes as
            // plain division gives; a 300000-byte source with 65536-byte volumes needs at least 5.
            QVERIFY(volumes >= int(srcSize / volumeSize) + 1);
            QVERIFY(isSplitArchive(zip));
            // splitVolumePaths must find every volume written, the .zip included.
            QCOMPARE(splitVolumePaths(zip).size(), volumes);
        }
        checkLayout(zip, volumeSize);
        checkWith7z(zip);
        if (infoZipJoins) {
            checkInfoZipJoin(zip);
        }

        const QString joined = path(QStringLiteral("joined.zip"));
        // An empty callback is passed where no prompt is expected.
        QCOMPARE(joinSplitSet(zip, joined, {}), 0);
        // Joining restores the zip, comment and streamed sources byte for byte; the zip64 source
        // is checked with unzip -t only.
        if (source == QLatin1String("zip") || source == QLatin1String("comment") ||
            source == QLatin1String("stream")) {
            QCOMPARE(peer::readFile(joined), peer::readFile(src));
        }
        const auto t = peer::run(QStringLiteral("unzip"), {QStringLiteral("-t"), joined});
        QVERIFY2(t.ok(), qPrintable(t.output));
    }

    // Many volume sizes over an archive of small entries: wherever a break would fall inside a
    // local header, a central record or the end records, the record moves to the next volume, and
    // joining gives back the original bytes.
    void breaksNeverSplitRecords() {
        const QString small = path(QStringLiteral("small.zip"));
        const QString smallTree = path(QStringLiteral("smalltree"));
        // Builds smalltree and small.zip again with the arguments used in initTestCase.
        peer::makeTree(smallTree, 150, 11, 600);
        QVERIFY(peer::run(QStringLiteral("zip"),
                          {QStringLiteral("-q"), QStringLiteral("-r"), small,
                           QStringLiteral("smalltree")},
                          work_.path())
                    .ok());
        const QByteArray original = peer::readFile(small);
        QList<QPair<QString, qint64>> sets;
        // Sizes 1024, 1611, ... up to 8655: 14 sets whose breaks fall at different offsets.
        for (qint64 size = 1024; size < 9000; size += 587) {
            const QString dir = freshDir(QStringLiteral("sweep%1").arg(size));
            const QString zip = dir + QStringLiteral("/s.zip");
            QCOMPARE(write(small, zip, size), 0);
            sets.append({zip, size});
            const QString joined = path(QStringLiteral("sweep-joined.zip"));
            QCOMPARE(joinSplitSet(zip, joined, {}), 0);
            // The size is printed on failure to identify the set.
            QVERIFY2(peer::readFile(joined) == original, qPrintable(QString::number(size)));
            // Every sixth set (the 1st, 7th and 13th) also goes through 7-Zip and Info-ZIP,
            // limiting the outside tools to three runs.
            if (sets.size() % 6 == 1) {
                const auto t = peer::run(QStringLiteral("7zz"), {QStringLiteral("t"), zip});
                QVERIFY2(t.output.contains(QLatin1String("Everything is Ok")),
                         qPrintable(t.output));
                checkInfoZipJoin(zip);
            }
        }
        // One Python run checks all 14 layouts.
        checkLayouts(sets);
    }

    // Records up to a volume's size move whole to the next volume; a volume too small for the
    // largest record (here a 3000-byte extra field, or a 2000-byte archive comment with 1 KiB
    // volumes) is refused, since no reader accepts records split across volumes.
    void largeRecords_data() {
        QTest::addColumn<int>("extraSize");
        QTest::addColumn<int>("commentSize");
        QTest::addColumn<qint64>("volumeSize");
        QTest::addColumn<int>("result");
        // Rows that fit (0) write a set; rows with a record larger than one volume expect 300.
        QTest::newRow("3000-byte extra, 4 KiB volumes") << 3000 << 900 << qint64(4096) << 0;
        QTest::newRow("3950-byte extra, 4 KiB volumes") << 3950 << 10 << qint64(4096) << 0;
        // 3000 bytes of extra field cannot fit into a 1024-byte volume.
        QTest::newRow("3000-byte extra, 1 KiB volumes") << 3000 << 10 << qint64(1024) << 300;
        QTest::newRow("2000-byte comment, 1 KiB volumes") << 100 << 2000 << qint64(1024) << 300;
    }
    void largeRecords() {
        QFETCH(int, extraSize);
        QFETCH(int, commentSize);
        QFETCH(qint64, volumeSize);
        QFETCH(int, result);
        // The script gives the third entry the extra field, in both its local header and its
        // central record.
        const QString big = path(QStringLiteral("bigrecords.zip"));
        const auto made = peer::python(QString::fromUtf8(kBigRecords),
                                       {path(QStringLiteral("small.zip")), big,
                                        QString::number(extraSize), QString::number(commentSize)});
        QVERIFY2(made.ok(), qPrintable(made.output));
        const QString dir = freshDir(QStringLiteral("bigrec"));
        const QString zip = dir + QStringLiteral("/b.zip");
        QCOMPARE(write(big, zip, volumeSize), result);
        if (result != 0) {
            // A refused write must leave the folder empty.
            QCOMPARE(peer::filesIn(dir), QStringList{});
            return;
        }
        checkLayout(zip, volumeSize);
        const QString joined = path(QStringLiteral("bigrec-joined.zip"));
        QCOMPARE(joinSplitSet(zip, joined, {}), 0);
        // A byte-for-byte join shows the moved records were written unchanged.
        QCOMPARE(peer::readFile(joined), peer::readFile(big));
        const auto t7 = peer::run(QStringLiteral("7zz"), {QStringLiteral("t"), zip});
        QVERIFY2(t7.output.contains(QLatin1String("Everything is Ok")), qPrintable(t7.output));
        checkInfoZipJoin(zip);
    }

    // Sets split anywhere, records included (as some writers make them), are joined too.
    void joinSetsSplitInsideRecords_data() {
        QTest::addColumn<int>("volumeSize");
        // Uneven sizes put the raw breaks at varied offsets.
        QTest::newRow("1000") << 1000;
        QTest::newRow("1777") << 1777;
        QTest::newRow("4097") << 4097;
    }
    void joinSetsSplitInsideRecords() {
        QFETCH(int, volumeSize);
        const QString small = path(QStringLiteral("small.zip"));
        const QString dir = freshDir(QStringLiteral("raw"));
        const QString zip = dir + QStringLiteral("/r.zip");
        const auto made =
            peer::python(QString::fromUtf8(kRawSplit), {small, zip, QString::number(volumeSize)});
        // The row only means something if the raw split really cut a record, which the script
        // reports.
        QVERIFY2(made.output.trimmed() == QLatin1String("split records: yes"),
                 qPrintable(made.output));
        const QString joined = path(QStringLiteral("raw-joined.zip"));
        QCOMPARE(joinSplitSet(zip, joined, {}), 0);
        // Joining must undo the raw split byte for byte.
        QCOMPARE(peer::readFile(joined), peer::readFile(small));
    }

    // Sets written by Info-ZIP zip are joined by us; the result passes `unzip -t` and holds the
    // tree.
    void joinInfoZipSets_data() {
        QTest::addColumn<QString>("splitSize");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("64k") << "64k" << QStringList{};
        QTest::newRow("100k, central directory over two volumes") << "100k" << QStringList{};
        QTest::newRow("64k, stored") << "64k" << QStringList{QStringLiteral("-0")};
        QTest::newRow("64k, encrypted")
            << "64k" << QStringList{QStringLiteral("-P"), QStringLiteral("pw")};
    }
    void joinInfoZipSets() {
        QFETCH(QString, splitSize);
        QFETCH(QStringList, options);
        const QString dir = freshDir(QStringLiteral("izset"));
        const QString zip = dir + QStringLiteral("/iz.zip");
        // Run from work_, so the archived names start with "tree/".
        const auto made = peer::run(QStringLiteral("zip"),
                                    QStringList{QStringLiteral("-q"), QStringLiteral("-r"),
                                                QStringLiteral("-s"), splitSize} +
                                        options + QStringList{zip, QStringLiteral("tree")},
                                    work_.path());
        QVERIFY2(made.ok(), qPrintable(made.output));
        // More than two files means at least two .zNN volumes besides the .zip.
        QVERIFY(peer::filesIn(dir).size() > 2);
        QVERIFY(isSplitArchive(zip));
        const QString joined = path(QStringLiteral("iz-joined.zip"));
        QList<int> asked;
        QCOMPARE(joinSplitSet(zip, joined,
                              [&](int n) {
                                  asked << n;
                                  // Any prompt would be declined and cancel the join; with every
                                  // volume in place none may come, which asked confirms.
                                  return false;
                              }),
                 0);
        QVERIFY(asked.isEmpty());
        // The joined file must be an ordinary archive.
        QVERIFY(!isSplitArchive(joined));
        // -P pw is added only for the encrypted row.
        const auto t = peer::run(QStringLiteral("unzip"),
                                 QStringList{QStringLiteral("-t")} +
                                     (options.contains(QStringLiteral("-P"))
                                          ? QStringList{QStringLiteral("-P"), QStringLiteral("pw")}
                                          : QStringList{}) +
                                     QStringList{joined});
        QVERIFY2(t.ok() && t.output.contains(QLatin1String("No errors detected")),
                 qPrintable(t.output));
        const QString out = freshDir(QStringLiteral("izx"));
        // Extraction always passes pw; for the plain rows it goes unused.
        QVERIFY(peer::run(QStringLiteral("unzip"),
                          QStringList{QStringLiteral("-q"), QStringLiteral("-P"),
                                      QStringLiteral("pw"), joined, QStringLiteral("-d"), out})
                    .ok());
        QCOMPARE(peer::treeContents(out), content_);
    }

    // A deflated entry over dozens of Info-ZIP volumes (which zip 3.0's own -s 0 joins wrongly).
    void joinEntrySpanningManyVolumes() {
        const QString dir = freshDir(QStringLiteral("izbig"));
        // 3,500,000 random bytes stay about that size after deflate, so 64 KiB volumes give more
        // than 50 of them (3500000 / 65536 is about 53).
        QByteArray data(3500000, '\0');
        QRandomGenerator rng(5);
        for (char &c : data) {
            c = char(rng.generate());
        }
        QVERIFY(peer::writeFile(dir + QStringLiteral("/r.bin"), data));
        const auto made =
            peer::run(QStringLiteral("zip"),
                      {QStringLiteral("-q"), QStringLiteral("-s"), QStringLiteral("64k"),
                       QStringLiteral("big.zip"), QStringLiteral("r.bin")},
                      dir);
        QVERIFY2(made.ok(), qPrintable(made.output));
        const QString zip = dir + QStringLiteral("/big.zip");
        QVERIFY(splitVolumePaths(zip).size() > 50);
        const QString joined = path(QStringLiteral("izbig-joined.zip"));
        QCOMPARE(joinSplitSet(zip, joined, {}), 0);
        // -tq tests quietly; only the exit status counts.
        QVERIFY(peer::run(QStringLiteral("unzip"), {QStringLiteral("-tq"), joined}).ok());
        const QString out = freshDir(QStringLiteral("izbigx"));
        QVERIFY(peer::run(QStringLiteral("unzip"),
                          {QStringLiteral("-q"), joined, QStringLiteral("-d"), out})
                    .ok());
        // The extracted file must equal the random data exactly.
        QVERIFY(peer::readFile(out + QStringLiteral("/r.bin")) == data);
    }

    // A missing volume is asked for with its number; declining cancels (190, no output), placing
    // the file and answering yes goes on.
    void missingVolumeIsAskedFor() {
        const QString dir = freshDir(QStringLiteral("missing"));
        const QString zip = dir + QStringLiteral("/m.zip");
        // 65536-byte volumes of the Info-ZIP source give at least .z01, .z02 and the .zip.
        QCOMPARE(write(sources_.value(QStringLiteral("zip")), zip, 65536), 0);
        const QString z02 = dir + QStringLiteral("/m.z02");
        const QString away = path(QStringLiteral("m.z02.away"));
        QFile::remove(away);
        // Moving m.z02 out of the folder leaves disk 2 missing.
        QVERIFY(QFile::rename(z02, away));
        const QString joined = path(QStringLiteral("m-joined.zip"));

        QList<int> asked;
        QCOMPARE(joinSplitSet(zip, joined,
                              [&](int n) {
                                  asked << n;
                                  return false;
                              }),
                 190);
        // Exactly one prompt, for disk 2.
        QCOMPARE(asked, QList<int>{2});
        QVERIFY(!QFile::exists(joined));

        asked.clear();
        QCOMPARE(joinSplitSet(zip, joined,
                              [&](int n) {
                                  asked << n;
                                  if (asked.size() ==
                                      2) { // the user puts the disk in at the second prompt
                                      QFile::rename(away, z02);
                                  }
                                  // The first yes comes while m.z02 is still away, so disk 2 is
                                  // asked for again; the second yes finds it back.
                                  return true;
                              }),
                 0);
        QCOMPARE(asked, (QList<int>{2, 2}));
        // The join then resumes and gives back the source byte for byte.
        QCOMPARE(peer::readFile(joined), peer::readFile(sources_.value(QStringLiteral("zip"))));
    }

    // Cancel at any disk prompt or through progress: 190 and no volume left behind.
    void cancelRemovesVolumes_data() {
        QTest::addColumn<int>("cancelAtDisk"); // -1: cancel through progress
        QTest::newRow("first volume") << 1;
        QTest::newRow("second volume") << 2;
        QTest::newRow("last volume") << 0;
        QTest::newRow("progress") << -1;
    }
    void cancelRemovesVolumes() {
        QFETCH(int, cancelAtDisk);
        const QString dir = freshDir(QStringLiteral("cancel"));
        const QString zip = dir + QStringLiteral("/c.zip");
        int progressCalls = 0;
        const int rc = writeSplitSet(
            sources_.value(QStringLiteral("zip")), zip, 65536,
            [&](int n) { return n != cancelAtDisk; },
            [&](qint64 done, qint64 total) {
                // QVERIFY needs a void function, hence the immediately called lambda inside the
                // bool callback.
                [&] { QVERIFY(done <= total); }();
                // In progress mode the third call returns false; in the other rows progress never
                // cancels.
                return cancelAtDisk != -1 || ++progressCalls < 3;
            });
        QCOMPARE(rc, 190);
        // Every volume written before the cancel must be gone.
        QCOMPARE(peer::filesIn(dir), QStringList{});
    }

    // A full disk (writes fail with ENOSPC) gives 150 and removes what was written.
    void fullDisk_data() {
        QTest::addColumn<QString>("fullVolume");
        QTest::newRow("second volume") << "f.z02";
        QTest::newRow("last volume") << "f.zip";
    }
    void fullDisk() {
        QFETCH(QString, fullVolume);
        // /dev/full is a Linux device; elsewhere the test is skipped.
        if (!QFileInfo::exists(QStringLiteral("/dev/full"))) {
            QSKIP("no /dev/full");
        }
        const QString dir = freshDir(QStringLiteral("full"));
        // The volume's name points at /dev/full, so writing that volume fails with ENOSPC after
        // the earlier ones succeeded.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), dir + QLatin1Char('/') + fullVolume));
        QCOMPARE(
            write(sources_.value(QStringLiteral("zip")), dir + QStringLiteral("/f.zip"), 65536),
            150);
        // filesIn must report nothing once the write has failed.
        QCOMPARE(peer::filesIn(dir), QStringList{});
    }

    void badInput_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("result");
        // Holds the end record signature many times with nothing real behind it.
        const QByteArray garbage = QByteArray("PK\x05\x06 not really an archive").repeated(40);
        QTest::newRow("write: missing source") << "write" << false << QByteArray() << 100;
        QTest::newRow("write: not an archive") << "write" << true << garbage << 110;
        QTest::newRow("write: empty file") << "write" << true << QByteArray() << 110;
        QTest::newRow("join: missing") << "join" << false << QByteArray() << 100;
        QTest::newRow("join: not an archive") << "join" << true << garbage << 110;
        QTest::newRow("join: empty file") << "join" << true << QByteArray() << 110;
        QByteArray hostile(22, '\0'); // end record claiming 65535 disks and a huge directory
        hostile.replace(0, 4, "PK\x05\x06");
        hostile.replace(4, 8, QByteArray("\xfe\xff\x00\x00\xff\xff\xff\xff", 8));
        hostile.replace(12, 8, QByteArray("\xff\xff\xff\x7f\x00\x00\x00\x00", 8));
        QTest::newRow("join: hostile end record, volumes missing")
            << "join" << true << hostile << 190;
    }
    void badInput() {
        QFETCH(QString, operation);
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        QFETCH(int, result);
        const QString dir = freshDir(QStringLiteral("bad"));
        const QString input = dir + QStringLiteral("/in.zip");
        if (exists) {
            QVERIFY(peer::writeFile(input, content));
        }
        // The output gets its own subfolder, so the check counts only what the operation left
        // there.
        const QString out = dir + QStringLiteral("/out/o.zip");
        QDir().mkpath(dir + QStringLiteral("/out"));
        int asked = 0;
        const int rc = operation == QLatin1String("write")
                           ? writeSplitSet(input, out, 65536, [](int) { return true; })
                           : joinSplitSet(input, out, [&](int) { return ++asked < 3; });
        QCOMPARE(rc, result);
        QCOMPARE(peer::filesIn(dir + QStringLiteral("/out")), QStringList{});
        // The prompt is never called more than three times.
        QVERIFY(asked <= 3);
    }

    // Damaged input never crashes or hangs: random bytes overwritten in a set's volumes (join)
    // or in a normal archive's directory (write). Joining checks the structure, not the data it
    // copies, so a 0 for a set with damaged entry data is right.
    void damagedInputNeverCrashes() {
        const QString dir = freshDir(QStringLiteral("fuzzset"));
        const QString zip = dir + QStringLiteral("/f.zip");
        // 8192-byte volumes of small.zip give a set of several volumes.
        QCOMPARE(write(path(QStringLiteral("small.zip")), zip, 8192), 0);
        const QStringList volumes = splitVolumePaths(zip);
        QVERIFY(volumes.size() > 3);
        // Original bytes of each volume, written back after every round so damage never piles up.
        QHash<QString, QByteArray> pristine;
        for (const QString &v : volumes) {
            pristine.insert(v, peer::readFile(v));
        }
        const QByteArray normal = peer::readFile(path(QStringLiteral("small.zip")));
        // Fixed seed, so the rounds repeat exactly.
        QRandomGenerator rng(77);
        const QString joined = path(QStringLiteral("fuzz-joined.zip"));
        const QString outDir = freshDir(QStringLiteral("fuzzout"));
        for (int round = 0; round < 120; ++round) {
            // Most damage goes to the last volume, where the directory is.
            const QString victim =
                round % 3 ? volumes.last() : volumes[rng.bounded(int(volumes.size()))];
            QByteArray v = pristine.value(victim);
            const int hits = 1 + int(rng.bounded(6));
            for (int h = 0; h < hits; ++h) {
                v[rng.bounded(int(v.size()))] = char(rng.generate());
            }
            // Every tenth round also cuts the damaged volume at a random length.
            if (round % 10 == 9) {
                v.truncate(rng.bounded(int(v.size())));
            }
            QVERIFY(peer::writeFile(victim, v));
            int asked = 0;
            // The prompt accepts the first ask and declines the second, so a volume that stays
            // missing ends in 190 rather than asking forever.
            const int rc = joinSplitSet(zip, joined, [&](int) { return ++asked < 2; });
            QVERIFY2(rc == 0 || rc == 110 || rc == 190, qPrintable(QString::number(rc)));
            // The joined file exists exactly when the join reports success.
            QCOMPARE(QFile::exists(joined), rc == 0);
            QVERIFY(peer::writeFile(victim, pristine.value(victim)));
            QFile::remove(joined);

            QByteArray n = normal;
            for (int h = 0; h < hits; ++h) {
                // Overwrites bytes among the last 4000 of the normal archive.
                n[n.size() - 1 - rng.bounded(4000)] = char(rng.generate()); // in the directory
            }
            const QString damagedNormal = path(QStringLiteral("fuzz-normal.zip"));
            QVERIFY(peer::writeFile(damagedNormal, n));
            const int wrc = writeSplitSet(damagedNormal, outDir + QStringLiteral("/o.zip"), 16384,
                                          [](int) { return true; });
            // 300, the code for records that cannot be placed in volumes of the given size, is
            // accepted as well.
            QVERIFY2(wrc == 0 || wrc == 110 || wrc == 300, qPrintable(QString::number(wrc)));
            if (wrc != 0) {
                QCOMPARE(peer::filesIn(outDir), QStringList{});
            }
            // Removes a successful write's volumes before the next round.
            for (const QString &f : peer::filesIn(outDir)) {
                QFile::remove(outDir + QLatin1Char('/') + f);
            }
        }
    }

    void volumeSizeTooSmall() {
        const QString dir = freshDir(QStringLiteral("tiny"));
        // One byte below kMinimumVolumeSize is refused with 300, and no volume may be created.
        QCOMPARE(writeSplitSet(sources_.value(QStringLiteral("zip")),
                               dir + QStringLiteral("/t.zip"), kMinimumVolumeSize - 1,
                               [](int) { return true; }),
                 300);
        QCOMPARE(peer::filesIn(dir), QStringList{});
    }

    void volumeNames_data() {
        QTest::addColumn<QString>("zip");
        QTest::addColumn<int>("disk");
        QTest::addColumn<QString>("volume");
        // Disk 0 is the last volume and keeps the .zip name.
        QTest::newRow("last") << "/d/a.zip" << 0 << "/d/a.zip";
        QTest::newRow("first") << "/d/a.zip" << 1 << "/d/a.z01";
        // Numbers take at least two digits and grow past them: 1 gives z01, 100 gives z100.
        QTest::newRow("hundredth") << "/d/a.zip" << 100 << "/d/a.z100";
        // The case of the original suffix is kept.
        QTest::newRow("upper case") << "/D/A.ZIP" << 7 << "/D/A.Z07";
        // Any suffix is replaced; a dot in a folder name is not taken for one.
        QTest::newRow("other suffix") << "/d/a.b/c.arc" << 3 << "/d/a.b/c.z03";
        // Without a suffix the volume suffix is appended.
        QTest::newRow("no suffix") << "/d/a.b/c" << 3 << "/d/a.b/c.z03";
    }
    void volumeNames() {
        QFETCH(QString, zip);
        QFETCH(int, disk);
        QFETCH(QString, volume);
        QCOMPARE(splitVolumePath(zip, disk), volume);
    }

    // More than 65,535 entries: ZIP64 end records with their disk fields.
    void manyEntries() {
        const QString many = path(QStringLiteral("many.zip"));
        // 70000 entries exceed the 65,535 a classic end record can count, so ZIP64 end records are
        // needed.
        const auto made = peer::python(QString::fromUtf8(peer::kPythonZip),
                                       {many, QStringLiteral("many"), QStringLiteral("70000")});
        QVERIFY2(made.ok(), qPrintable(made.output));
        const QString dir = freshDir(QStringLiteral("manyset"));
        const QString zip = dir + QStringLiteral("/many.zip");
        QCOMPARE(write(many, zip, 1 << 20), 0);
        QVERIFY(isSplitArchive(zip));
        checkLayout(zip, 1 << 20);
        const auto t7 = peer::run(QStringLiteral("7zz"), {QStringLiteral("t"), zip});
        // 7-Zip must count all 70000 files; on failure only the last 400 characters of its output
        // are printed.
        QVERIFY2(t7.output.contains(QLatin1String("Everything is Ok")) &&
                     t7.output.contains(QLatin1String("Files: 70000")),
                 qPrintable(t7.output.right(400)));
        checkInfoZipJoin(zip);
        const QString joined = path(QStringLiteral("many-joined.zip"));
        QCOMPARE(joinSplitSet(zip, joined, {}), 0);
        const auto t = peer::run(QStringLiteral("unzip"), {QStringLiteral("-tq"), joined});
        QVERIFY2(t.ok(), qPrintable(t.output.right(400)));
    }
};

QTEST_GUILESS_MAIN(TestSplit)
#include "tst_split.moc"
