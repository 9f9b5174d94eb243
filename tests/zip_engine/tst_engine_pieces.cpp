// Large entries compressed in pieces: the seal that joins independently compressed pieces into
// one deflate stream, the piece index in the central record, decoding on all cores, and what an
// index that does not fit its entry does.

#include "support/EngineTestSupport.h"

#include "zip_engine/DeflatePieces.h"
#include "zip_engine/ZipRecords.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <libdeflate.h>
#include <zlib.h>

using namespace enginetest;
using zip_engine::detail::inflatePiece;
using zip_engine::detail::parsePieceIndex;
using zip_engine::detail::PieceIndex;
using zip_engine::detail::pieceIndexField;
using zip_engine::detail::sealPiece;
using zip_engine::records::le16;
using zip_engine::records::le32;

namespace {

enum class Kind { Random, Zeros, Text, Mixed };

QByteArray dataOf(Kind kind, qint64 size, quint32 seed) {
    switch (kind) {
    case Kind::Random:
        return sampleData(size, seed, false);
    case Kind::Zeros:
        return QByteArray(size, '\0');
    case Kind::Text:
        return sampleData(size, seed);
    case Kind::Mixed:
        break;
    }
    // Runs of text, noise and zeros of a few kilobytes each.
    QByteArray out;
    for (quint32 i = 0; out.size() < size; ++i) {
        const qint64 run = 3000 + (i * 7919) % 5000;
        out += i % 3 == 0   ? sampleData(run, seed + i)
               : i % 3 == 1 ? sampleData(run, seed + i, false)
                            : QByteArray(run, '\0');
    }
    out.truncate(size);
    return out;
}

QByteArray compress(const QByteArray &plain, int level) {
    libdeflate_compressor *c = libdeflate_alloc_compressor(level);
    QByteArray out(qsizetype(libdeflate_deflate_compress_bound(c, size_t(plain.size())) + 8), '\0');
    const size_t n = libdeflate_deflate_compress(c, plain.constData(), size_t(plain.size()),
                                                 out.data(), size_t(out.size()));
    libdeflate_free_compressor(c);
    out.resize(qsizetype(n));
    return out;
}

/// Inflates a raw deflate stream with zlib: the bytes, whether the stream ended exactly at the
/// end of the input, and the unused bits of its last byte.
struct Inflated {
    QByteArray plain;
    bool endedAtEnd = false;
    int unusedBits = -1;
};
Inflated inflateRaw(const QByteArray &deflate) {
    Inflated r;
    z_stream zs{};
    inflateInit2(&zs, -MAX_WBITS);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(deflate.constData()));
    zs.avail_in = uInt(deflate.size());
    QByteArray buf(1 << 16, '\0');
    int rc = Z_OK;
    while (rc == Z_OK) {
        // Stopping at block ends: after the final block's end the unused bits are told.
        if ((zs.data_type & 128) && (zs.data_type & 64)) {
            r.unusedBits = zs.data_type & 7;
        }
        zs.next_out = reinterpret_cast<Bytef *>(buf.data());
        zs.avail_out = uInt(buf.size());
        rc = inflate(&zs, Z_BLOCK);
        r.plain.append(buf.constData(), buf.size() - qsizetype(zs.avail_out));
    }
    r.endedAtEnd = rc == Z_STREAM_END && zs.avail_in == 0;
    inflateEnd(&zs);
    return r;
}

/// A piece as the engine's reader decodes it: on its own, and only when it is provably its part
/// of the one stream.
bool decodesAlone(const QByteArray &sealed, const QByteArray &plain, bool last) {
    std::vector<uchar> out(size_t(plain.size()) + 1);
    return inflatePiece(reinterpret_cast<const uchar *>(sealed.constData()), sealed.size(),
                        out.data(), plain.size(), last) &&
           QByteArray(reinterpret_cast<const char *>(out.data()), plain.size()) == plain;
}

/// Where things are in an archive of our own (no comment, no ZIP64): the piece index field of
/// the entry named `name` (its id's offset in the file) and where that entry's data starts.
struct Located {
    qint64 fieldAt = -1;
    qint64 dataAt = -1;
    qint64 compressedSize = 0;
};
Located locate(const QByteArray &zip, const QByteArray &name) {
    Located l;
    const auto *d = reinterpret_cast<const uchar *>(zip.constData());
    const qint64 end = zip.size() - zip_engine::records::kEndSize;
    qint64 p = le32(d + end + 16);
    while (p + 46 <= end && le32(d + p) == zip_engine::records::kCentralSig) {
        const int nameLen = le16(d + p + 28);
        const int extraLen = le16(d + p + 30);
        const int commentLen = le16(d + p + 32);
        if (zip.mid(p + 46, nameLen) == name) {
            const qint64 local = le32(d + p + 42);
            l.dataAt = local + 30 + le16(d + local + 26) + le16(d + local + 28);
            l.compressedSize = le32(d + p + 20);
            for (qint64 x = p + 46 + nameLen; x + 4 <= p + 46 + nameLen + extraLen;
                 x += 4 + le16(d + x + 2)) {
                if (le16(d + x) == zip_engine::records::kPieceIndexId) {
                    l.fieldAt = x;
                }
            }
        }
        p += 46 + nameLen + extraLen + commentLen;
    }
    return l;
}

void put32At(QByteArray &b, qint64 at, quint32 v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = char(v >> (8 * i));
    }
}

} // namespace

class TestEnginePieces : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_big;      ///< the archive holding big.bin in pieces (made once)
    QByteArray m_plain; ///< big.bin
    int m_counter = 0;

    QString fresh(const QString &stem) {
        const QString p = m_tmp.filePath(QStringLiteral("%1%2").arg(stem).arg(++m_counter));
        QDir().mkpath(p);
        return p;
    }

    /// Tests and extracts `zip` with the engine: the two result codes, and whether big.bin came
    /// out whole (or not at all).
    struct Read {
        int test = -1;
        int extract = -1;
        bool whole = false;
        bool absent = false;
        QStringList skipped;
    };
    Read readBack(const QString &zip) {
        Read r;
        ZipEngine e;
        Recorder rec;
        rec.attach(e);
        e.setArchivePath(win(zip));
        r.test = e.VerifyArchive();
        const QString out = fresh("out");
        e.setTargetFolder(win(out));
        e.setFileSpecList("*.*");
        r.extract = e.UnpackFiles(0);
        r.whole = readFile(out + "/big.bin") == m_plain;
        r.absent = !QFileInfo::exists(out + "/big.bin");
        r.skipped = rec.skipped;
        return r;
    }

    QString withBytes(const QByteArray &bytes) {
        const QString zip = fresh("mut") + "/a.zip";
        writeFile(zip, bytes);
        return zip;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        // 9 pieces of 1 MiB and a short last one, of every kind of data.
        m_plain = dataOf(Kind::Mixed, (9 << 20) + 54321, 5);
        const QString src = fresh("src");
        writeFile(src + "/big.bin", m_plain);
        writeFile(src + "/small.txt", sampleData(5000, 3));
        m_big = fresh("big") + "/big.zip";
        ZipEngine e;
        e.setArchivePath(win(m_big));
        e.setPackingLevel(6);
        e.setFileSpecList(win(src) + "\\*.*");
        QCOMPARE(e.PackFiles(0), qint16(0));
    }

    // Pieces compressed on their own at every level, sealed and put one after the other, are
    // one deflate stream that zlib inflates to the whole, ending exactly at its last byte; each
    // piece also decodes alone the way the engine's reader decodes it, which takes a piece but
    // the last only once sealed. The piece lengths vary until each piece's last block has ended
    // at every bit of a byte.
    void sealedPiecesJoin_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("level");
        const char *names[] = {"random", "zeros", "text", "mixed"};
        for (int k = 0; k < 4; ++k) {
            for (int level = 1; level <= 9; ++level) {
                QTest::addRow("%s, level %d", names[k], level) << k << level;
            }
        }
    }

    void sealedPiecesJoin() {
        QFETCH(int, kind);
        QFETCH(int, level);
        const QByteArray all = dataOf(Kind(kind), 400 << 10, quint32(kind * 10 + level));
        QSet<int> endBits;
        int tried = 0;
        for (qint64 len = 1; len <= (128 << 10) && (endBits.size() < 8 || tried < 12);
             len = len < 64 ? len + 1 : len * 5 / 4 + 7, ++tried) {
            // Two full pieces and a shorter last one.
            const QByteArray parts[3] = {all.left(len), all.mid(len, len),
                                         all.mid(2 * len, len / 3 + 1)};
            QByteArray joined;
            for (int i = 0; i < 3; ++i) {
                QByteArray piece = compress(parts[i], level);
                const bool last = i == 2;
                if (!last) {
                    endBits.insert(inflateRaw(piece).unusedBits);
                    QVERIFY2(!decodesAlone(piece, parts[i], false),
                             qPrintable(QString::number(len)));
                    QVERIFY2(sealPiece(piece, parts[i].size()), qPrintable(QString::number(len)));
                }
                QVERIFY2(decodesAlone(piece, parts[i], last), qPrintable(QString::number(len)));
                joined += piece;
            }
            const Inflated r = inflateRaw(joined);
            QVERIFY2(r.endedAtEnd, qPrintable(QString::number(len)));
            QVERIFY2(r.plain == parts[0] + parts[1] + parts[2], qPrintable(QString::number(len)));
        }
        QCOMPARE(endBits.size(), 8);
    }

    // A stream that is not what the caller says is refused, never sealed.
    void sealRefusesOtherStreams() {
        const QByteArray plain = dataOf(Kind::Text, 100000, 1);
        const QByteArray good = compress(plain, 6);
        QByteArray b = good.left(good.size() - 3);
        QVERIFY(!sealPiece(b, plain.size())); // cut short
        b = good;
        QVERIFY(!sealPiece(b, plain.size() - 1)); // more bytes than said
        b = good + "x";
        QVERIFY(!sealPiece(b, plain.size())); // bytes after its end
        b = QByteArray();
        QVERIFY(!sealPiece(b, 0));
        b = good;
        QVERIFY(sealPiece(b, plain.size()));
    }

    // The field written is the field read back; an index that does not fit the entry, or of
    // another version, is not used (the entry is then read as one stream).
    void indexField_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("parsed");
        QTest::newRow("as written") << 0 << true;
        QTest::newRow("version 2") << 1 << false;
        QTest::newRow("count one more") << 2 << false;
        QTest::newRow("a length one more") << 3 << false;
        QTest::newRow("a length zero") << 4 << false;
        QTest::newRow("piece size doubled") << 5 << false;
        QTest::newRow("cut short") << 6 << false;
        QTest::newRow("a length past any deflate") << 7 << false;
        QTest::newRow("count 0") << 8 << false;
        QTest::newRow("count 2^32 - 1") << 9 << false;
        QTest::newRow("piece size 0") << 10 << false;
        QTest::newRow("piece size 2^32 - 1") << 11 << false;
        QTest::newRow("a length 2^32 - 1") << 12 << false;
    }

    void indexField() {
        QFETCH(int, change);
        QFETCH(bool, parsed);
        PieceIndex index;
        index.pieceSize = 1 << 20;
        index.lengths = {400000, 300000, 5000};
        const qint64 csize = 705000;
        const qint64 usize = (2 << 20) + 100000;
        const QByteArray field = pieceIndexField(index);
        QCOMPARE(int(le16(reinterpret_cast<const uchar *>(field.constData()))),
                 int(zip_engine::records::kPieceIndexId));
        QByteArray payload = field.mid(4);
        QCOMPARE(payload.size(), 9 + 4 * 3);
        qint64 c = csize;
        switch (change) {
        case 1:
            payload[0] = 2;
            break;
        case 2:
            put32At(payload, 5, 4);
            break;
        case 3:
            put32At(payload, 9, 400001);
            break;
        case 4:
            put32At(payload, 17, 0);
            put32At(payload, 9, 405000);
            break;
        case 5:
            put32At(payload, 1, 2 << 20);
            break;
        case 6:
            payload.chop(4);
            break;
        case 7:
            put32At(payload, 17, 3 << 20); // the short last piece "compressed" to 3 MiB
            c = 700000 + (3 << 20);
            break;
        case 8:
            put32At(payload, 5, 0);
            break;
        case 9:
            put32At(payload, 5, 0xffffffff);
            break;
        case 10:
            put32At(payload, 1, 0);
            break;
        case 11:
            put32At(payload, 1, 0xffffffff);
            break;
        case 12:
            put32At(payload, 13, 0xffffffff);
            c = 405000 + 0xffffffffLL;
            break;
        }
        const auto got = parsePieceIndex(payload, c, usize);
        QCOMPARE(got.has_value(), parsed);
        if (parsed) {
            QCOMPARE(got->pieceSize, index.pieceSize);
            QCOMPARE(got->lengths, index.lengths);
        }
    }

    // A large entry goes in pieces with its index in the central record; the engine reads it
    // back with the index and, with the field renamed to one it does not know, as one stream.
    void piecedRoundTrip_data() {
        QTest::addColumn<bool>("withIndex");
        QTest::newRow("through the piece index") << true;
        QTest::newRow("as one stream") << false;
    }

    void piecedRoundTrip() {
        QFETCH(bool, withIndex);
        QByteArray zip = readFile(m_big);
        const Located l = locate(zip, "big.bin");
        QVERIFY(l.fieldAt > 0);
        const auto *f = reinterpret_cast<const uchar *>(zip.constData()) + l.fieldAt;
        QCOMPARE(int(le16(f + 2)), 9 + 4 * 10);
        QCOMPARE(int(f[4]), 1);
        QCOMPARE(le32(f + 5), quint32(1 << 20));
        QCOMPARE(le32(f + 9), quint32(10));
        qint64 sum = 0;
        for (int i = 0; i < 10; ++i) {
            sum += le32(f + 13 + 4 * i);
        }
        QCOMPARE(sum, l.compressedSize);
        QCOMPARE(locate(zip, "small.txt").fieldAt, qint64(-1)); // small: one piece, no index
        if (!withIndex) {
            zip[l.fieldAt] = char(zip[l.fieldAt] + 1);
        }
        const Read r = readBack(withBytes(zip));
        QCOMPARE(r.test, 0);
        QCOMPARE(r.extract, 0);
        QVERIFY(r.whole);
    }

    // Changes of the archive copy the pieced entry with its central record, index included; a
    // repair, normal or aggressive, drops the index (also one whose boundaries were shifted),
    // so that the entry is read as one stream. Either way it reads back whole, and the peers
    // read the repaired archive.
    void indexAfterChanges_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("shifted");
        QTest::addColumn<bool>("indexKept");
        QTest::newRow("another entry deleted") << 0 << false << true;
        QTest::newRow("a file added") << 1 << false << true;
        QTest::newRow("repaired") << 2 << false << false;
        QTest::newRow("repaired aggressively") << 3 << false << false;
        QTest::newRow("repaired, its index shifted") << 2 << true << false;
        QTest::newRow("repaired aggressively, its index shifted") << 3 << true << false;
    }

    void indexAfterChanges() {
        QFETCH(int, change);
        QFETCH(bool, shifted);
        QFETCH(bool, indexKept);
        QByteArray bytes = readFile(m_big);
        if (shifted) {
            const Located l = locate(bytes, "big.bin");
            const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
            put32At(bytes, l.fieldAt + 13, le32(d + l.fieldAt + 13) - 1000);
            put32At(bytes, l.fieldAt + 17, le32(d + l.fieldAt + 17) + 1000);
        }
        const QString zip = withBytes(bytes);
        ZipEngine e;
        e.setArchivePath(win(zip));
        if (change == 0) {
            e.setFileSpecList("small.txt");
            QCOMPARE(e.DeleteEntries(), qint16(0));
        } else if (change == 1) {
            const QString src = fresh("add");
            writeFile(src + "/added.txt", sampleData(1000, 9));
            e.setFileSpecList(win(src) + "\\added.txt");
            QCOMPARE(e.PackFiles(0), qint16(0));
        } else {
            QCOMPARE(e.RepairArchive(change == 3), qint16(0));
        }
        const Located l = locate(readFile(zip), "big.bin");
        QVERIFY(l.dataAt > 0);
        QCOMPARE(l.fieldAt > 0, indexKept);
        const Read r = readBack(zip);
        QCOMPARE(r.test, 0);
        QCOMPARE(r.extract, 0);
        QVERIFY(r.whole);
        if (havePeer("unzip")) {
            const Run t = run("unzip", {"-t", zip});
            QVERIFY2(t.code == 0, t.out.constData());
        }
    }

    // Peers read the pieced entry as the ordinary deflate stream it is.
    void peersReadPieces() {
        REQUIRE_PEER("unzip");
        const Run t = run("unzip", {"-t", m_big});
        QVERIFY2(t.code == 0, t.out.constData());
        if (havePeer("7zz")) {
            const Run s = run("7zz", {"t", m_big});
            QVERIFY2(s.code == 0, s.out.constData());
        }
        if (havePeer("python3")) {
            const Run p = run("python3", {"-c",
                                          "import sys,zipfile\n"
                                          "sys.exit(0 if zipfile.ZipFile(sys.argv[1]).testzip()"
                                          " is None else 1)\n",
                                          m_big});
            QVERIFY2(p.code == 0, p.out.constData());
        }
    }

    // An index that does not fit its entry is only a hint not taken: the entry reads as the one
    // stream it is, whole, exactly as with the field renamed to one the engine does not know.
    // Only damage of the data itself fails the entry's test and skips it as damaged when
    // extracted, leaving no file, with the index as without it.
    void wrongIndex_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("dataIntact");
        QTest::newRow("a boundary moved into a block") << 0 << true;
        QTest::newRow("two lengths swapped") << 1 << true;
        QTest::newRow("lengths not adding up") << 2 << true;
        QTest::newRow("count one less") << 3 << true;
        QTest::newRow("piece size halved, count to match") << 4 << true;
        QTest::newRow("a piece ending the stream early") << 5 << false;
        QTest::newRow("a boundary one byte late") << 6 << true;
    }

    void wrongIndex() {
        QFETCH(int, change);
        QFETCH(bool, dataIntact);
        QByteArray zip = readFile(m_big);
        const Located l = locate(zip, "big.bin");
        const qint64 lengths = l.fieldAt + 13;
        const auto len = [&](int i) {
            return le32(reinterpret_cast<const uchar *>(zip.constData()) + lengths + 4 * i);
        };
        const quint32 l0 = len(0);
        const quint32 l1 = len(1);
        switch (change) {
        case 0:
            put32At(zip, lengths, l0 - 1000);
            put32At(zip, lengths + 4, l1 + 1000);
            break;
        case 1:
            QVERIFY(l0 != l1);
            put32At(zip, lengths, l1);
            put32At(zip, lengths + 4, l0);
            break;
        case 2:
            put32At(zip, lengths + 4, l1 + 1);
            break;
        case 3:
            put32At(zip, l.fieldAt + 9, 9);
            break;
        case 4:
            // 20 pieces of 512 KiB, with room for 10 lengths only.
            put32At(zip, l.fieldAt + 5, 512 << 10);
            put32At(zip, l.fieldAt + 9, 20);
            break;
        case 5:
            // The final-block bit in the first block header of the second piece.
            zip[l.dataAt + l0] = char(zip[l.dataAt + l0] | 1);
            break;
        case 6:
            put32At(zip, lengths, l0 + 1);
            put32At(zip, lengths + 4, l1 - 1);
            break;
        }
        const Read withIndex = readBack(withBytes(zip));
        zip[l.fieldAt] = char(zip[l.fieldAt] + 1);
        const Read without = readBack(withBytes(zip));
        for (const Read &r : {withIndex, without}) {
            if (dataIntact) {
                QCOMPARE(r.test, 0);
                QCOMPARE(r.extract, 0);
                QVERIFY(r.whole);
                QCOMPARE(r.skipped, QStringList());
            } else {
                QCOMPARE(r.test, int(ZipEngine::TestFailed));
                QCOMPARE(r.extract, int(ZipEngine::EntryDataDamaged));
                QVERIFY(r.absent);
                QCOMPARE(r.skipped, (QStringList{"big.bin|6", "big.bin|6"})); // test, extract
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestEnginePieces)
#include "tst_engine_pieces.moc"
