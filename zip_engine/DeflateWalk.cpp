#include "zip_engine/DeflateWalk.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace zip_engine::detail {

namespace {

constexpr int kMaxCodeLength = 15;
constexpr int kLitlenSymbols = 288;
constexpr int kDistSymbols = 32;
constexpr int kCodeLengthSymbols = 19;
// Index bits of the first-level tables; longer codes continue in second-level tables.
constexpr int kLitlenBits = 11;
constexpr int kDistBits = 8;
constexpr int kCodeLengthBits = 7; // the longest code length code: one level
// A first-level table, then at most one second-level table of at most 2^(15 - bits) entries
// for each symbol.
constexpr int kLitlenTable =
    (1 << kLitlenBits) + kLitlenSymbols * (1 << (kMaxCodeLength - kLitlenBits));
constexpr int kDistTable = (1 << kDistBits) + kDistSymbols * (1 << (kMaxCodeLength - kDistBits));
// Output room below which the decoding of codes checks every symbol: above it one round (a few
// literals, or a match of up to 258 bytes copied in blocks that may run 48 bytes past it) cannot
// reach the end.
constexpr qint64 kFastRoom = 320;

// A table entry: bits 0-4 the bits to take for it: the code and the extra bits after it (of a
// link: the index bits of its second-level table), bits 8-11 the length of the code alone (in a
// second-level table too), bits 12-15 what it stands for (one bit of Kind, none for a code that
// means nothing), bits 16-31 the literal byte, the base of a length or distance, the symbol of a
// code length code (of a link: where its second-level table starts).
enum Kind : quint32 { kInvalid = 0, kLiteral = 1, kValue = 2, kEndOfBlock = 4, kLink = 8 };

constexpr quint32 entry(Kind kind, quint32 extra = 0, quint32 base = 0) {
    return extra | (quint32(kind) << 12) | (base << 16);
}
/// The entry of a symbol with its code of `length` bits.
constexpr quint32 withCode(quint32 e, int length) {
    return e + quint32(length) + (quint32(length) << 8);
}
inline int takenBits(quint32 e) {
    return int(e & 63); // bit 5 is never set: a shift by it needs no mask
}
inline int codeLength(quint32 e) {
    return int((e >> 8) & 15);
}
inline bool is(quint32 e, Kind kind) {
    return e & (quint32(kind) << 12);
}
inline quint32 baseOf(quint32 e) {
    return e >> 16;
}
inline quint64 low(quint64 bits, int n) {
    return bits & ((quint64(1) << n) - 1);
}
/// The value of a length or distance entry, from the bits that start with its code.
inline qint64 valueOf(quint32 e, quint64 bits) {
    return qint64(baseOf(e)) + qint64(low(bits, takenBits(e)) >> codeLength(e));
}

constexpr quint16 kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr quint8 kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr quint16 kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr quint8 kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                   6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the lengths of the code length code.
constexpr quint8 kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                         11, 4,  12, 3, 13, 2, 14, 1, 15};

quint32 litlenEntry(int symbol) {
    if (symbol < 256) {
        return entry(kLiteral, 0, quint32(symbol));
    }
    if (symbol == 256) {
        return entry(kEndOfBlock);
    }
    if (symbol < 286) {
        return entry(kValue, kLengthExtra[symbol - 257], kLengthBase[symbol - 257]);
    }
    return entry(kInvalid); // 286 and 287 have codes in fixed blocks, but no meaning
}

quint32 distEntry(int symbol) {
    return symbol < 30 ? entry(kValue, kDistExtra[symbol], kDistBase[symbol]) : entry(kInvalid);
}

quint32 codeLengthEntry(int symbol) {
    return entry(kValue, 0, quint32(symbol));
}

/// The `n` low bits of `code` in reverse order: codes are packed into the stream from their
/// highest bit, table indexes come from the lowest bits read.
quint32 reversed(quint32 code, int n) {
    static const auto byteReversed = [] {
        std::array<quint8, 256> t{};
        for (int i = 0; i < 256; ++i) {
            for (int b = 0; b < 8; ++b) {
                t[size_t(i)] |= quint8(((i >> b) & 1) << (7 - b));
            }
        }
        return t;
    }();
    const quint32 r16 =
        (quint32(byteReversed[code & 0xff]) << 8) | byteReversed[(code >> 8) & 0xff];
    return r16 >> (16 - n);
}

/// Fills `table` (first level of `bits` index bits, then the second-level tables) with the
/// canonical Huffman code of `lengths`, `entryOf` giving each symbol's meaning. False for an
/// over-subscribed code, or an incomplete one where zlib refuses it: the code length code must
/// be complete; the other codes may hold no symbol, or a single code of one bit.
template <typename EntryOf>
bool buildTable(const quint8 *lengths, int count, int bits, bool codeLengthCode, EntryOf entryOf,
                quint32 *table) {
    int perLength[kMaxCodeLength + 1] = {};
    for (int s = 0; s < count; ++s) {
        ++perLength[lengths[s]];
    }
    int longest = 0;
    int left = 1;
    for (int l = 1; l <= kMaxCodeLength; ++l) {
        longest = perLength[l] ? l : longest;
        left = (left << 1) - perLength[l];
        if (left < 0) {
            return false;
        }
    }
    if (left > 0 && longest > 0 && (codeLengthCode || longest != 1)) {
        return false;
    }
    const int first = 1 << bits;
    if (left > 0) {
        for (int i = 0; i < first; ++i) {
            table[i] = entry(kInvalid);
        }
    }
    quint32 next[kMaxCodeLength + 1] = {};
    quint32 code = 0;
    perLength[0] = 0;
    for (int l = 1; l <= kMaxCodeLength; ++l) {
        code = (code + quint32(perLength[l - 1])) << 1;
        next[l] = code;
    }
    quint32 codes[kLitlenSymbols];
    quint8 subLength[1 << kLitlenBits] = {}; // longest code under each first-level index
    for (int s = 0; s < count; ++s) {
        const int l = lengths[s];
        if (l) {
            codes[s] = reversed(next[l]++, l);
            if (l > bits) {
                quint8 &m = subLength[codes[s] & (first - 1)];
                m = quint8(qMax(int(m), l));
            }
        }
    }
    if (longest > bits) {
        quint32 start = quint32(first);
        for (int i = 0; i < first; ++i) {
            if (subLength[i]) {
                const int subBits = subLength[i] - bits;
                table[i] = entry(kLink, quint32(subBits), start);
                start += 1u << subBits;
            }
        }
    }
    for (int s = 0; s < count; ++s) {
        const int l = lengths[s];
        if (!l) {
            continue;
        }
        const quint32 e = withCode(entryOf(s), l);
        if (l <= bits) {
            for (quint32 i = codes[s]; i < quint32(first); i += 1u << l) {
                table[i] = e;
            }
        } else {
            const quint32 link = table[codes[s] & quint32(first - 1)];
            quint32 *sub = table + baseOf(link);
            for (quint32 i = codes[s] >> bits; i < (1u << takenBits(link)); i += 1u << (l - bits)) {
                sub[i] = e;
            }
        }
    }
    return true;
}

struct CodeTables {
    quint32 litlen[kLitlenTable];
    quint32 dist[kDistTable];
};

const CodeTables &fixedTables() {
    static const CodeTables fixed = [] {
        CodeTables t;
        quint8 lengths[kLitlenSymbols];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        buildTable(lengths, kLitlenSymbols, kLitlenBits, false, litlenEntry, t.litlen);
        std::memset(lengths, 5, kDistSymbols);
        buildTable(lengths, kDistSymbols, kDistBits, false, distEntry, t.dist);
        return t;
    }();
    return fixed;
}

/// Bits of a stream, lowest first, through a 64-bit buffer. Past the end it reads zero bits
/// (position() then tells how far past the end the reader went).
class BitReader {
public:
    BitReader(const uchar *data, qint64 size) : m_start(data), m_p(data), m_end(data + size) {}

    /// At least 56 bits in the buffer; false once the reader is far past the end.
    bool refill() {
        if (m_end - m_p >= 8) {
            refillFast();
            return true;
        }
        while (m_left < 56) {
            quint64 byte = 0;
            if (m_p < m_end) {
                byte = *m_p++;
            } else {
                ++m_past;
            }
            m_bits |= byte << m_left;
            m_left += 8;
        }
        return m_past <= 8;
    }
    /// refill() where at least 8 bytes are left.
    void refillFast() {
        // The bytes above the buffer's bits are the stream's next ones: refilled, they land
        // where they already are.
        quint64 word;
        std::memcpy(&word, m_p, 8);
        m_bits |= qFromLittleEndian(word) << m_left;
        m_p += (63 - m_left) >> 3;
        m_left |= 56;
    }
    /// Bytes not yet taken into the buffer.
    qint64 bytesLeft() const { return m_end - m_p; }
    quint64 bits() const { return m_bits; }
    int left() const { return m_left; }
    void consume(int n) {
        m_bits >>= n;
        m_left -= n;
    }
    qint64 position() const { return (qint64(m_p - m_start) + m_past) * 8 - m_left; }
    /// Goes on at `bit`, a byte boundary inside the stream.
    void seek(qint64 bit) {
        m_p = m_start + bit / 8;
        m_bits = 0;
        m_left = 0;
        m_past = 0;
    }

private:
    const uchar *m_start;
    const uchar *m_p;
    const uchar *m_end;
    quint64 m_bits = 0;
    int m_left = 0;
    qint64 m_past = 0; // zero bytes read past the end
};

/// Where decoded bytes go: written to `out` (Write), or only counted.
template <bool Write> struct Sink {
    uchar *out = nullptr;
    qint64 produced = 0;
    qint64 max = 0;

    void literal(quint32 e) {
        if constexpr (Write) {
            out[produced] = uchar(baseOf(e));
        }
        ++produced;
    }
    /// A match whose distance is at most `produced`, with at least kFastRoom bytes of room
    /// before it: it is copied in blocks of 16 or 8 bytes, which may write up to 48 bytes past
    /// its end.
    void match(qint64 length, qint64 distance) {
        if constexpr (Write) {
            uchar *dst = out + produced;
            const uchar *src = dst - distance;
            const uchar *const end = dst + length;
            // Blocks taken in order, none longer than the distance: each reads only bytes
            // already written.
            if (distance >= 16) {
                copyBlocks<16>(dst, src, end);
            } else if (distance >= 8) {
                copyBlocks<8>(dst, src, end);
            } else if (distance == 1) {
                std::memset(dst, *src, size_t(length));
            } else {
                for (; dst < end; ++dst, ++src) {
                    *dst = *src;
                }
            }
        }
        produced += length;
    }
    /// Three blocks of N bytes, then more until `end` is reached.
    template <int N> static void copyBlocks(uchar *dst, const uchar *src, const uchar *end) {
        for (int i = 0; i < 3; ++i, dst += N, src += N) {
            std::memcpy(dst, src, N);
        }
        while (dst < end) {
            std::memcpy(dst, src, N);
            dst += N;
            src += N;
        }
    }
    /// A match near the end of the room: byte by byte.
    void matchNearEnd(qint64 length, qint64 distance) {
        if constexpr (Write) {
            uchar *dst = out + produced;
            for (qint64 i = 0; i < length; ++i) {
                dst[i] = dst[i - distance];
            }
        }
        produced += length;
    }
};

/// A stored block after its header: its bytes, their number in `length`.
template <bool Write>
bool walkStored(BitReader &in, const uchar *data, qint64 size, Sink<Write> &sink, quint32 &length) {
    if (!in.refill()) {
        return false;
    }
    in.consume(in.left() & 7); // to the byte boundary
    const quint64 b = in.bits();
    length = quint32(b & 0xffff);
    const quint32 complement = quint32((b >> 16) & 0xffff);
    in.consume(32);
    const qint64 at = in.position();
    if (length != (~complement & 0xffff) || at + qint64(length) * 8 > size * 8 ||
        length > sink.max - sink.produced) {
        return false;
    }
    if constexpr (Write) {
        std::memcpy(sink.out + sink.produced, data + at / 8, length);
    }
    sink.produced += length;
    in.seek(at + qint64(length) * 8);
    return true;
}

/// The header of a dynamic block: its two codes built into `t`.
bool readDynamicCodes(BitReader &in, CodeTables &t) {
    if (!in.refill()) {
        return false;
    }
    quint64 b = in.bits();
    const int litlenCount = int(low(b, 5)) + 257;
    const int distCount = int(low(b >> 5, 5)) + 1;
    const int codeLengthCount = int(low(b >> 10, 4)) + 4;
    in.consume(14);
    if (litlenCount > 286 || distCount > 30) {
        return false;
    }
    quint8 codeLengthLengths[kCodeLengthSymbols] = {};
    for (int i = 0; i < codeLengthCount; ++i) {
        if (!in.refill()) {
            return false;
        }
        codeLengthLengths[kCodeLengthOrder[i]] = quint8(low(in.bits(), 3));
        in.consume(3);
    }
    quint32 codeLengthTable[1 << kCodeLengthBits];
    if (!buildTable(codeLengthLengths, kCodeLengthSymbols, kCodeLengthBits, true, codeLengthEntry,
                    codeLengthTable)) {
        return false;
    }
    quint8 lengths[kLitlenSymbols + kDistSymbols];
    const int total = litlenCount + distCount;
    for (int n = 0; n < total;) {
        if (!in.refill()) {
            return false;
        }
        const quint32 e = codeLengthTable[low(in.bits(), kCodeLengthBits)];
        if (!is(e, kValue)) {
            return false;
        }
        in.consume(takenBits(e));
        const quint32 symbol = baseOf(e);
        if (symbol < 16) {
            lengths[n++] = quint8(symbol);
            continue;
        }
        b = in.bits();
        quint8 value = 0;
        int repeat = 0;
        if (symbol == 16) {
            if (n == 0) {
                return false;
            }
            value = lengths[n - 1];
            repeat = 3 + int(low(b, 2));
            in.consume(2);
        } else if (symbol == 17) {
            repeat = 3 + int(low(b, 3));
            in.consume(3);
        } else {
            repeat = 11 + int(low(b, 7));
            in.consume(7);
        }
        if (n + repeat > total) {
            return false;
        }
        std::memset(lengths + n, value, size_t(repeat));
        n += repeat;
    }
    return lengths[256] != 0 &&
           buildTable(lengths, litlenCount, kLitlenBits, false, litlenEntry, t.litlen) &&
           buildTable(lengths + litlenCount, distCount, kDistBits, false, distEntry, t.dist);
}

inline quint32 lookUp(const quint32 *table, int bits, quint64 b) {
    const quint32 e = table[low(b, bits)];
    return is(e, kLink) ? table[baseOf(e) + low(b >> bits, takenBits(e))] : e;
}

/// Takes the length entry `e` (its code at the front of the buffer, which holds at least 48
/// bits) and the distance after it; false when the distance's code means nothing.
inline bool takeMatch(BitReader &in, const quint32 *dist, quint32 e, qint64 &length,
                      qint64 &distance) {
    length = valueOf(e, in.bits());
    in.consume(takenBits(e));
    const quint32 d = lookUp(dist, kDistBits, in.bits());
    if (!is(d, kValue)) {
        return false;
    }
    distance = valueOf(d, in.bits());
    in.consume(takenBits(d));
    return true;
}

/// The codes of a Huffman block up to its end-of-block code, into `sink`. While input and
/// output room are plenty, a round takes up to three literals or a match without checking
/// either; near the ends every symbol is checked.
template <bool Write> bool decodeCodes(BitReader &in, const CodeTables &t, Sink<Write> &sink) {
    const quint32 *const litlen = t.litlen;
    const quint32 *const dist = t.dist;
    for (;;) {
        // 56 bits hold three literals, or the longest length and distance with their extra
        // bits (48); 16 bytes of input hold two refills.
        while (in.bytesLeft() >= 16 && sink.max - sink.produced >= kFastRoom) {
            in.refillFast();
            quint32 e = lookUp(litlen, kLitlenBits, in.bits());
            if (is(e, kLiteral)) {
                in.consume(takenBits(e));
                sink.literal(e);
                e = lookUp(litlen, kLitlenBits, in.bits());
                if (is(e, kLiteral)) {
                    in.consume(takenBits(e));
                    sink.literal(e);
                    e = lookUp(litlen, kLitlenBits, in.bits());
                    if (is(e, kLiteral)) {
                        in.consume(takenBits(e));
                        sink.literal(e);
                        continue;
                    }
                }
                in.refillFast(); // the bits of `e` stay where they are
            }
            if (!is(e, kValue)) {
                in.consume(takenBits(e));
                return is(e, kEndOfBlock);
            }
            qint64 length = 0;
            qint64 distance = 0;
            if (!takeMatch(in, dist, e, length, distance) || distance > sink.produced) {
                return false; // a distance code that means nothing, or no history before it
            }
            sink.match(length, distance);
        }
        // Near the end of the input or of the room: one symbol, every bound checked.
        if (!in.refill()) {
            return false;
        }
        const quint32 e = lookUp(litlen, kLitlenBits, in.bits());
        if (is(e, kLiteral)) {
            if (sink.produced == sink.max) {
                return false;
            }
            in.consume(takenBits(e));
            sink.literal(e);
            continue;
        }
        if (!is(e, kValue)) {
            in.consume(takenBits(e));
            return is(e, kEndOfBlock);
        }
        qint64 length = 0;
        qint64 distance = 0;
        if (!takeMatch(in, dist, e, length, distance) || distance > sink.produced ||
            length > sink.max - sink.produced) {
            return false;
        }
        sink.matchNearEnd(length, distance);
    }
}

template <bool Write> bool walkCodes(BitReader &reader, const CodeTables &t, Sink<Write> &to) {
    // Copies that live in registers: the bytes written cannot alias them.
    BitReader in = reader;
    Sink<Write> sink = to;
    const bool ok = decodeCodes(in, t, sink);
    reader = in;
    to = sink;
    return ok;
}

template <bool Write>
std::optional<DeflateShape> walkBlocks(const uchar *data, qint64 size, Sink<Write> &sink,
                                       DeflateEnd end) {
    if (!data || size <= 0) {
        return std::nullopt;
    }
    BitReader in(data, size);
    CodeTables dynamic;
    DeflateShape shape;
    for (bool final = false; !final;) {
        if (!in.refill()) {
            return std::nullopt;
        }
        const qint64 header = in.position();
        const quint64 b = in.bits();
        final = b & 1;
        const int type = int(low(b >> 1, 2));
        in.consume(3);
        if (final) {
            if (end == DeflateEnd::EmptyStoredBlock) {
                return std::nullopt;
            }
            shape.finalHeaderBit = header;
        }
        bool ok = false;
        quint32 storedLength = 0;
        if (type == 0) {
            ok = walkStored(in, data, size, sink, storedLength);
        } else if (type == 1) {
            ok = walkCodes(in, fixedTables(), sink);
        } else if (type == 2) {
            ok = readDynamicCodes(in, dynamic) && walkCodes(in, dynamic, sink);
        }
        if (!ok || in.position() > size * 8) {
            return std::nullopt;
        }
        if (end == DeflateEnd::EmptyStoredBlock && in.position() == size * 8) {
            if (type != 0 || storedLength != 0) {
                return std::nullopt;
            }
            break;
        }
    }
    shape.plainSize = sink.produced;
    shape.endBit = in.position();
    return shape;
}

} // namespace

std::optional<DeflateShape> walkDeflate(const uchar *data, qint64 size, qint64 maxPlain) {
    Sink<false> sink;
    sink.max = maxPlain;
    return walkBlocks(data, size, sink, DeflateEnd::FinalBlock);
}

std::optional<DeflateShape> inflateDeflate(const uchar *data, qint64 size, uchar *out,
                                           qint64 maxPlain, DeflateEnd end) {
    if (!out) {
        return std::nullopt;
    }
    Sink<true> sink;
    sink.out = out;
    sink.max = maxPlain;
    return walkBlocks(data, size, sink, end);
}

} // namespace zip_engine::detail
