/*
 * Reads and writes ZIP archive metadata: little-endian field writers, extra-field scanning,
 * central directory records, the end-of-central-directory records, and entry-name encoding and
 * decoding. When reading, findEnd locates the classic end record in the file tail and folds in the
 * ZIP64 end record through its locator, then parseCentralRecord decodes each directory entry.
 * parseCentralRecord swaps 32-bit marker values for their ZIP64 values and strips the ZIP64 block,
 * so CentralEntry::extra holds only the other blocks. When writing, appendCentralRecord rebuilds
 * that block from the entry's values, centralRecordSize predicts the same byte count, and
 * appendDirectoryAndEnd follows the records with endRecords. Names go through writtenName on the
 * way in and decodeName on the way out.
 */
#include "ZipRecords.h"

#include "platform/UniqueFd.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_engine::records {

namespace {

QByteArray nativePath(const QString &hostPath) {
    return platform::encodeHostPath(hostPath);
}

} // namespace

// Maps errno from a failed write: quota exhaustion (where the platform defines EDQUOT) and ENOSPC
// become DiskFull, and every other error becomes AccessFailed.
int writeErrorResult(int err) {
#ifdef EDQUOT
    if (err == EDQUOT) {
        return DiskFull;
    }
#endif
    return err == ENOSPC ? DiskFull : AccessFailed;
}

// ENOENT or ENOTDIR mean a path component is absent and are reported as MissingArchive; any other
// errno, such as EACCES, becomes AccessFailed.
int openErrorResult(int err) {
    return err == ENOENT || err == ENOTDIR ? MissingArchive : AccessFailed;
}

// Writes the low byte first. For example, put16(0x1234) appends 0x34 then 0x12; put32 and put64
// build on this by writing their low half first.
void put16(QByteArray &out, quint16 v) {
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

void put32(QByteArray &out, quint32 v) {
    put16(out, quint16(v & 0xffff));
    put16(out, quint16(v >> 16));
}

void put64(QByteArray &out, quint64 v) {
    put32(out, quint32(v & 0xffffffffu));
    put32(out, quint32(v >> 32));
}

// Emits only the fixed part of a local header, 30 bytes in format order; the name and extra bytes
// counted by nameLength and extraLength must be appended by the caller.
void appendLocalFixedFields(QByteArray &out, const LocalFixedFields &h) {
    put32(out, kLocalSig);
    put16(out, h.versionNeeded);
    put16(out, h.flags);
    put16(out, h.method);
    put16(out, h.time);
    put16(out, h.date);
    put32(out, h.crc);
    put32(out, h.compressedSize);
    put32(out, h.uncompressedSize);
    put16(out, h.nameLength);
    put16(out, h.extraLength);
}

// Uses lstat, so a symlink counts as existing even when its target is missing.
bool pathExists(const QString &hostPath) {
    struct stat st {};
    return ::lstat(nativePath(hostPath).constData(), &st) == 0;
}

void removeFile(const QString &hostPath) {
    ::unlink(nativePath(hostPath).constData());
}

// Each block is a 2-byte tag, a 2-byte length and its payload; every block with the given tag is
// dropped. Scanning stops at the first block whose length runs past the end, so that block and any
// tail shorter than 4 bytes are lost too. Example: blocks 0x0001 (8 bytes) and 0x5455 (5 bytes)
// stripped of 0x0001 leave only the 9-byte 0x5455 block.
QByteArray stripExtraField(const QByteArray &extra, quint16 tag) {
    QByteArray out;
    const auto *p = reinterpret_cast<const uchar *>(extra.constData());
    qint64 pos = 0;
    const qint64 n = extra.size();
    while (pos + 4 <= n) {
        const quint16 t = le16(p + pos);
        const quint16 len = le16(p + pos + 2);
        if (pos + 4 + len > n) {
            break;
        }
        if (t != tag) {
            out.append(extra.constData() + pos, 4 + len);
        }
        pos += 4 + len;
    }
    return out;
}

// Finds the first block with the tag, using the same walk and truncation rule as stripExtraField.
// It returns a pointer into p at its payload, or null with payloadLength set to 0.
const uchar *findExtraField(const uchar *p, qint64 n, quint16 tag, quint16 &payloadLength) {
    qint64 pos = 0;
    while (pos + 4 <= n) {
        const quint16 t = le16(p + pos);
        const quint16 len = le16(p + pos + 2);
        if (pos + 4 + len > n) {
            break;
        }
        if (t == tag) {
            payloadLength = len;
            return p + pos + 4;
        }
        pos += 4 + len;
    }
    payloadLength = 0;
    return nullptr;
}

// An absent block gives nullopt, while a block with an empty payload gives an empty array that
// still has a value.
std::optional<QByteArray> findExtraField(const QByteArray &extra, quint16 tag) {
    quint16 len = 0;
    const auto *base = reinterpret_cast<const uchar *>(extra.constData());
    const uchar *p = findExtraField(base, extra.size(), tag, len);
    if (!p) {
        return std::nullopt;
    }
    return extra.mid(p - base, len);
}

// ZIP64 values appear only for fields whose fixed counterpart in central record d holds the
// all-ones marker, in the order uncompressed, compressed, offset, disk. Each present value
// consumes the next payload bytes. Example: if only the compressed size at d+20 is marked, the
// first 8 payload bytes are that size. Outputs for unmarked fields keep what the caller set; with
// no ZIP64 block it returns true, and it returns false if a marked field finds too few bytes.
bool readZip64Field(const uchar *d, const uchar *extra, qint64 extraLength, quint64 &usize,
                    quint64 &csize, quint64 &offset, quint32 &disk) {
    quint16 len = 0;
    const uchar *z = findExtraField(extra, extraLength, kZip64ExtraId, len);
    if (!z) {
        return true;
    }
    qint64 at = 0;
    auto take64 = [&](quint64 &v) {
        if (at + 8 > len) {
            return false;
        }
        v = le64(z + at);
        at += 8;
        return true;
    };
    if (le32(d + 24) == 0xffffffffu && !take64(usize)) {
        return false;
    }
    if (le32(d + 20) == 0xffffffffu && !take64(csize)) {
        return false;
    }
    if (le32(d + 42) == 0xffffffffu && !take64(offset)) {
        return false;
    }
    if (le16(d + 34) == 0xffff) {
        if (at + 4 > len) {
            return false;
        }
        disk = le32(z + at);
    }
    return true;
}

// length receives the whole record size from readCentralFixedFields, so the caller can step to the
// next record; name, extra and comment follow the fixed header in that order.
bool parseCentralRecord(const uchar *d, qint64 avail, CentralEntry &e, qint64 &length) {
    quint16 nameLen = 0;
    quint16 extraLen = 0;
    quint16 commentLen = 0;
    if (!readCentralFixedFields(d, avail, e, nameLen, extraLen, commentLen, length)) {
        return false;
    }
    const quint32 csize32 = le32(d + 20);
    const quint32 usize32 = le32(d + 24);
    e.internalAttributes = le16(d + 36);
    const char *base = reinterpret_cast<const char *>(d);
    e.name = QByteArray(base + kCentralHeaderSize, nameLen);
    const QByteArray extra(base + kCentralHeaderSize + nameLen, extraLen);
    e.comment = QByteArray(base + kCentralHeaderSize + nameLen + extraLen, commentLen);
    e.uncompressedInZip64 = false;
    e.compressedInZip64 = false;
    if (!readZip64Field(d, reinterpret_cast<const uchar *>(extra.constData()), extra.size(),
                        e.uncompressedSize, e.compressedSize, e.localOffset, e.diskStart)) {
        return false;
    }
    // These flags remember that a size arrived through a marker, so zip64Need keeps it in ZIP64
    // form on rewrite even when the value is small. Offset and disk are not tracked this way and
    // are promoted only by value.
    const bool zip64 = findExtraField(extra, kZip64ExtraId).has_value();
    e.uncompressedInZip64 = zip64 && usize32 == 0xffffffffu;
    e.compressedInZip64 = zip64 && csize32 == 0xffffffffu;
    // Removing the block here lets appendCentralRecord add one fresh ZIP64 block without producing
    // two.
    e.extra = stripExtraField(extra, kZip64ExtraId);
    return true;
}

namespace {

// Records which fields must move into the ZIP64 block; bytes() is its payload size. Example: usize
// and offset give 16 payload bytes, or 20 with the 4-byte block header.
struct Zip64Need {
    bool usize, csize, offset, disk;
    bool any() const { return usize || csize || offset || disk; }
    int bytes() const {
        return (usize ? 8 : 0) + (csize ? 8 : 0) + (offset ? 8 : 0) + (disk ? 4 : 0);
    }
};

// Uses >= so that a value equal to the marker is promoted too; written into the fixed field, it
// would read back as a marker. Example: compressedSize 0xffffffff sets csize.
Zip64Need zip64Need(const CentralEntry &e) {
    return {e.uncompressedInZip64 || e.uncompressedSize >= 0xffffffffu,
            e.compressedInZip64 || e.compressedSize >= 0xffffffffu, e.localOffset >= 0xffffffffu,
            e.diskStart >= 0xffffu};
}

} // namespace

// Must stay in step with appendCentralRecord: the fixed header, name, non-ZIP64 extra, a
// regenerated ZIP64 block of 4 + bytes() when needed, and the comment. It does not apply the
// 0xffff length limits.
qint64 centralRecordSize(const CentralEntry &e) {
    const Zip64Need need = zip64Need(e);
    return qint64(kCentralHeaderSize) + e.name.size() + e.extra.size() +
           (need.any() ? 4 + need.bytes() : 0) + e.comment.size();
}

// The ZIP64 block goes after the entry's other extra blocks, with its values in the order
// readZip64Field consumes them. The length check comes after the block is built because the block
// counts toward the extra length; on failure out is left untouched.
bool appendCentralRecord(QByteArray &out, const CentralEntry &e) {
    const Zip64Need need = zip64Need(e);
    QByteArray extra = e.extra;
    if (need.any()) {
        put16(extra, kZip64ExtraId);
        put16(extra, quint16(need.bytes()));
        if (need.usize) {
            put64(extra, e.uncompressedSize);
        }
        if (need.csize) {
            put64(extra, e.compressedSize);
        }
        if (need.offset) {
            put64(extra, e.localOffset);
        }
        if (need.disk) {
            put32(extra, e.diskStart);
        }
    }
    if (e.name.size() > 0xffff || extra.size() > 0xffff || e.comment.size() > 0xffff) {
        return false;
    }
    put32(out, kCentralSig);
    put16(out, e.versionMadeBy);
    // Version 4.5 (45) is the minimum version needed for ZIP64, so it is raised to at least that
    // when the block is present.
    put16(out, need.any() ? std::max<quint16>(e.versionNeeded, 45) : e.versionNeeded);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, e.time);
    put16(out, e.date);
    put32(out, e.crc);
    // Unpromoted values fit in 32 bits exactly, because zip64Need promotes anything at or above
    // the marker.
    put32(out, need.csize ? 0xffffffffu : quint32(e.compressedSize));
    put32(out, need.usize ? 0xffffffffu : quint32(e.uncompressedSize));
    put16(out, quint16(e.name.size()));
    put16(out, quint16(extra.size()));
    put16(out, quint16(e.comment.size()));
    put16(out, need.disk ? 0xffff : quint16(e.diskStart));
    put16(out, e.internalAttributes);
    put32(out, e.externalAttributes);
    put32(out, need.offset ? 0xffffffffu : quint32(e.localOffset));
    out.append(e.name);
    out.append(extra);
    out.append(e.comment);
    return true;
}

// The size field counts the bytes after itself, hence kZip64EndSize minus the 4-byte signature and
// 8-byte size field. On success the 64-bit values replace the classic ones in info.
bool applyZip64End(const uchar *d, EndInfo &info) {
    if (le32(d) != kZip64EndSig || le64(d + 4) < kZip64EndSize - 12) {
        return false;
    }
    // Each field of the end record holds the value, or its marker that sends the reader here.
    auto agrees = [](quint64 classic, quint64 marker, quint64 value) {
        return classic == marker || classic == value;
    };
    // A classic field holding neither its marker nor the ZIP64 value sets zip64Disagrees. For
    // example, a classic total of 3 against a ZIP64 total of 5 sets it, while 0xffff does not; the
    // ZIP64 values are taken either way.
    info.zip64Disagrees = !agrees(info.thisDisk, 0xffff, le32(d + 16)) ||
                          !agrees(info.cdDisk, 0xffff, le32(d + 20)) ||
                          !agrees(info.entriesOnDisk, 0xffff, le64(d + 24)) ||
                          !agrees(info.totalEntries, 0xffff, le64(d + 32)) ||
                          !agrees(info.cdSize, 0xffffffffu, le64(d + 40)) ||
                          !agrees(info.cdOffset, 0xffffffffu, le64(d + 48));
    info.thisDisk = le32(d + 16);
    info.cdDisk = le32(d + 20);
    info.entriesOnDisk = le64(d + 24);
    info.totalEntries = le64(d + 32);
    info.cdSize = le64(d + 40);
    info.cdOffset = le64(d + 48);
    info.zip64 = true;
    return true;
}

// Searches the last kEndSize + 65535 bytes, enough for the longest comment, scanning backwards
// from the latest possible start. A signature whose comment ends exactly at end of file wins;
// otherwise it takes the one nearest the end whose comment fits. It returns nullopt for a file
// that is too small, a failed read, no candidate, or an unreadable ZIP64 end record on this
// volume.
std::optional<EndInfo> findEnd(HostFile &file) {
    const qint64 size = file.size();
    if (size < kEndSize) {
        return std::nullopt;
    }
    const qint64 tail = std::min<qint64>(size, 0xffff + kEndSize);
    QByteArray buf(tail, '\0');
    if (!file.readAt(size - tail, buf.data(), tail)) {
        return std::nullopt;
    }
    const auto *b = reinterpret_cast<const uchar *>(buf.constData());
    qint64 found = -1;
    qint64 fallback = -1;
    for (qint64 i = tail - kEndSize; i >= 0; --i) {
        if (le32(b + i) != kEndSig) {
            continue;
        }
        const qint64 end = i + kEndSize + le16(b + i + 20);
        if (end == tail) {
            found = i;
            break;
        }
        if (end < tail && fallback < 0) {
            fallback = i;
        }
    }
    if (found < 0) {
        found = fallback;
    }
    if (found < 0) {
        return std::nullopt;
    }
    const uchar *e = b + found;
    EndInfo info;
    info.endPos = size - tail + found;
    info.thisDisk = le16(e + 4);
    info.cdDisk = le16(e + 6);
    info.entriesOnDisk = le16(e + 8);
    info.totalEntries = le16(e + 10);
    info.cdSize = le32(e + 12);
    info.cdOffset = le32(e + 16);
    info.comment = buf.mid(found + kEndSize, le16(e + 20));
    // Provisional disk count from the classic record; a ZIP64 locator replaces it.
    info.totalDisks = info.thisDisk + 1;

    const qint64 locPos = info.endPos - kZip64LocatorSize;
    uchar loc[kZip64LocatorSize];
    if (locPos >= 0 && file.readAt(locPos, loc, kZip64LocatorSize) &&
        le32(loc) == kZip64LocatorSig) {
        info.zip64EndDisk = le32(loc + 4);
        // Clamping to 2^62 keeps the value positive as qint64 and keeps zip64EndPos +
        // kZip64EndSize from overflowing.
        info.zip64EndPos = qint64(std::min<quint64>(le64(loc + 8), quint64(1) << 62));
        // A stated disk count of zero is treated as one.
        info.totalDisks = std::max<quint32>(le32(loc + 16), 1);
        // The ZIP64 end record is read only when it lives on the last volume, which is this file;
        // otherwise info keeps the locator's position and the classic values.
        if (info.zip64EndDisk + 1 == info.totalDisks) {
            // On this volume: at the stated offset, or (archives with data put in front of
            // them) right before the locator.
            uchar z[kZip64EndSize];
            // The stated offset is accepted only if the whole record ends at or before the
            // locator.
            bool ok = info.zip64EndPos + kZip64EndSize <= locPos &&
                      file.readAt(info.zip64EndPos, z, kZip64EndSize) && applyZip64End(z, info);
            if (!ok && locPos >= kZip64EndSize &&
                file.readAt(locPos - kZip64EndSize, z, kZip64EndSize) && applyZip64End(z, info)) {
                info.zip64EndPos = locPos - kZip64EndSize;
                ok = true;
            }
            if (!ok) {
                return std::nullopt;
            }
        }
    }
    return info;
}

// Adds the ZIP64 end record and locator when forced or when any value reaches its classic field's
// maximum. The classic record always follows, with large values clamped to the marker; for
// example, 70000 entries are written as 70000 in ZIP64 and 0xffff in the classic record.
// zip64EndOffset must be the file offset where these bytes land, and the comment is cut to 65535
// bytes.
QByteArray endRecords(const EndWrite &w) {
    const bool zip64 = w.forceZip64 || w.thisDisk >= 0xffff || w.cdDisk >= 0xffff ||
                       w.entriesOnDisk >= 0xffff || w.totalEntries >= 0xffff ||
                       w.cdSize >= 0xffffffffu || w.cdOffset >= 0xffffffffu;
    QByteArray out;
    if (zip64) {
        put32(out, kZip64EndSig);
        put64(out, kZip64EndSize - 12);
        put16(out, 45);
        put16(out, 45);
        put32(out, w.thisDisk);
        put32(out, w.cdDisk);
        put64(out, w.entriesOnDisk);
        put64(out, w.totalEntries);
        put64(out, w.cdSize);
        put64(out, w.cdOffset);
        put32(out, kZip64LocatorSig);
        put32(out, w.thisDisk);
        put64(out, quint64(w.zip64EndOffset));
        put32(out, w.thisDisk + 1);
    }
    put32(out, kEndSig);
    put16(out, quint16(std::min<quint32>(w.thisDisk, 0xffff)));
    put16(out, quint16(std::min<quint32>(w.cdDisk, 0xffff)));
    put16(out, quint16(std::min<quint64>(w.entriesOnDisk, 0xffff)));
    put16(out, quint16(std::min<quint64>(w.totalEntries, 0xffff)));
    put32(out, quint32(std::min<quint64>(w.cdSize, 0xffffffffu)));
    put32(out, quint32(std::min<quint64>(w.cdOffset, 0xffffffffu)));
    const QByteArray comment = w.comment.left(0xffff);
    put16(out, quint16(comment.size()));
    out.append(comment);
    return out;
}

// cdOffset is the archive offset where the first record lands, and the end records are assumed to
// follow the directory directly. On failure, out may already hold the records appended before the
// failing one.
bool appendDirectoryAndEnd(QByteArray &out, const std::vector<CentralEntry> &entries,
                           qint64 cdOffset, const QByteArray &comment) {
    const qint64 start = out.size();
    for (const CentralEntry &e : entries) {
        if (!appendCentralRecord(out, e)) {
            return false;
        }
    }
    EndWrite w;
    // The disk numbers keep EndWrite's defaults.
    w.totalEntries = w.entriesOnDisk = entries.size();
    w.cdSize = quint64(out.size() - start);
    w.cdOffset = quint64(cdOffset);
    w.zip64EndOffset = cdOffset + qint64(w.cdSize);
    w.comment = comment;
    out.append(endRecords(w));
    return true;
}

// Returns true only when raw has a byte at or above 0x80 and decodes as UTF-8 without error. For
// example, "caf\xc3\xa9" gives true and "caf\xe9" gives false; pure ASCII gives false because it
// needs no UTF-8 flag.
bool isNonAsciiUtf8(const QByteArray &raw) {
    bool ascii = true;
    for (const char c : raw) {
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return false;
    }
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = dec.decode(raw); // (decoding happens on the conversion)
    return !dec.hasError();
}

// ASCII bytes pass through unchanged, and each high byte indexes the 128-entry table at u - 0x80.
// Each byte yields one UTF-16 unit, so the result is as long as raw and decoding cannot fail.
QString fromCodePage437(const QByteArray &raw) {
    static const char16_t high[128] = {
        0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8,
        0x00ef, 0x00ee, 0x00ec, 0x00c4, 0x00c5, 0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2,
        0x00fb, 0x00f9, 0x00ff, 0x00d6, 0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192, 0x00e1,
        0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa, 0x00ba, 0x00bf, 0x2310, 0x00ac, 0x00bd,
        0x00bc, 0x00a1, 0x00ab, 0x00bb, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
        0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510, 0x2514, 0x2534,
        0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560,
        0x2550, 0x256c, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b,
        0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580, 0x03b1, 0x00df, 0x0393,
        0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4, 0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6,
        0x03b5, 0x2229, 0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7, 0x2248, 0x00b0,
        0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0};
    QString s;
    s.reserve(raw.size());
    for (const char c : raw) {
        const uchar u = uchar(c);
        s.append(u < 0x80 ? QChar(u) : QChar(high[u - 0x80]));
    }
    return s;
}

// The UTF-8 flag is set only for non-ASCII names; ASCII names get flags 0.
WrittenName writtenName(const QString &name) {
    WrittenName written;
    written.bytes = platform::encodeHostPath(name);
    written.flags = isNonAsciiUtf8(written.bytes) ? kFlagUtf8 : 0;
    return written;
}

QString listedName(const QString &name) {
    if (!platform::hasStandIns(name)) {
        return name;
    }
    const WrittenName written = writtenName(name);
    return decodeName(written.bytes, written.flags);
}

// Precedence is the UTF-8 flag, then a Unicode path block whose CRC matches raw, then raw if it is
// valid non-ASCII UTF-8, and finally code page 437. A block whose CRC differs from the stored
// bytes is ignored.
QString decodeName(const QByteArray &raw, quint16 flags, const QByteArray &extra) {
    if (flags & kFlagUtf8) {
        // fromUtf8 substitutes replacement characters for invalid sequences instead of failing.
        return QString::fromUtf8(raw);
    }
    if (!extra.isEmpty()) {
        // Info-ZIP Unicode path: version 1, the CRC-32 of the name it stands for, UTF-8 name.
        quint16 len = 0;
        const uchar *up = findExtraField(reinterpret_cast<const uchar *>(extra.constData()),
                                         extra.size(), kUnicodePathId, len);
        // len > 5 requires at least one name byte after the version byte and CRC.
        if (up && len > 5 && up[0] == 1 &&
            le32(up + 1) == quint32(crc32(0, reinterpret_cast<const Bytef *>(raw.constData()),
                                          uInt(raw.size())))) {
            QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString name =
                dec.decode(QByteArrayView(reinterpret_cast<const char *>(up) + 5, len - 5));
            if (!dec.hasError()) {
                return name;
            }
        }
    }
    if (isNonAsciiUtf8(raw)) {
        return QString::fromUtf8(raw);
    }
    return fromCodePage437(raw);
}

} // namespace zip_engine::records
