#include "Repair.h"

#include "ZipRecords.h"
#include "platform/UniqueFd.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zip_engine {

using namespace records;

namespace {

constexpr qint64 kChunk = 256 * 1024;
constexpr qint64 kScanChunk = 1 << 20;

/// Bytes the checks may read in all, as a multiple of the file's size (plus a constant): damaged
/// or hostile files with many overlapping candidates cannot make the repair quadratic. Real
/// archives stay far below it (each byte is checked about once).
constexpr qint64 kBudgetFactor = 16;
constexpr qint64 kBudgetExtra = qint64(256) << 20;

/// A local header as found in the file.
struct LocalHeader {
    qint64 pos = 0;
    quint16 versionNeeded = 0;
    quint16 flags = 0;
    quint16 method = 0;
    quint16 time = 0;
    quint16 date = 0;
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 uncompressedSize = 0;
    bool zip64 = false;
    QByteArray name;
    QByteArray extra;
    qint64 dataStart = 0;

    bool encrypted() const { return (flags & kFlagEncrypted) || method == kMethodAes; }
    bool streamed() const { return flags & kFlagDescriptor; }
};

/// What the check of one entry found.
struct Check {
    enum Kind { Verified, Unverified, Damaged, Unreadable } kind = Unreadable;
    quint32 crc = 0;          ///< of the data as it is (Verified/Unverified: as recorded)
    quint64 compressed = 0;   ///< bytes of entry data
    quint64 uncompressed = 0; ///< bytes the data holds
    qint64 end = 0;           ///< first byte after the entry (data descriptor included)
    // Damaged entries, for salvage:
    bool streamEnded = false; ///< deflate: the stream reached its end marker
    quint64 readable = 0;     ///< bytes that could be read (inflated or stored)
    quint32 readableCrc = 0;
    qint64 consumed = 0; ///< bytes of compressed data used for them
};

/// What the salvage of a broken deflate stream wrote: the bytes it inflated and deflated again.
struct Recompressed {
    quint64 compressed = 0;
    quint64 produced = 0;
    quint32 crc = 0;
};

/// A place after an entry's data where its data descriptor may stand.
struct DescriptorCandidate {
    qint64 at = 0;                 ///< where it starts (at its signature, when it has one)
    quint64 distance = 0;          ///< bytes of data before it
    int signatureLength = 0;       ///< 4 with its signature, 0 without
    const uchar *values = nullptr; ///< its CRC-32 and sizes
    qint64 room = 0;               ///< bytes readable from `values` (at least 12)
};

class Repairer {
public:
    Repairer(bool aggressive, const std::function<bool(qint64, qint64)> &progress,
             RepairReport &report)
        : m_aggressive(aggressive), m_progress(progress), m_report(report) {}

    int run(int damagedFd, const QString &outputHost);
    bool createdOutput = false;

private:
    bool m_aggressive;
    const std::function<bool(qint64, qint64)> &m_progress;
    RepairReport &m_report;
    HostFile m_in;
    HostFile m_out;
    qint64 m_size = 0;
    qint64 m_budget = 0;
    std::optional<EndInfo> m_end;
    /// Old central records by the local header offset they name (corrected for a prefix).
    QHash<qint64, CentralEntry> m_oldCentral;
    bool m_intact = false;
    std::vector<CentralEntry> m_written;
    QByteArray m_buf; ///< scan window
    qint64 m_bufPos = -1;
    QByteArray m_inBuf, m_outBuf, m_chunk; ///< reused by the checks

    bool m_aborted = false;
    qint64 m_reported = -1; ///< last position given to progress
    qint64 m_lastTick = -kScanChunk;

    /// Reports `pos` (never less than before) every megabyte or so; false once aborted.
    bool tick(qint64 pos) {
        if (m_progress && !m_aborted && std::abs(pos - m_lastTick) >= kScanChunk) {
            m_lastTick = pos;
            m_reported = std::max(m_reported, std::min(pos, m_size));
            m_aborted = !m_progress(m_reported, m_size);
        }
        return !m_aborted;
    }
    /// Accounts for `n` bytes read at `at` by a check; false when the budget is spent or the
    /// repair was aborted.
    bool spend(qint64 at, qint64 n) {
        m_budget -= n;
        return tick(at) && m_budget >= 0;
    }
    qint64 findSignature(qint64 from, quint32 *sig);
    bool readLocal(qint64 pos, LocalHeader &h);
    void loadOldCentral();
    void addCentralRecord(const CentralEntry &e);
    Check checkEntry(const LocalHeader &h);
    Check checkDeflate(const LocalHeader &h);
    Check checkStored(const LocalHeader &h);
    Check checkStreamedStored(const LocalHeader &h);
    Check checkOpaque(const LocalHeader &h);
    bool crcUpTo(qint64 &at, qint64 to, quint32 &crc, QByteArray &buf);
    template <typename OnByte, typename OnCandidate>
    bool scanForDescriptor(qint64 dataStart, OnByte onByte, OnCandidate onCandidate);
    qint64 descriptorAfter(qint64 at, quint32 crc, quint64 csize, quint64 usize);
    bool nextIsRecord(qint64 at);
    int copyRange(qint64 from, qint64 to);
    int writeVerbatim(const LocalHeader &h, const Check &c);
    int writeSalvaged(const LocalHeader &h, const Check &c);
    CentralEntry salvagedCentral(const LocalHeader &h, const Check &c, bool recompress,
                                 bool zip64) const;
    int writeSalvagedHeader(const LocalHeader &h, const CentralEntry &e, bool zip64,
                            qint64 &sizesAt);
    int recompressPrefix(const LocalHeader &h, const Check &c, Recompressed &r);
    int patchSalvagedHeader(qint64 headerAt, qint64 sizesAt, bool zip64, const Recompressed &r);
    int recoverEntries();
    qint64 takeCentralRecord(qint64 at);
    int recoverEntry(const LocalHeader &h, qint64 &pos);
    int writeDirectory();
    CentralEntry centralFor(const LocalHeader &h) const;
    int outResult() const { return writeErrorResult(m_out.error()); }
};

qint64 Repairer::findSignature(qint64 from, quint32 *sig) {
    // Local and central headers; everything else is skipped. The window read last is reused:
    // the scan mostly moves forward by a few bytes at a time.
    while (from + 4 <= m_size) {
        if (from < m_bufPos || from + 4 > m_bufPos + m_buf.size()) {
            const qint64 n = std::min(kScanChunk, m_size - from);
            m_buf.resize(n);
            if (!m_in.readAt(from, m_buf.data(), n)) {
                m_bufPos = -1;
                m_buf.clear();
                return -1;
            }
            m_bufPos = from;
        }
        const auto *b = reinterpret_cast<const uchar *>(m_buf.constData());
        const qint64 n = m_buf.size();
        for (qint64 i = from - m_bufPos; i + 4 <= n; ++i) {
            const void *hit = std::memchr(b + i, 'P', size_t(n - i - 3));
            if (!hit) {
                break;
            }
            i = static_cast<const uchar *>(hit) - b;
            if (b[i + 1] == 'K' &&
                ((b[i + 2] == 3 && b[i + 3] == 4) || (b[i + 2] == 1 && b[i + 3] == 2))) {
                *sig = le32(b + i);
                return m_bufPos + i;
            }
        }
        if (m_bufPos + n >= m_size) {
            break;
        }
        from = m_bufPos + n - 3;
    }
    return -1;
}

bool Repairer::readLocal(qint64 pos, LocalHeader &h) {
    uchar d[kLocalHeaderSize];
    LocalFixedFields f;
    if (pos + kLocalHeaderSize > m_size || !m_in.readAt(pos, d, kLocalHeaderSize) ||
        !readLocalFixedFields(d, f)) {
        return false;
    }
    h.pos = pos;
    h.versionNeeded = f.versionNeeded;
    h.flags = f.flags;
    h.method = f.method;
    h.time = f.time;
    h.date = f.date;
    h.crc = f.crc;
    const quint32 csize32 = f.compressedSize;
    const quint32 usize32 = f.uncompressedSize;
    const quint16 nameLen = f.nameLength;
    const quint16 extraLen = f.extraLength;
    h.dataStart = pos + f.length();
    // Plausibility: a name, a version a reader could have, a header inside the file.
    if (nameLen == 0 || h.dataStart > m_size || (h.versionNeeded & 0xff) > 90) {
        return false;
    }
    h.name.resize(nameLen);
    h.extra.resize(extraLen);
    if (!m_in.readAt(pos + kLocalHeaderSize, h.name.data(), nameLen) ||
        !m_in.readAt(pos + kLocalHeaderSize + nameLen, h.extra.data(), extraLen)) {
        return false;
    }
    if (h.name.contains('\0')) {
        return false;
    }
    h.compressedSize = csize32;
    h.uncompressedSize = usize32;
    h.zip64 = false;
    if (const auto z = findExtraField(h.extra, kZip64ExtraId)) {
        const auto *p = reinterpret_cast<const uchar *>(z->constData());
        qint64 at = 0;
        if (usize32 == 0xffffffffu && at + 8 <= z->size()) {
            h.uncompressedSize = le64(p + at);
            at += 8;
            h.zip64 = true;
        }
        if (csize32 == 0xffffffffu && at + 8 <= z->size()) {
            h.compressedSize = le64(p + at);
            h.zip64 = true;
        }
    }
    return true;
}

void Repairer::loadOldCentral() {
    m_end = findEnd(m_in);
    if (!m_end || m_end->totalDisks != 1 || m_end->thisDisk != 0 || m_end->cdDisk != 0) {
        m_end.reset();
        return;
    }
    if (m_end->zip64Disagrees) {
        return; // two end records that describe two archives: neither directory is this one's
    }
    const qint64 recordsEnd = m_end->zip64 ? m_end->zip64EndPos : m_end->endPos;
    if (m_end->cdSize > quint64(recordsEnd) || m_end->cdOffset > quint64(recordsEnd)) {
        return;
    }
    const qint64 cdSize = qint64(m_end->cdSize);
    qint64 start = qint64(m_end->cdOffset);
    uchar sig[4];
    if (!(start + cdSize <= recordsEnd && m_in.readAt(start, sig, 4) && le32(sig) == kCentralSig)) {
        start = recordsEnd - cdSize;
    }
    const qint64 shift = start - qint64(m_end->cdOffset);
    QByteArray cd(cdSize, '\0');
    if (start < 0 || !m_in.readAt(start, cd.data(), cdSize)) {
        return;
    }
    const auto *p = reinterpret_cast<const uchar *>(cd.constData());
    qint64 pos = 0;
    quint64 parsed = 0;
    while (parsed < m_end->totalEntries) {
        CentralEntry e;
        qint64 len = 0;
        if (!parseCentralRecord(p + pos, cdSize - pos, e, len)) {
            break;
        }
        m_oldCentral.insert(qint64(e.localOffset) + shift, e);
        pos += len;
        ++parsed;
    }
    // Only a directory whose offsets fit the file as it is counts as this archive's own: an end
    // record found at the end of a damaged file may belong to an archive stored in its last entry.
    m_intact = parsed == m_end->totalEntries && pos == cdSize && shift == 0;
}

void Repairer::addCentralRecord(const CentralEntry &e) {
    // A surviving record met by the scan: its attributes and comment are used for its entry.
    if (!m_oldCentral.contains(qint64(e.localOffset))) {
        m_oldCentral.insert(qint64(e.localOffset), e);
    }
}

bool Repairer::nextIsRecord(qint64 at) {
    if (at == m_size) {
        return true;
    }
    uchar s[4];
    if (at + 4 > m_size || !m_in.readAt(at, s, 4)) {
        return false;
    }
    const quint32 v = le32(s);
    return v == kLocalSig || v == kCentralSig || v == kEndSig || v == kZip64EndSig ||
           v == kDescriptorSig;
}

/// Length of a data descriptor at `at` whose values match (with or without signature, 32- or
/// 64-bit sizes), 0 when there is none.
qint64 Repairer::descriptorAfter(qint64 at, quint32 crc, quint64 csize, quint64 usize) {
    uchar d[24] = {};
    const qint64 n = m_in.readSome(at, d, 24);
    if (n < 12) {
        return 0;
    }
    for (const int off : {4, 0}) {
        if (off == 4 && le32(d) != kDescriptorSig) {
            continue;
        }
        const uchar *v = d + off;
        if (n >= off + 12 && le32(v) == crc && le32(v + 4) == quint32(csize) &&
            le32(v + 8) == quint32(usize) && csize < 0xffffffffu && usize < 0xffffffffu) {
            return off + 12;
        }
        if (n >= off + 20 && le32(v) == crc && le64(v + 4) == csize && le64(v + 12) == usize) {
            return off + 20;
        }
    }
    return 0;
}

Check Repairer::checkDeflate(const LocalHeader &h) {
    Check c;
    const qint64 bound =
        h.streamed()
            ? m_size
            : qint64(std::min<quint64>(quint64(h.dataStart) + h.compressedSize, quint64(m_size)));
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
        return c;
    }
    // Buffers kept between candidates: a file full of fake headers must not cost an allocation
    // (and its page faults) per header.
    m_inBuf.resize(kChunk);
    m_outBuf.resize(kChunk);
    char *const inBuf = m_inBuf.data();
    char *const outBuf = m_outBuf.data();
    quint32 crc = crc32(0, nullptr, 0);
    qint64 pos = h.dataStart;
    quint64 total = 0;
    int zr = Z_OK;
    qint64 step = 4096; // fake headers fail within a few bytes: read little at first
    while (zr == Z_OK) {
        if (zs.avail_in == 0) {
            const qint64 n = std::min(step, bound - pos);
            step = std::min(step * 4, kChunk);
            if (n <= 0 || !spend(pos, n) || !m_in.readAt(pos, inBuf, n)) {
                break; // the data ends (or may not be read any further) inside the stream
            }
            pos += n;
            zs.next_in = reinterpret_cast<Bytef *>(inBuf);
            zs.avail_in = uInt(n);
        }
        zs.next_out = reinterpret_cast<Bytef *>(outBuf);
        zs.avail_out = uInt(kChunk);
        zr = inflate(&zs, Z_NO_FLUSH);
        const qint64 produced = kChunk - zs.avail_out;
        crc = crc32(crc, reinterpret_cast<const Bytef *>(outBuf), uInt(produced));
        total += quint64(produced);
        if (zr == Z_BUF_ERROR && zs.avail_in == 0) {
            zr = Z_OK; // needs more input
        }
    }
    const qint64 consumed = pos - zs.avail_in - h.dataStart;
    inflateEnd(&zs);
    c.readable = total;
    c.readableCrc = crc;
    c.consumed = consumed;
    c.streamEnded = zr == Z_STREAM_END;
    if (!c.streamEnded) {
        c.kind = total > 0 ? Check::Damaged : Check::Unreadable;
        c.end = h.dataStart + consumed;
        return c;
    }
    c.crc = crc;
    c.compressed = quint64(consumed);
    c.uncompressed = total;
    c.end = h.dataStart + consumed;
    if (h.streamed()) {
        const qint64 d = descriptorAfter(c.end, crc, c.compressed, total);
        if (d > 0) {
            c.end += d;
            c.kind = Check::Verified;
            return c;
        }
        // A descriptor that does not match: the data were damaged. Skip a signed one.
        uchar s[4];
        if (c.end + 16 <= m_size && m_in.readAt(c.end, s, 4) && le32(s) == kDescriptorSig) {
            c.end += h.zip64 ? 24 : 16;
        }
        c.kind = Check::Damaged;
        return c;
    }
    // A damaged entry ends where its stream does: its stated size may be what was damaged, and
    // the scan goes on from there.
    const bool ok = c.compressed == h.compressedSize && total == h.uncompressedSize && crc == h.crc;
    c.kind = ok ? Check::Verified : Check::Damaged;
    return c;
}

Check Repairer::checkEntry(const LocalHeader &h) {
    if (h.encrypted() || (h.method != kMethodStored && h.method != kMethodDeflated)) {
        return checkOpaque(h);
    }
    return h.method == kMethodDeflated ? checkDeflate(h) : checkStored(h);
}

/// Advances `crc` over the bytes from `at` to `to` (`at` follows what was read), reading through
/// `buf`; false when they cannot be read or the budget is spent.
bool Repairer::crcUpTo(qint64 &at, qint64 to, quint32 &crc, QByteArray &buf) {
    while (at < to) {
        const qint64 m = std::min(kChunk, to - at);
        buf.resize(m);
        if (!spend(at, m) || !m_in.readAt(at, buf.data(), m)) {
            return false;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef *>(buf.constData()), uInt(m));
        at += m;
    }
    return true;
}

/// Walks the file from `dataStart` on, a byte at a time: at each position with 12 bytes to
/// read, calls onByte(position, bytes), then onCandidate(DescriptorCandidate) for each way a
/// data descriptor may stand there (with its signature, when that is there, then without).
/// True when onCandidate returned true (it found the end); false at the end of the file, of
/// what can be read, or of the budget.
template <typename OnByte, typename OnCandidate>
bool Repairer::scanForDescriptor(qint64 dataStart, OnByte onByte, OnCandidate onCandidate) {
    QByteArray &chunk = m_chunk;
    for (qint64 base = dataStart; base < m_size;) {
        const qint64 n = std::min(kScanChunk, m_size - base);
        chunk.resize(n + 24);
        const qint64 got = m_in.readSome(base, chunk.data(), n + 24);
        if (got < 0 || !spend(base, n)) {
            break;
        }
        const auto *b = reinterpret_cast<const uchar *>(chunk.constData());
        for (qint64 i = 0; i < n && i + 12 <= got; ++i) {
            const qint64 q = base + i;
            onByte(q, b + i);
            const bool sig = le32(b + i) == kDescriptorSig;
            for (const int off : {4, 0}) {
                if ((off == 4 && !sig) || i + off + 12 > got) {
                    continue;
                }
                if (onCandidate(DescriptorCandidate{q, quint64(q - dataStart), off, b + i + off,
                                                    got - i - off})) {
                    return true;
                }
            }
        }
        base += n;
    }
    return false;
}

Check Repairer::checkStored(const LocalHeader &h) {
    if (h.streamed()) {
        return checkStreamedStored(h);
    }
    Check c;
    const qint64 want = qint64(std::min<quint64>(h.compressedSize, quint64(m_size)));
    const qint64 stop = std::min(m_size, h.dataStart + want);
    quint32 crc = crc32(0, nullptr, 0);
    qint64 p = h.dataStart;
    if (!crcUpTo(p, stop, crc, m_chunk)) {
        c.kind = Check::Unreadable;
        return c;
    }
    c.readable = quint64(stop - h.dataStart);
    c.readableCrc = crc;
    c.consumed = stop - h.dataStart;
    c.end = stop;
    const bool whole =
        quint64(stop - h.dataStart) == h.compressedSize && h.compressedSize == h.uncompressedSize;
    if (whole && crc == h.crc) {
        c.kind = Check::Verified;
        c.crc = crc;
        c.compressed = c.uncompressed = h.compressedSize;
    } else {
        c.kind = c.readable > 0 ? Check::Damaged : Check::Unreadable;
    }
    return c;
}

Check Repairer::checkStreamedStored(const LocalHeader &h) {
    // Find the descriptor whose compressed size is its own distance from the data and whose CRC
    // is that of the bytes before it. The running CRC follows the candidates forward.
    Check c;
    quint32 crc = crc32(0, nullptr, 0);
    qint64 crcAt = h.dataStart;
    qint64 nextRecord = -1; // first record signature after the data, for the salvage
    qint64 sizeMatch = -1;  // a descriptor with the right sizes but the wrong CRC: damaged data
    qint64 sizeMatchLen = 0;
    bool unreadable = false;
    QByteArray between;
    const auto onByte = [&](qint64 q, const uchar *b) {
        if (nextRecord < 0 && (le32(b) == kLocalSig || le32(b) == kCentralSig)) {
            nextRecord = q;
        }
    };
    const auto onCandidate = [&](const DescriptorCandidate &d) {
        const uchar *v = d.values;
        const bool small = le32(v + 4) == quint32(d.distance) && le32(v + 8) == quint32(d.distance);
        const bool large = d.room >= 20 && le64(v + 4) == d.distance && le64(v + 12) == d.distance;
        if (!small && !large) {
            return false;
        }
        // Advance the CRC to the candidate (the bytes between are read again, a rare event).
        if (!crcUpTo(crcAt, d.at, crc, between)) {
            unreadable = true;
            return true;
        }
        const qint64 valuesLength = small ? 12 : 20;
        if (le32(v) == crc) {
            c.kind = Check::Verified;
            c.crc = crc;
            c.compressed = c.uncompressed = d.distance;
            c.end = d.at + d.signatureLength + valuesLength;
            return true;
        }
        if (sizeMatch < 0 && (d.signatureLength == 4 || nextIsRecord(d.at + valuesLength))) {
            sizeMatch = d.at;
            sizeMatchLen = d.signatureLength + valuesLength;
        }
        return false;
    };
    if (scanForDescriptor(h.dataStart, onByte, onCandidate)) {
        return unreadable ? Check() : c;
    }
    // No matching descriptor: the data end at the descriptor whose sizes matched, else at the
    // next record (or the end of the file).
    const qint64 stop = sizeMatch >= 0 ? sizeMatch : nextRecord >= 0 ? nextRecord : m_size;
    crcUpTo(crcAt, stop, crc, m_chunk);
    c.readable = quint64(crcAt - h.dataStart);
    c.readableCrc = crc;
    c.consumed = crcAt - h.dataStart;
    c.end = crcAt == sizeMatch ? sizeMatch + sizeMatchLen : crcAt;
    c.kind = c.readable > 0 ? Check::Damaged : Check::Unreadable;
    return c;
}

Check Repairer::checkOpaque(const LocalHeader &h) {
    // Encrypted data or a method we do not decode: only the extent can be checked.
    Check c;
    if (!h.streamed()) {
        if (quint64(h.dataStart) + h.compressedSize > quint64(m_size)) {
            c.kind = Check::Unreadable;
            return c;
        }
        c.kind = Check::Unverified;
        c.crc = h.crc;
        c.compressed = h.compressedSize;
        c.uncompressed = h.uncompressedSize;
        c.end = h.dataStart + qint64(h.compressedSize);
        return c;
    }
    const auto onCandidate = [&](const DescriptorCandidate &d) {
        const uchar *v = d.values;
        qint64 len = 0;
        quint64 usize = 0;
        if (le32(v + 4) == quint32(d.distance)) {
            len = d.signatureLength + 12;
            usize = le32(v + 8);
        } else if (d.room >= 20 && le64(v + 4) == d.distance) {
            len = d.signatureLength + 20;
            usize = le64(v + 12);
        }
        // Without a CRC to check, the record that follows must confirm the end.
        if (len > 0 && nextIsRecord(d.at + len)) {
            c.kind = Check::Unverified;
            c.crc = le32(v);
            c.compressed = d.distance;
            c.uncompressed = usize;
            c.end = d.at + len;
            return true;
        }
        return false;
    };
    if (!scanForDescriptor(
            h.dataStart, [](qint64, const uchar *) {}, onCandidate)) {
        c.kind = Check::Unreadable;
    }
    return c;
}

CentralEntry Repairer::centralFor(const LocalHeader &h) const {
    CentralEntry e;
    e.versionMadeBy = 20; // MS-DOS: attributes 0 mean an ordinary file to every reader
    e.versionNeeded = h.versionNeeded;
    e.flags = h.flags;
    e.method = h.method;
    e.time = h.time;
    e.date = h.date;
    e.name = h.name;
    e.externalAttributes = h.name.endsWith('/') ? 0x10 : 0;
    // The local extra block minus its ZIP64 field; the extended timestamp keeps only the
    // modification time, as central records have it.
    QByteArray extra = stripExtraField(h.extra, kZip64ExtraId);
    if (const auto ut = findExtraField(extra, kExtendedTimestampId); ut && !ut->isEmpty()) {
        extra = stripExtraField(extra, kExtendedTimestampId);
        QByteArray field = ut->left((uchar(ut->at(0)) & 1) && ut->size() >= 5 ? 5 : 1);
        put16(extra, kExtendedTimestampId);
        put16(extra, quint16(field.size()));
        extra.append(field);
    }
    e.extra = extra;
    const auto old = m_oldCentral.constFind(h.pos);
    if (old != m_oldCentral.constEnd() && m_intact && old->name != h.name) {
        // The directory was intact: its name is the entry's (a local header may carry another
        // spelling or encoding).
        e.name = old->name;
        e.flags = quint16((e.flags & ~kFlagUtf8) | (old->flags & kFlagUtf8));
    }
    if (old != m_oldCentral.constEnd() && old->name == e.name) {
        e.versionMadeBy = old->versionMadeBy;
        e.internalAttributes = old->internalAttributes;
        e.externalAttributes = old->externalAttributes;
        e.comment = old->comment;
        e.extra = old->extra;
    }
    // The piece index describes data the old directory pointed at; nothing here checks it
    // against the data kept, so the entry is read as one stream from now on.
    e.extra = stripExtraField(e.extra, kPieceIndexId);
    return e;
}

int Repairer::copyRange(qint64 from, qint64 to) {
    QByteArray chunk;
    while (from < to) {
        const qint64 n = std::min(kScanChunk, to - from);
        chunk.resize(n);
        if (!m_in.readAt(from, chunk.data(), n)) {
            return AccessFailed;
        }
        if (!m_out.write(chunk)) {
            return outResult();
        }
        from += n;
        if (!tick(from)) {
            return Aborted;
        }
    }
    return Ok;
}

int Repairer::writeVerbatim(const LocalHeader &h, const Check &c) {
    CentralEntry e = centralFor(h);
    e.crc = c.crc;
    e.compressedSize = c.compressed;
    e.uncompressedSize = c.uncompressed;
    e.uncompressedInZip64 = e.compressedInZip64 = h.zip64;
    e.localOffset = quint64(m_out.written());
    if (const int rc = copyRange(h.pos, c.end); rc != Ok) {
        return rc;
    }
    m_written.push_back(std::move(e));
    return Ok;
}

/// The central record of a salvaged entry, before its data are written: the readable prefix of
/// the data, stored as it is or deflated again.
CentralEntry Repairer::salvagedCentral(const LocalHeader &h, const Check &c, bool recompress,
                                       bool zip64) const {
    CentralEntry e = centralFor(h);
    e.flags = e.flags & kFlagUtf8;
    e.method = h.method == kMethodDeflated ? kMethodDeflated : kMethodStored;
    e.versionNeeded = zip64 ? 45 : 20;
    e.crc = c.readableCrc;
    e.uncompressedSize = c.readable;
    e.compressedSize = recompress ? 0 : quint64(c.consumed);
    e.uncompressedInZip64 = e.compressedInZip64 = zip64;
    e.localOffset = quint64(m_out.written());
    return e;
}

/// Writes the local header of salvaged entry `e` (its extra block without a ZIP64 field of the
/// old header, with one of its own when `zip64`); `sizesAt` is where its sizes stand, from the
/// header's start.
int Repairer::writeSalvagedHeader(const LocalHeader &h, const CentralEntry &e, bool zip64,
                                  qint64 &sizesAt) {
    QByteArray extra = stripExtraField(h.extra, kZip64ExtraId);
    if (extra.size() + 20 > 0xffff) {
        extra.clear();
    }
    sizesAt = zip64 ? kLocalHeaderSize + h.name.size() + extra.size() + 4 : 18;
    if (zip64) {
        put16(extra, kZip64ExtraId);
        put16(extra, 16);
        put64(extra, e.uncompressedSize);
        put64(extra, e.compressedSize);
    }
    LocalFixedFields local;
    local.versionNeeded = e.versionNeeded;
    local.flags = e.flags;
    local.method = e.method;
    local.time = e.time;
    local.date = e.date;
    local.crc = e.crc;
    local.compressedSize = zip64 ? 0xffffffffu : quint32(e.compressedSize);
    local.uncompressedSize = zip64 ? 0xffffffffu : quint32(e.uncompressedSize);
    local.nameLength = quint16(h.name.size());
    local.extraLength = quint16(extra.size());
    QByteArray header;
    appendLocalFixedFields(header, local);
    header.append(h.name);
    header.append(extra);
    return m_out.write(header) ? Ok : outResult();
}

/// Inflates the broken stream of `h` again up to where the check found it break (c.readable
/// bytes) and writes them deflated anew; `r` is what really came out.
int Repairer::recompressPrefix(const LocalHeader &h, const Check &c, Recompressed &r) {
    z_stream zi{};
    z_stream zd{};
    if (inflateInit2(&zi, -MAX_WBITS) != Z_OK) {
        return AccessFailed;
    }
    if (deflateInit2(&zd, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        inflateEnd(&zi);
        return AccessFailed;
    }
    QByteArray inBuf(kChunk, '\0'), mid(kChunk, '\0'), outBuf(kChunk, '\0');
    qint64 pos = h.dataStart;
    const qint64 stop = h.dataStart + c.consumed;
    quint64 left = c.readable;
    int rc = Ok;
    r.crc = crc32(0, nullptr, 0);
    while (rc == Ok) {
        if (zi.avail_in == 0 && pos < stop) {
            const qint64 n = std::min(kChunk, stop - pos);
            if (!m_in.readAt(pos, inBuf.data(), n)) {
                rc = AccessFailed;
                break;
            }
            pos += n;
            zi.next_in = reinterpret_cast<Bytef *>(inBuf.data());
            zi.avail_in = uInt(n);
        }
        zi.next_out = reinterpret_cast<Bytef *>(mid.data());
        zi.avail_out = uInt(std::min<quint64>(quint64(kChunk), left));
        const uInt room = zi.avail_out;
        int zr = room ? inflate(&zi, Z_NO_FLUSH) : Z_STREAM_END;
        const uInt got = room - zi.avail_out;
        if (zr == Z_BUF_ERROR && zi.avail_in == 0 && pos < stop) {
            zr = Z_OK;
        }
        left -= got;
        r.produced += got;
        r.crc = crc32(r.crc, reinterpret_cast<const Bytef *>(mid.constData()), got);
        const bool last = left == 0 || zr != Z_OK || (got == 0 && zi.avail_in == 0 && pos >= stop);
        zd.next_in = reinterpret_cast<Bytef *>(mid.data());
        zd.avail_in = got;
        do {
            zd.next_out = reinterpret_cast<Bytef *>(outBuf.data());
            zd.avail_out = uInt(kChunk);
            deflate(&zd, last ? Z_FINISH : Z_NO_FLUSH);
            const qint64 n = kChunk - zd.avail_out;
            r.compressed += quint64(n);
            if (!m_out.write(outBuf.constData(), n)) {
                rc = outResult();
                break;
            }
        } while (zd.avail_out == 0);
        if (last) {
            break;
        }
    }
    inflateEnd(&zi);
    deflateEnd(&zd);
    return rc;
}

/// Puts the CRC and sizes of what recompressPrefix() wrote into the local header at `headerAt`.
int Repairer::patchSalvagedHeader(qint64 headerAt, qint64 sizesAt, bool zip64,
                                  const Recompressed &r) {
    QByteArray crcBytes, sizes;
    put32(crcBytes, r.crc);
    if (zip64) {
        put64(sizes, r.produced);
        put64(sizes, r.compressed);
    } else {
        if (r.compressed >= 0xffffffffu) {
            return AccessFailed;
        }
        put32(sizes, quint32(r.compressed));
        put32(sizes, quint32(r.produced));
    }
    if (!m_out.writeAt(headerAt + 14, crcBytes.constData(), 4) ||
        !m_out.writeAt(headerAt + sizesAt, sizes.constData(), sizes.size())) {
        return outResult();
    }
    return Ok;
}

int Repairer::writeSalvaged(const LocalHeader &h, const Check &c) {
    // Reused stream (it ends, only its CRC/size were wrong), recompressed prefix of a broken
    // stream, or stored bytes as they are.
    const bool recompress = h.method == kMethodDeflated && !c.streamEnded;
    const bool zip64 = c.readable >= 0xf0000000u || quint64(c.consumed) >= 0xf0000000u;
    CentralEntry e = salvagedCentral(h, c, recompress, zip64);
    const qint64 headerAt = m_out.written();
    qint64 sizesAt = 0;
    if (const int rc = writeSalvagedHeader(h, e, zip64, sizesAt); rc != Ok) {
        return rc;
    }
    if (!recompress) {
        if (const int rc = copyRange(h.dataStart, h.dataStart + c.consumed); rc != Ok) {
            return rc;
        }
    } else {
        Recompressed r;
        if (const int rc = recompressPrefix(h, c, r); rc != Ok) {
            return rc;
        }
        // What really came out (the same bytes as the check found, unless the file changed).
        e.compressedSize = r.compressed;
        e.uncompressedSize = r.produced;
        e.crc = r.crc;
        if (const int rc = patchSalvagedHeader(headerAt, sizesAt, zip64, r); rc != Ok) {
            return rc;
        }
    }
    m_written.push_back(std::move(e));
    return Ok;
}

int Repairer::run(int damagedFd, const QString &outputHost) {
    if (!m_in.useDescriptor(damagedFd)) {
        return AccessFailed;
    }
    m_size = m_in.size();
    if (m_size == 0) {
        return Corrupted;
    }
    m_budget = m_size * kBudgetFactor + kBudgetExtra;
    loadOldCentral();

    if (!m_out.create(outputHost, true)) {
        return outResult();
    }
    createdOutput = true;
    if (const int rc = recoverEntries(); rc != Ok) {
        return rc;
    }
    return writeDirectory();
}

/// Scans the file for local headers (and surviving central records) and writes every entry it
/// can keep or salvage.
int Repairer::recoverEntries() {
    qint64 pos = 0;
    for (;;) {
        if (!tick(pos)) {
            return Aborted;
        }
        quint32 sig = 0;
        const qint64 at = findSignature(pos, &sig);
        if (at < 0 || m_budget < 0) {
            return Ok;
        }
        if (sig == kCentralSig) {
            pos = takeCentralRecord(at);
            continue;
        }
        LocalHeader h;
        // An intact old directory lists every entry: others are data of deleted entries (or of
        // archives stored inside a damaged entry) and stay out.
        if (!readLocal(at, h) || (m_intact && !m_oldCentral.contains(at))) {
            pos = at + 1;
            continue;
        }
        if (const int rc = recoverEntry(h, pos); rc != Ok) {
            return rc;
        }
        pos = std::max(pos, at + 1);
    }
}

/// Reads the central record at `at` for the entry it names; returns where the scan goes on.
qint64 Repairer::takeCentralRecord(qint64 at) {
    QByteArray rec(std::min<qint64>(m_size - at, kCentralHeaderSize + 3 * 0xffff), '\0');
    CentralEntry e;
    qint64 len = 0;
    if (m_in.readAt(at, rec.data(), rec.size()) &&
        parseCentralRecord(reinterpret_cast<const uchar *>(rec.constData()), rec.size(), e, len)) {
        addCentralRecord(e);
        return at + len;
    }
    return at + 1;
}

/// Checks the entry of local header `h` and keeps, salvages or drops it; `pos` is set to where
/// the scan goes on.
int Repairer::recoverEntry(const LocalHeader &h, qint64 &pos) {
    ++m_report.found;
    const Check c = checkEntry(h);
    const QString name = decodeName(h.name, h.flags);
    int rc = Ok;
    if (c.kind == Check::Verified || c.kind == Check::Unverified) {
        rc = writeVerbatim(h, c);
        ++(c.kind == Check::Verified ? m_report.kept : m_report.unverified);
        pos = c.end;
    } else if (c.kind == Check::Damaged && m_aggressive && c.readable > 0) {
        rc = writeSalvaged(h, c);
        ++m_report.salvaged;
        m_report.salvagedNames << name;
        pos = std::max(c.end, h.dataStart);
    } else {
        ++m_report.dropped;
        m_report.droppedNames << name;
        // What follows the header is scanned again: the entry's size may be what was damaged.
        pos = h.dataStart;
    }
    if (rc != Ok) {
        return rc;
    }
    return m_aborted ? Aborted : Ok;
}

/// Writes the new central directory and end records after the entries kept.
int Repairer::writeDirectory() {
    m_report.centralDirectoryIntact = m_intact;
    m_report.centralDirectoryUsed = !m_oldCentral.isEmpty();

    const bool emptyArchive = m_end && m_end->totalEntries == 0 && m_intact;
    if (m_written.empty() && !emptyArchive) {
        return Corrupted;
    }
    QByteArray tail;
    if (!appendDirectoryAndEnd(tail, m_written, m_out.written(),
                               m_end ? m_end->comment : QByteArray())) {
        return Corrupted;
    }
    if (!m_out.write(tail) || !m_out.close(false)) {
        return outResult();
    }
    if (m_progress && !m_progress(m_size, m_size)) {
        return Aborted;
    }
    return Ok;
}

} // namespace

int repairArchive(int damagedFd, const QString &outputHost, bool aggressive,
                  const std::function<bool(qint64 done, qint64 total)> &progress,
                  RepairReport *report) {
    RepairReport local;
    RepairReport &r = report ? *report : local;
    r = RepairReport();
    int rc = Ok;
    bool created = false;
    {
        Repairer repairer(aggressive, progress, r);
        rc = repairer.run(damagedFd, outputHost);
        created = repairer.createdOutput;
    }
    if (rc != Ok && created) {
        removeFile(outputHost);
    }
    return rc;
}

int repairArchive(const QString &damagedHost, const QString &outputHost, bool aggressive,
                  const std::function<bool(qint64 done, qint64 total)> &progress,
                  RepairReport *report) {
    if (report) {
        *report = RepairReport();
    }
    const platform::UniqueFd fd =
        platform::openRegularFile(platform::encodeHostPath(damagedHost).constData());
    if (!fd.isOpen()) {
        return openErrorResult(errno);
    }
    if (platform::host::sameFile(damagedHost, outputHost)) {
        return AccessFailed;
    }
    return repairArchive(fd.get(), outputHost, aggressive, progress, report);
}

} // namespace zip_engine
