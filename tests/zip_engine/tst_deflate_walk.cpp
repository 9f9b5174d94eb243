// The walk of a deflate stream's blocks that seals compressed pieces and decodes them: it must
// find what zlib's inflate finds (how many bytes the stream holds, where its final block starts
// and ends), decode the same bytes and refuse every stream inflate refuses; and a stream cut off
// where a piece ends is taken only when the cut lies right after an empty stored block.

#include "support/EngineTestSupport.h"

#include "zip_engine/DeflateWalk.h"

#include <QtTest>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <random>
#include <vector>

using zip_engine::detail::DeflateEnd;
using zip_engine::detail::DeflateShape;
using zip_engine::detail::inflateDeflate;
using zip_engine::detail::walkDeflate;

namespace {

constexpr qint64 kMaxPlain = 16 << 20;

/// Bits packed lowest first, as deflate packs them.
class BitWriter {
public:
    void bits(quint32 value, int n) {
        for (int i = 0; i < n; ++i) {
            bit((value >> i) & 1);
        }
    }
    /// A Huffman code goes highest bit first.
    void code(quint32 c, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bit((c >> i) & 1);
        }
    }
    void align() {
        while (m_count % 8) {
            bit(0);
        }
    }
    QByteArray data() const { return m_data; }

private:
    void bit(quint32 b) {
        if (m_count % 8 == 0) {
            m_data.append('\0');
        }
        if (b) {
            m_data[m_data.size() - 1] = char(uchar(m_data.back()) | (1u << (m_count % 8)));
        }
        ++m_count;
    }
    QByteArray m_data;
    qint64 m_count = 0;
};

/// The canonical Huffman codes of `lengths`.
std::vector<quint32> canonicalCodes(const std::vector<int> &lengths) {
    int count[16] = {};
    for (int l : lengths) {
        ++count[l];
    }
    count[0] = 0;
    quint32 next[16] = {};
    quint32 code = 0;
    for (int l = 1; l < 16; ++l) {
        code = (code + quint32(count[l - 1])) << 1;
        next[l] = code;
    }
    std::vector<quint32> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s]) {
            codes[s] = next[lengths[s]]++;
        }
    }
    return codes;
}

/// What a Huffman block holds: literals, matches (length, distance) and the end of the block;
/// Raw writes a literal/length symbol and a distance symbol as they are, without extra bits.
struct Op {
    enum Kind { Literal, Match, End, Raw } kind;
    int a = 0;
    int b = 0;
};

constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                               33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

template <size_t N> int slotOf(const int (&base)[N], int value) {
    int i = 0;
    while (i + 1 < int(N) && base[i + 1] <= value) {
        ++i;
    }
    return i;
}

void writeOps(BitWriter &w, const std::vector<Op> &ops, const std::vector<int> &litlen,
              const std::vector<int> &dist) {
    const std::vector<quint32> lc = canonicalCodes(litlen);
    const std::vector<quint32> dc = canonicalCodes(dist);
    const auto sym = [&](int s) { w.code(lc[size_t(s)], litlen[size_t(s)]); };
    for (const Op &op : ops) {
        if (op.kind == Op::Literal) {
            sym(op.a);
        } else if (op.kind == Op::End) {
            sym(256);
        } else if (op.kind == Op::Raw) {
            sym(op.a);
            w.code(dc[size_t(op.b)], dist[size_t(op.b)]);
        } else {
            const int l = slotOf(kLengthBase, op.a);
            sym(257 + l);
            w.bits(quint32(op.a - kLengthBase[l]), kLengthExtra[l]);
            const int d = slotOf(kDistBase, op.b);
            w.code(dc[size_t(d)], dist[size_t(d)]);
            w.bits(quint32(op.b - kDistBase[d]), kDistExtra[d]);
        }
    }
}

std::vector<int> fixedLitlen() {
    std::vector<int> l(288, 8);
    std::fill(l.begin() + 144, l.begin() + 256, 9);
    std::fill(l.begin() + 256, l.begin() + 280, 7);
    return l;
}

void writeFixed(BitWriter &w, const std::vector<Op> &ops, bool final = true) {
    w.bits(final, 1);
    w.bits(1, 2);
    writeOps(w, ops, fixedLitlen(), std::vector<int>(32, 5));
}

void writeStored(BitWriter &w, const QByteArray &bytes, bool final = true, int lengthDelta = 0,
                 quint32 complementXor = 0) {
    w.bits(final, 1);
    w.bits(0, 2);
    w.align();
    const quint32 len = quint32(bytes.size() + lengthDelta);
    w.bits(len, 16);
    w.bits((~len & 0xffff) ^ complementXor, 16);
    for (char c : bytes) {
        w.bits(uchar(c), 8);
    }
}

/// A dynamic block: its codes' lengths, how they are written and what it holds.
struct Dynamic {
    std::vector<int> litlen;
    std::vector<int> dist;
    int litlenCount = -1; ///< as written, when not litlen.size()
    int distCount = -1;
    /// The code length code: symbols 0-12 of 4 bits, 13-18 of 5 (a complete code).
    std::vector<int> codeLengthLengths = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5};
    /// Written in place of the lengths when not empty: code length symbols and their extra
    /// bits (value, bit count).
    std::vector<std::array<int, 3>> lengthSymbols;
    std::vector<Op> ops;
    bool final = true;
};

void writeDynamic(BitWriter &w, const Dynamic &d) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.bits(d.final, 1);
    w.bits(2, 2);
    w.bits(quint32((d.litlenCount >= 0 ? d.litlenCount : int(d.litlen.size())) - 257), 5);
    w.bits(quint32((d.distCount >= 0 ? d.distCount : int(d.dist.size())) - 1), 5);
    w.bits(19 - 4, 4);
    for (int i = 0; i < 19; ++i) {
        w.bits(quint32(d.codeLengthLengths[size_t(order[i])]), 3);
    }
    const std::vector<quint32> cc = canonicalCodes(d.codeLengthLengths);
    const auto lengthSym = [&](int s) { w.code(cc[size_t(s)], d.codeLengthLengths[size_t(s)]); };
    if (!d.lengthSymbols.empty()) {
        for (const auto &[s, extra, n] : d.lengthSymbols) {
            lengthSym(s);
            w.bits(quint32(extra), n);
        }
    } else {
        for (int l : d.litlen) {
            lengthSym(l);
        }
        for (int l : d.dist) {
            lengthSym(l);
        }
    }
    writeOps(w, d.ops, d.litlen, d.dist);
}

/// Literals 'a' and 'b', the end and length symbol 257 (3 bytes) in 2 bits each; distances 1
/// and 2 in one bit each: a block of "ab", a match of 3 at distance 2 ("aba"), the end.
Dynamic smallDynamic() {
    Dynamic d;
    d.litlen.assign(258, 0);
    d.litlen['a'] = d.litlen['b'] = d.litlen[256] = d.litlen[257] = 2;
    d.dist = {1, 1};
    d.ops = {{Op::Literal, 'a'}, {Op::Literal, 'b'}, {Op::Match, 3, 2}, {Op::End}};
    return d;
}

QByteArray dynamicStream(const std::function<void(Dynamic &)> &change) {
    Dynamic d = smallDynamic();
    change(d);
    BitWriter w;
    writeDynamic(w, d);
    return w.data();
}

/// What zlib's inflate makes of a raw deflate stream (no history before it): the bytes it
/// decodes to (into `bytes` when given) and where its final block starts and ends; nullopt when
/// inflate fails, the input ends first, or it decodes to more than kMaxPlain bytes.
std::optional<DeflateShape> zlibShape(const QByteArray &deflate, QByteArray *bytes = nullptr) {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    const auto *start = reinterpret_cast<const Bytef *>(deflate.constData());
    zs.next_in = const_cast<Bytef *>(start);
    zs.avail_in = uInt(deflate.size());
    QByteArray sink(1 << 16, '\0');
    DeflateShape shape;
    qint64 produced = 0;
    qint64 blockStart = 0;
    int rc = Z_OK;
    bool ended = false;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef *>(sink.data());
        zs.avail_out = uInt(sink.size());
        rc = inflate(&zs, Z_BLOCK);
        produced += sink.size() - qint64(zs.avail_out);
        if (bytes && produced <= kMaxPlain) {
            bytes->append(sink.constData(), sink.size() - qsizetype(zs.avail_out));
        }
        if (produced > kMaxPlain) {
            break;
        }
        // A stop after a block; it says Z_BUF_ERROR when the call read and wrote nothing new
        // (the end-of-block code was already taken), and the next call goes on.
        const bool stopped = (rc == Z_OK || rc == Z_BUF_ERROR) && (zs.data_type & 128);
        if (!stopped && rc != Z_OK) {
            break;
        }
        if (stopped) {
            // Stopped after a block: the next header starts here.
            const qint64 at = qint64(zs.next_in - start) * 8 - (zs.data_type & 7);
            if (zs.data_type & 64) {
                shape.finalHeaderBit = blockStart;
                shape.endBit = at;
                shape.plainSize = produced;
                ended = true;
            }
            blockStart = at;
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END || !ended || produced > kMaxPlain) {
        return std::nullopt;
    }
    return shape;
}

QByteArray deflated(const QByteArray &plain, int level) {
    libdeflate_compressor *c = libdeflate_alloc_compressor(level);
    QByteArray out(qsizetype(libdeflate_deflate_compress_bound(c, size_t(plain.size()))), '\0');
    out.resize(qsizetype(libdeflate_deflate_compress(c, plain.constData(), size_t(plain.size()),
                                                     out.data(), size_t(out.size()))));
    libdeflate_free_compressor(c);
    return out;
}

/// zlib's raw deflate of `plain` with its strategy (fixed codes, stored blocks at level 0).
QByteArray zlibDeflated(const QByteArray &plain, int level, int strategy) {
    z_stream zs{};
    deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, strategy);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(plain.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    zs.avail_in = uInt(plain.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

/// zlib's raw deflate of each of `parts` in turn, each ended by `flush`: a sync flush keeps the
/// history, so that a part may refer to the bytes of the parts before it; a full flush does not.
/// Each part's compressed bytes end with an empty stored block on a byte boundary (00 00 FF FF)
/// and none is final.
QList<QByteArray> flushedParts(const QList<QByteArray> &parts, int flush) {
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QList<QByteArray> out;
    for (const QByteArray &part : parts) {
        QByteArray chunk(qsizetype(deflateBound(&zs, uLong(part.size()))) + 64, '\0');
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(part.constData()));
        zs.avail_in = uInt(part.size());
        zs.next_out = reinterpret_cast<Bytef *>(chunk.data());
        zs.avail_out = uInt(chunk.size());
        deflate(&zs, flush);
        chunk.resize(chunk.size() - qsizetype(zs.avail_out));
        out.append(chunk);
    }
    deflateEnd(&zs);
    return out;
}

/// Runs of every period from 1 to 40 bytes: matches of every length at short distances, whose
/// copies overlap the bytes they write.
QByteArray periodicData() {
    QByteArray out;
    for (int period = 1; period <= 40; ++period) {
        const QByteArray unit = enginetest::sampleData(period, quint32(period), false);
        for (int i = 0; i < 700 / period + 1; ++i) {
            out += unit;
        }
        out += enginetest::sampleData(50, quint32(100 + period));
    }
    return out;
}

/// Text, noise and zeros in runs, so that blocks of every type and long codes occur.
QByteArray mixedData(qint64 size, quint32 seed) {
    QByteArray out;
    for (quint32 i = 0; out.size() < size; ++i) {
        const qint64 run = 2000 + (i * 7919) % 6000;
        out += i % 3 == 0   ? enginetest::sampleData(run, seed + i)
               : i % 3 == 1 ? enginetest::sampleData(run, seed + i, false)
                            : QByteArray(run, char(i));
    }
    out.truncate(size);
    return out;
}

std::optional<DeflateShape> walk(const QByteArray &b) {
    return walkDeflate(reinterpret_cast<const uchar *>(b.constData()), b.size(), kMaxPlain);
}

QString describe(const std::optional<DeflateShape> &s) {
    return s ? QStringLiteral("%1 bytes, final block at bit %2, ends at bit %3")
                   .arg(s->plainSize)
                   .arg(s->finalHeaderBit)
                   .arg(s->endBit)
             : QStringLiteral("refused");
}

/// The stream decoded by inflateDeflate(), its bytes in `bytes`.
std::optional<DeflateShape> inflated(const QByteArray &b, QByteArray &bytes,
                                     DeflateEnd end = DeflateEnd::FinalBlock) {
    static const std::unique_ptr<uchar[]> out(new uchar[size_t(kMaxPlain)]);
    const std::optional<DeflateShape> s = inflateDeflate(
        reinterpret_cast<const uchar *>(b.constData()), b.size(), out.get(), kMaxPlain, end);
    bytes = s ? QByteArray(reinterpret_cast<const char *>(out.get()), s->plainSize) : QByteArray();
    return s;
}

/// The walk, the decoding and zlib agree on `b`: the same verdict and shape, the same bytes.
/// Empty when they do, else what differs.
QString disagreement(const QByteArray &b) {
    QByteArray zlibBytes;
    const std::optional<DeflateShape> zlib = zlibShape(b, &zlibBytes);
    QByteArray ourBytes;
    const std::optional<DeflateShape> ours = inflated(b, ourBytes);
    if (describe(walk(b)) != describe(zlib) || describe(ours) != describe(zlib)) {
        return QStringLiteral("walk: %1, inflate: %2, zlib: %3")
            .arg(describe(walk(b)), describe(ours), describe(zlib));
    }
    if (zlib && ourBytes != zlibBytes) {
        return QStringLiteral("other bytes than zlib's");
    }
    return {};
}

} // namespace

class TestDeflateWalk : public QObject {
    Q_OBJECT

private slots:
    // Streams built bit by bit, one rule of the format each: the walk, the decoding and zlib
    // agree on each, and the ones that break a rule are refused.
    void craftedStreams_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<qint64>("plainSize"); // -1: refused
        const auto fixed = [](const std::vector<Op> &ops) {
            BitWriter w;
            writeFixed(w, ops);
            return w.data();
        };
        const std::vector<Op> hello = {{Op::Literal, 'h'}, {Op::Literal, 'e'}, {Op::Literal, 'l'},
                                       {Op::Match, 3, 1},  {Op::Literal, 'o'}, {Op::End}};
        QTest::newRow("fixed codes") << fixed(hello) << qint64(7);
        QTest::newRow("fixed: longest match, farthest distance")
            << fixed({{Op::Literal, 'x'}, {Op::Match, 258, 1}, {Op::Match, 258, 259}, {Op::End}})
            << qint64(517);
        QTest::newRow("fixed: distance before the stream")
            << fixed({{Op::Literal, 'a'}, {Op::Match, 3, 2}, {Op::End}}) << qint64(-1);
        {
            // Far enough into a long block that the decoding takes it without checking every
            // bound: the distance still is.
            std::vector<Op> ops(60, Op{Op::Literal, 'x'});
            ops.push_back({Op::Match, 3, 61});
            ops.insert(ops.end(), 30, Op{Op::Literal, 'y'});
            ops.push_back({Op::End});
            QTest::newRow("fixed: distance before the stream, deep in the block")
                << fixed(ops) << qint64(-1);
            ops[60] = {Op::Match, 3, 60};
            QTest::newRow("fixed: distance to the stream's first byte, deep in the block")
                << fixed(ops) << qint64(93);
        }
        QTest::newRow("fixed: literal/length symbol 286")
            << fixed({{Op::Literal, 'a'}, {Op::Raw, 286, 0}, {Op::End}}) << qint64(-1);
        QTest::newRow("fixed: distance symbol 30")
            << fixed({{Op::Literal, 'a'}, {Op::Raw, 257, 30}, {Op::End}}) << qint64(-1);
        QTest::newRow("fixed: no end") << fixed({{Op::Literal, 'a'}}) << qint64(-1);
        {
            BitWriter w;
            writeStored(w, "stored bytes");
            QTest::newRow("stored") << w.data() << qint64(12);
        }
        {
            BitWriter w;
            writeStored(w, QByteArray());
            QTest::newRow("stored, empty") << w.data() << qint64(0);
        }
        {
            BitWriter w;
            writeStored(w, "stored bytes", true, 0, 1);
            QTest::newRow("stored: length and complement differ") << w.data() << qint64(-1);
        }
        {
            BitWriter w;
            writeStored(w, "stored bytes", true, 1);
            QTest::newRow("stored: longer than the stream") << w.data() << qint64(-1);
        }
        {
            BitWriter w;
            w.bits(1, 1);
            w.bits(3, 2);
            w.bits(0, 13);
            QTest::newRow("block type 3") << w.data() << qint64(-1);
        }
        {
            BitWriter w;
            writeStored(w, "first ", false);
            writeFixed(w, hello, false);
            writeStored(w, "last");
            QTest::newRow("three blocks") << w.data() << qint64(17);
        }
        {
            BitWriter w;
            writeFixed(w, hello, false);
            QTest::newRow("no final block") << w.data() << qint64(-1);
        }
        {
            BitWriter w;
            writeFixed(w, {{Op::Literal, 'a'}, {Op::End}}, false);
            writeFixed(w, {{Op::Match, 4, 1}, {Op::End}});
            QTest::newRow("a match reaching into the previous block") << w.data() << qint64(5);
        }
        QTest::newRow("dynamic") << dynamicStream([](Dynamic &) {}) << qint64(5);
        QTest::newRow("dynamic: one distance code of one bit") << dynamicStream([](Dynamic &d) {
            d.dist = {0, 1};
        }) << qint64(5);
        QTest::newRow("dynamic: no distance code, no match") << dynamicStream([](Dynamic &d) {
            d.dist = {0};
            d.ops = {{Op::Literal, 'a'}, {Op::End}};
        }) << qint64(1);
        QTest::newRow("dynamic: a match without distance codes") << dynamicStream([](Dynamic &d) {
            d.dist = {0};
            d.ops = {{Op::Literal, 'a'}, {Op::Raw, 257, 0}, {Op::End}};
        }) << qint64(-1);
        QTest::newRow("dynamic: distance before the stream") << dynamicStream([](Dynamic &d) {
            d.ops = {{Op::Literal, 'a'}, {Op::Match, 3, 2}, {Op::End}};
        }) << qint64(-1);
        QTest::newRow("dynamic: 287 literal/length codes")
            << dynamicStream([](Dynamic &d) { d.litlen.resize(287, 0); }) << qint64(-1);
        QTest::newRow("dynamic: 31 distance codes")
            << dynamicStream([](Dynamic &d) { d.dist.resize(31, 0); }) << qint64(-1);
        QTest::newRow("dynamic: over-subscribed literal/length code")
            << dynamicStream([](Dynamic &d) { d.litlen['c'] = 2; }) << qint64(-1);
        QTest::newRow("dynamic: incomplete literal/length code") << dynamicStream([](Dynamic &d) {
            d.litlen['b'] = 0;
            d.ops = {{Op::Literal, 'a'}, {Op::End}};
        }) << qint64(-1);
        QTest::newRow("dynamic: over-subscribed distance code") << dynamicStream([](Dynamic &d) {
            d.dist = {1, 1, 1};
        }) << qint64(-1);
        QTest::newRow("dynamic: incomplete distance code of two bits")
            << dynamicStream([](Dynamic &d) {
                   d.dist = {2, 2, 2};
               })
            << qint64(-1);
        QTest::newRow("dynamic: no end-of-block code") << dynamicStream([](Dynamic &d) {
            d.litlen[256] = 0;
            d.litlen['c'] = 2;
            d.ops = {{Op::Literal, 'a'}};
        }) << qint64(-1);
        QTest::newRow("dynamic: incomplete code length code")
            << dynamicStream([](Dynamic &d) { d.codeLengthLengths[18] = 0; }) << qint64(-1);
        QTest::newRow("dynamic: over-subscribed code length code")
            << dynamicStream([](Dynamic &d) { d.codeLengthLengths[18] = 4; }) << qint64(-1);
        // 'a' to 'd' in 3 bits, the end and symbol 257 in 2, distances 1 and 2 in 1, written
        // with repeats: 97 zeros, a 3 repeated 3 times, 155 zeros, 2, 2, 1, 1.
        const auto repeated = [](Dynamic &d) {
            d.litlen.assign(258, 0);
            std::fill(d.litlen.begin() + 'a', d.litlen.begin() + 'e', 3);
            d.litlen[256] = d.litlen[257] = 2;
            d.lengthSymbols = {{18, 86, 7}, {3, 0, 0}, {16, 0, 2}, {18, 127, 7}, {17, 7, 3},
                               {17, 4, 3},  {2, 0, 0}, {2, 0, 0},  {1, 0, 0},    {1, 0, 0}};
        };
        QTest::newRow("dynamic: lengths with repeats") << dynamicStream(repeated) << qint64(5);
        QTest::newRow("dynamic: a repeat with nothing before it") << dynamicStream([&](Dynamic &d) {
            repeated(d);
            d.lengthSymbols.insert(d.lengthSymbols.begin(), {16, 0, 2});
        }) << qint64(-1);
        QTest::newRow("dynamic: a repeat past the last code") << dynamicStream([&](Dynamic &d) {
            repeated(d);
            d.lengthSymbols.back() = {16, 0, 2};
        }) << qint64(-1);
        QTest::newRow("dynamic: cut in its header")
            << dynamicStream([](Dynamic &) {}).left(6) << qint64(-1);
    }

    void craftedStreams() {
        QFETCH(QByteArray, stream);
        QFETCH(qint64, plainSize);
        const std::optional<DeflateShape> ours = walk(stream);
        const std::optional<DeflateShape> zlib = zlibShape(stream);
        QCOMPARE(describe(zlib).startsWith(QString::number(plainSize) + " "), plainSize >= 0);
        QCOMPARE(disagreement(stream), QString());
        if (ours) {
            // The final block ends in the stream's last byte (these streams have no trailer).
            QCOMPARE((ours->endBit + 7) / 8, qint64(stream.size()));
        }
    }

    // Real streams of every compressor setting, whole and then with bits flipped or cut short:
    // each time the walk, the decoding and zlib agree, to the byte count, the bit and the bytes.
    void agreesWithZlib_data() {
        QTest::addColumn<QByteArray>("stream");
        const QByteArray text = enginetest::sampleData(60000, 7);
        const QByteArray mixed = mixedData(90000, 11);
        QTest::newRow("libdeflate 1, text") << deflated(text, 1);
        QTest::newRow("libdeflate 6, mixed") << deflated(mixed, 6);
        QTest::newRow("libdeflate 9, text") << deflated(text, 9);
        QTest::newRow("libdeflate 12, mixed") << deflated(mixed, 12);
        QTest::newRow("zlib, fixed codes") << zlibDeflated(text, 6, Z_FIXED);
        QTest::newRow("zlib, stored") << zlibDeflated(mixed.left(150000), 0, Z_DEFAULT_STRATEGY);
        QTest::newRow("zlib, runs of one byte") << zlibDeflated(mixed, 9, Z_RLE);
        QTest::newRow("libdeflate 6, short periods") << deflated(periodicData(), 6);
    }

    void agreesWithZlib() {
        QFETCH(QByteArray, stream);
        const std::optional<DeflateShape> whole = walk(stream);
        QVERIFY(whole);
        QCOMPARE(disagreement(stream), QString());
        std::mt19937 random(quint32(stream.size()));
        int refused = 0;
        for (int i = 0; i < 300; ++i) {
            QByteArray b = stream;
            if (i % 10 == 9) {
                b.truncate(qsizetype(random() % quint32(b.size())));
            } else {
                // The early bits are the codes' descriptions: flip them more often.
                const quint32 span =
                    i % 2 ? quint32(b.size()) * 8 : qMin(quint32(b.size()) * 8, 800u);
                for (int f = 0; f <= i % 3; ++f) {
                    const quint32 bit = random() % span;
                    b[bit / 8] = char(uchar(b[bit / 8]) ^ (1u << (bit % 8)));
                }
            }
            const QString differs = disagreement(b);
            QVERIFY2(differs.isEmpty(),
                     qPrintable(QStringLiteral("change %1: %2").arg(i).arg(differs)));
            refused += walk(b) ? 0 : 1;
        }
        QVERIFY(refused > 0); // the changes reached the checks
    }

    // A stream cut off where a piece of an entry ends is decoded only when the cut lies right
    // after an empty stored block that is not final, with no final block before it, and the
    // stream refers to nothing before its start: then the bytes are those of the piece.
    // Elsewhere (inside a block, after another block, after a final block, or with bytes
    // 00 00 FF FF that are not such a block) it is refused.
    void cutStreams_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("taken");
        const QByteArray text = enginetest::sampleData(40000, 5);
        const QList<QByteArray> parts = {text.left(20000), text.mid(20000) + text.left(20000)};
        const QList<QByteArray> full = flushedParts(parts, Z_FULL_FLUSH);
        const QList<QByteArray> sync = flushedParts(parts, Z_SYNC_FLUSH);
        QTest::newRow("a piece ended by a full flush") << full[0] << true;
        QTest::newRow("the piece after it, on its own") << full[1] << true;
        QTest::newRow("a piece referring to the piece before it") << sync[1] << false;
        QTest::newRow("cut one byte early") << full[0].chopped(1) << false;
        QTest::newRow("one byte of the next piece after the cut")
            << full[0] + full[1].left(1) << false;
        QTest::newRow("a piece that ends the stream") << zlibDeflated(parts[0], 6, 0) << false;
        const std::vector<Op> hello = {{Op::Literal, 'h'}, {Op::Literal, 'e'}, {Op::Literal, 'l'},
                                       {Op::Match, 3, 1},  {Op::Literal, 'o'}, {Op::End}};
        const auto built = [](const std::function<void(BitWriter &)> &blocks) {
            BitWriter w;
            blocks(w);
            return w.data();
        };
        QTest::newRow("fixed codes, then an empty stored block") << built([&](BitWriter &w) {
            writeStored(w, "stored ", false);
            writeFixed(w, hello, false);
            writeStored(w, QByteArray(), false);
        }) << true;
        QTest::newRow("a final block before the empty stored block") << built([&](BitWriter &w) {
            writeFixed(w, hello, true);
            writeStored(w, QByteArray(), false);
        }) << false;
        QTest::newRow("the empty stored block final") << built([&](BitWriter &w) {
            writeFixed(w, hello, false);
            writeStored(w, QByteArray(), true);
        }) << false;
        QTest::newRow("after a stored block that is not empty") << built([&](BitWriter &w) {
            writeFixed(w, hello, false);
            writeStored(w, QByteArray("\0\0\xff\xff", 4), false);
        }) << false;
        QTest::newRow("00 00 FF FF inside a stored block")
            << built([&](BitWriter &w) {
                   writeStored(w,
                               QByteArray("abc\0\0\xff\xff"
                                          "def",
                                          10),
                               false);
               }).chopped(3)
            << false;
        // Six literals of 9 bits and the end: a fixed block of exactly 8 bytes.
        QTest::newRow("after a block of codes ending on a byte boundary")
            << built([&](BitWriter &w) {
                   std::vector<Op> ops(6, Op{Op::Literal, 200});
                   ops.push_back({Op::End});
                   writeFixed(w, ops, false);
               })
            << false;
        // The end of a block four bits into the last byte, then the header of a final block of
        // fixed codes and the first bit of its first code: a reader that adds an empty final
        // block after the piece finds a clean end there; the one stream goes on into the next
        // piece.
        QTest::newRow("a final block opened in the last byte") << built([&](BitWriter &w) {
            writeStored(w, "stored ", false);
            std::vector<Op> ops(2, Op{Op::Literal, 200});
            ops.push_back({Op::End});
            writeFixed(w, ops, false); // 3 + 18 + 7 bits: ends 4 bits into a byte
            w.bits(1, 1);
            w.bits(1, 2);
            w.bits(0, 1);
        }) << false;
    }

    void cutStreams() {
        QFETCH(QByteArray, stream);
        QFETCH(bool, taken);
        QByteArray bytes;
        const std::optional<DeflateShape> s = inflated(stream, bytes, DeflateEnd::EmptyStoredBlock);
        QCOMPARE(s.has_value(), taken);
        if (taken) {
            // What zlib decodes of the piece ended by an empty final block of fixed codes.
            QByteArray expected;
            QVERIFY(zlibShape(stream + QByteArray("\x03\x00", 2), &expected));
            QCOMPARE(bytes, expected);
            QCOMPARE(s->endBit, qint64(stream.size()) * 8);
            QCOMPARE(s->finalHeaderBit, qint64(-1));
        }
    }

    // The walk and the decoding stop at the bytes they were allowed and never read beyond the
    // stream's end.
    void limits() {
        const QByteArray text = enginetest::sampleData(200000, 3);
        const QByteArray b = deflated(text, 6);
        const auto *p = reinterpret_cast<const uchar *>(b.constData());
        const std::optional<DeflateShape> s = walkDeflate(p, b.size(), text.size());
        QVERIFY(s);
        QCOMPARE(s->plainSize, qint64(text.size()));
        QVERIFY(!walkDeflate(p, b.size(), text.size() - 1));
        // Decoded into room for exactly its bytes, or for fewer: nothing is written past it.
        for (const qint64 room : {qint64(text.size()), qint64(text.size()) - 1, qint64(1000)}) {
            std::vector<uchar> out(size_t(room) + 64, 0xa5);
            const std::optional<DeflateShape> d =
                inflateDeflate(p, b.size(), out.data(), room, DeflateEnd::FinalBlock);
            QCOMPARE(d.has_value(), room == text.size());
            QVERIFY(std::all_of(out.begin() + room, out.end(), [](uchar c) { return c == 0xa5; }));
            if (d) {
                QVERIFY(std::equal(out.begin(), out.begin() + room, text.begin()));
            }
        }
        QVERIFY(!walkDeflate(p, 0, kMaxPlain));
        QVERIFY(!walkDeflate(nullptr, 10, kMaxPlain));
        // A copy of exactly the stream's bytes, so that a read past it would be seen by the
        // sanitizers; every shorter stream is refused.
        std::vector<uchar> sink(size_t(text.size()));
        for (qsizetype n = 1; n < 64; ++n) {
            const std::vector<uchar> exact(p, p + n);
            QVERIFY(!walkDeflate(exact.data(), n, kMaxPlain));
            QVERIFY(
                !inflateDeflate(exact.data(), n, sink.data(), text.size(), DeflateEnd::FinalBlock));
        }
    }
};

QTEST_GUILESS_MAIN(TestDeflateWalk)
#include "tst_deflate_walk.moc"
