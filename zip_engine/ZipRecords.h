#pragma once

#include "platform/HostFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

/// @file
/// Low-level ZIP record handling shared by the split-set and repair code: the POSIX file handle
/// of platform/HostFile.h (it keeps errno, so a full disk can be told from other failures),
/// little-endian helpers,
/// central directory records with their ZIP64 extra fields resolved, and the end records.
/// Every parser checks its sizes against the bytes it was given; nothing here trusts a length
/// read from a file.

namespace zip_engine::records {

constexpr quint32 kLocalSig = 0x04034b50;
constexpr quint32 kCentralSig = 0x02014b50;
constexpr quint32 kEndSig = 0x06054b50;
constexpr quint32 kZip64EndSig = 0x06064b50;
constexpr quint32 kZip64LocatorSig = 0x07064b50;
constexpr quint32 kDescriptorSig = 0x08074b50;    ///< also the spanning signature of split sets
constexpr quint32 kSingleSegmentSig = 0x30304b50; ///< "PK00": a one-volume set marked as split

/// Extra-field ids.
constexpr quint16 kZip64ExtraId = 0x0001;
constexpr quint16 kExtendedTimestampId = 0x5455; ///< "UT": modification time (Unix seconds)
constexpr quint16 kUnicodePathId = 0x7075;       ///< "up": Info-ZIP's UTF-8 name
constexpr quint16 kAesExtraId = 0x9901;          ///< WinZip AES
/// "bp": the piece index of a deflated entry this engine compressed in pieces (DeflatePieces.h),
/// written in the central record only, never for an encrypted entry. The id is in neither the
/// format's list of header ids nor its list of third-party ids; other readers skip it as an
/// unknown field. Payload, little-endian: version (1 byte, 1), the uncompressed size of every
/// piece but the last (4 bytes), the number of pieces n (4 bytes, 2 to 4,096), then the
/// compressed length of each piece (4 bytes each, n of them). The pieces lie one after the other
/// from the start of the entry's data; each but the last ends with an empty stored block (00 00
/// FF FF) on a byte boundary and refers to no byte before its start, so that each inflates on
/// its own. The index is only a hint: a reader uses it when it fits the entry (lengths adding up
/// to the compressed size, as many pieces as the sizes need) and then takes each piece only
/// when its own decoding shows it to be its part of the entry's one deflate stream (every piece
/// but the last ends right after such an empty stored block, with no final block before it; the
/// last ends with the final block; each decodes alone to its size). From the first piece that is
/// not, and for an index that does not fit, the entry is read as one stream, as every other
/// reader reads it: no index makes an entry read as other bytes, or as damaged. An entry
/// without the field (or with another version) is read as one stream.
constexpr quint16 kPieceIndexId = 0x7062;

/// General-purpose flag bits.
constexpr quint16 kFlagEncrypted = 0x0001;
constexpr quint16 kFlagDescriptor = 0x0008; ///< CRC and sizes follow the data
constexpr quint16 kFlagStrongEncryption = 0x0040;
constexpr quint16 kFlagUtf8 = 0x0800; ///< name and comment are UTF-8

/// Compression methods.
constexpr quint16 kMethodStored = 0;
constexpr quint16 kMethodDeflated = 8;
constexpr quint16 kMethodAes = 99; ///< WinZip AES; the real method is in the AES extra field

constexpr int kLocalHeaderSize = 30;
constexpr int kCentralHeaderSize = 46;
constexpr int kEndSize = 22;
constexpr int kZip64EndSize = 56;
constexpr int kZip64LocatorSize = 20;

/// Result codes used by this layer.
enum Result {
    Ok = 0,
    MissingArchive = 100,
    Corrupted = 110,
    DiskFull = 150,
    Aborted = 190,
    BadVolumeSize = 300,
    AccessFailed = 400,
};

/// 150 for a full disk or exhausted quota, 400 for any other errno.
int writeErrorResult(int err);
/// The result of a file that could not be opened for reading: 100 when it (or a folder of its
/// path) is not there, 400 for any other errno.
int openErrorResult(int err);

inline quint16 le16(const uchar *p) {
    return quint16(p[0] | (p[1] << 8));
}
inline quint32 le32(const uchar *p) {
    return quint32(le16(p)) | (quint32(le16(p + 2)) << 16);
}
inline quint64 le64(const uchar *p) {
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}
void put16(QByteArray &out, quint16 v);
void put32(QByteArray &out, quint32 v);
void put64(QByteArray &out, quint64 v);

/// The host-file calls of platform/HostFile.h, under the names the engine has always used.
using platform::HostFile;
using platform::readFully;
using platform::writeFully;

/// True when a file or anything else exists at `hostPath` (no symlink is followed).
bool pathExists(const QString &hostPath);
/// Removes a file (or a symbolic link, not its target); quiet when it is missing.
void removeFile(const QString &hostPath);

/// A file removed (removeFile()) when this goes out of scope, unless `path` was cleared.
struct TempFile {
    QString path;
    ~TempFile() {
        if (!path.isEmpty()) {
            removeFile(path);
        }
    }
};

/// One central directory record, ZIP64 values resolved.
struct CentralEntry {
    quint16 versionMadeBy = 20;
    quint16 versionNeeded = 20;
    quint16 flags = 0;
    quint16 method = 0;
    quint16 time = 0;
    quint16 date = 0;
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 uncompressedSize = 0;
    quint32 diskStart = 0;
    quint16 internalAttributes = 0;
    quint32 externalAttributes = 0;
    quint64 localOffset = 0;
    QByteArray name;
    QByteArray extra; ///< without the ZIP64 field (0x0001), which is rebuilt when written
    QByteArray comment;
    /// The size was held in the ZIP64 field in the record read; it is written there again (the
    /// local header then probably has a ZIP64 field too, and the records stay alike).
    bool uncompressedInZip64 = false;
    bool compressedInZip64 = false;
};

/// Reads the fixed fields of the central directory record at `d` (`avail` bytes) into `e`, any
/// record type that has the format's field names, and the lengths of its name, extra and comment
/// blocks; `length` is the whole record's. Sizes, offset and disk are their 32- and 16-bit forms:
/// the ZIP64 field is the caller's to apply. False when the record is malformed or cut off.
template <class Record>
bool readCentralFixedFields(const uchar *d, qint64 avail, Record &e, quint16 &nameLength,
                            quint16 &extraLength, quint16 &commentLength, qint64 &length) {
    if (avail < kCentralHeaderSize || le32(d) != kCentralSig) {
        return false;
    }
    nameLength = le16(d + 28);
    extraLength = le16(d + 30);
    commentLength = le16(d + 32);
    length = qint64(kCentralHeaderSize) + nameLength + extraLength + commentLength;
    if (length > avail) {
        return false;
    }
    e.versionMadeBy = le16(d + 4);
    e.versionNeeded = le16(d + 6);
    e.flags = le16(d + 8);
    e.method = le16(d + 10);
    e.time = le16(d + 12);
    e.date = le16(d + 14);
    e.crc = le32(d + 16);
    e.compressedSize = le32(d + 20);
    e.uncompressedSize = le32(d + 24);
    e.diskStart = le16(d + 34);
    e.externalAttributes = le32(d + 38);
    e.localOffset = le32(d + 42);
    return true;
}

/// The fixed fields of a local header; sizes in their 32-bit form (the ZIP64 field, in the extra
/// field, is the caller's).
struct LocalFixedFields {
    quint16 versionNeeded = 20;
    quint16 flags = 0;
    quint16 method = 0;
    quint16 time = 0;
    quint16 date = 0;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 uncompressedSize = 0;
    quint16 nameLength = 0;
    quint16 extraLength = 0;

    /// Bytes of the whole header: the fixed fields, the name and the extra field.
    qint64 length() const { return qint64(kLocalHeaderSize) + nameLength + extraLength; }
};

/// Reads the local header at `d` (kLocalHeaderSize bytes). False when no local header starts
/// there.
inline bool readLocalFixedFields(const uchar *d, LocalFixedFields &h) {
    if (le32(d) != kLocalSig) {
        return false;
    }
    h.versionNeeded = le16(d + 4);
    h.flags = le16(d + 6);
    h.method = le16(d + 8);
    h.time = le16(d + 10);
    h.date = le16(d + 12);
    h.crc = le32(d + 14);
    h.compressedSize = le32(d + 18);
    h.uncompressedSize = le32(d + 22);
    h.nameLength = le16(d + 26);
    h.extraLength = le16(d + 28);
    return true;
}

/// Where the CRC-32 lies in a local header (it and the two sizes after it are patched in place
/// by writers that learn them after the header was written).
constexpr int kLocalCrcOffset = 14;

/// Appends the fixed fields of a local header, its signature first; the name and the extra
/// field follow them.
void appendLocalFixedFields(QByteArray &out, const LocalFixedFields &h);

/// Parses one central directory record at the start of `data` (`avail` bytes). On success fills
/// `entry` and `length` (bytes the record takes). False when the record is malformed or cut off.
bool parseCentralRecord(const uchar *data, qint64 avail, CentralEntry &entry, qint64 &length);
/// Applies the ZIP64 field of the central record at `d` (extra block `extra`): each value whose
/// 32- or 16-bit field is all ones is taken from it, in the order of the format. False when the
/// field is too short; true (values unchanged) when there is none.
bool readZip64Field(const uchar *d, const uchar *extra, qint64 extraLength, quint64 &usize,
                    quint64 &csize, quint64 &offset, quint32 &disk);
/// Appends the record for `entry`, with a ZIP64 field for every value that needs one.
/// False when the record cannot be represented (extra field over 64 KiB).
bool appendCentralRecord(QByteArray &out, const CentralEntry &entry);
/// Size the record for `entry` will have.
qint64 centralRecordSize(const CentralEntry &entry);

/// Removes the extra field with `tag` from an extra block; malformed trailing bytes are dropped.
QByteArray stripExtraField(const QByteArray &extra, quint16 tag);
/// The payload of the extra field with `tag`, if present and within bounds.
std::optional<QByteArray> findExtraField(const QByteArray &extra, quint16 tag);
/// The same on raw bytes: the payload's start and length, or nullptr.
const uchar *findExtraField(const uchar *extra, qint64 length, quint16 tag, quint16 &payloadLength);

/// What the end records of an archive (or of the last volume of a set) say.
struct EndInfo {
    qint64 endPos = 0;         ///< where the end of central directory record starts
    qint64 zip64EndPos = -1;   ///< offset of the ZIP64 end record on its disk, -1 when none
    quint32 zip64EndDisk = 0;  ///< disk holding the ZIP64 end record
    quint32 thisDisk = 0;      ///< number of the disk holding the end records
    quint32 cdDisk = 0;        ///< disk where the central directory starts
    quint64 entriesOnDisk = 0; ///< central records on the last disk
    quint64 totalEntries = 0;
    quint64 cdSize = 0;
    quint64 cdOffset = 0; ///< relative to the start of `cdDisk`
    quint32 totalDisks = 1;
    QByteArray comment;
    bool zip64 = false; ///< a ZIP64 end record was found and used
    /// A field of the end record is neither the ZIP64 end record's value nor its marker (0xffff,
    /// 0xffffffff): readers that take one record read another archive than those that take the
    /// other.
    bool zip64Disagrees = false;
};

/// Finds the end record in the last 64 KiB of `file` (preferring one whose comment ends exactly
/// at the end of the file) and, through the locator, reads the ZIP64 end record when it lies in
/// this same file (`zip64ReadsHere`). For split sets whose ZIP64 end record lies on another
/// volume, `zip64EndPos`/`zip64EndDisk` are set and the caller reads it with parseZip64End().
std::optional<EndInfo> findEnd(HostFile &file);
/// Applies a ZIP64 end record (`kZip64EndSize` bytes at `data`) to `info`, which holds the end
/// record's values (zip64Disagrees tells whether they fit). False when malformed.
bool applyZip64End(const uchar *data, EndInfo &info);

/// Parameters of the end records to write.
struct EndWrite {
    quint32 thisDisk = 0;
    quint32 cdDisk = 0;
    quint64 entriesOnDisk = 0;
    quint64 totalEntries = 0;
    quint64 cdSize = 0;
    quint64 cdOffset = 0;
    qint64 zip64EndOffset = 0; ///< where the block starts, relative to its disk
    QByteArray comment;
    bool forceZip64 = false;
};
/// The end records: ZIP64 end record and locator when any value needs them (or forced), then the
/// end of central directory record with the comment.
QByteArray endRecords(const EndWrite &w);

/// The central directory of `entries` (one disk, starting at `cdOffset`) followed by the end
/// records with `comment`, appended to `out`. False when a record cannot be represented.
bool appendDirectoryAndEnd(QByteArray &out, const std::vector<CentralEntry> &entries,
                           qint64 cdOffset, const QByteArray &comment);

/// An entry name (or comment) as peers read it: UTF-8 when the entry says so (flag bit 11);
/// otherwise the UTF-8 name of an Info-ZIP Unicode path field (0x7075, taken from `extra` when
/// given) whose CRC matches the name; otherwise UTF-8 when the bytes are valid UTF-8 and not
/// plain ASCII (Info-ZIP's zip on Unix writes names so, without the flag); code page 437
/// otherwise.
QString decodeName(const QByteArray &raw, quint16 flags, const QByteArray &extra = {});
/// True when `raw` is valid UTF-8 holding at least one byte above 0x7f.
bool isNonAsciiUtf8(const QByteArray &raw);
/// Code page 437 text of `raw`.
QString fromCodePage437(const QByteArray &raw);

/// The name of a new entry as it is written: the host's bytes of `name` (a host spelling,
/// platform::encodeHostPath), flagged as UTF-8 when they are UTF-8 and not plain ASCII. A host
/// name that is not UTF-8 is written as its bytes without the flag, as Info-ZIP's zip writes it.
struct WrittenName {
    QByteArray bytes;
    quint16 flags = 0;
};
WrittenName writtenName(const QString &name);
/// What decodeName reads back for a new entry of `name`: `name` itself unless it holds byte
/// stand-ins (a host name that is not UTF-8, read back as code page 437).
QString listedName(const QString &name);

} // namespace zip_engine::records
