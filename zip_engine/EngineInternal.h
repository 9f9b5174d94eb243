#pragma once

// Internal pieces of ZipEngine shared by its source files; not part of the public interface.

#include "zip_engine/ZipCrypto.h"
#include "zip_engine/ZipRecords.h"

#include "platform/NameMatch.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace zip_engine::detail {

class ArchiveFile;

/// One entry of an archive's central directory, as the engine keeps it: the values of its
/// central record, with ZIP64 fields resolved; its name, extra field and comment stay in the
/// index's copy of the directory (ArchiveIndex::name() and friends), so that an archive of a
/// million entries costs tens of megabytes, not hundreds.
struct Entry {
    quint64 compressedSize = 0;
    quint64 uncompressedSize = 0;
    quint64 localOffset = 0; ///< as recorded; the index's delta added gives the file position
    qint64 recordPos = 0;    ///< where its central record starts in ArchiveIndex::directory
    qint64 unixTime = 0;     ///< the extended timestamp's modification time (hasUnixTime)
    /// Where the next entry's local header (or the central directory) starts: the entry's
    /// header, data and data descriptor end there at the latest.
    qint64 spanEnd = 0;
    quint32 crc = 0;
    quint32 externalAttributes = 0;
    quint32 diskStart = 0;
    quint16 versionMadeBy = 0;
    quint16 versionNeeded = 0;
    quint16 flags = 0;
    quint16 method = 0;     ///< as recorded (99 for AES)
    quint16 realMethod = 0; ///< compression method (the AES extra's one for AES entries)
    quint16 time = 0;
    quint16 date = 0;
    quint16 nameLength = 0;
    quint16 extraLength = 0;
    quint16 commentLength = 0;
    quint8 aesVersion = 0; ///< 0: not AES; 1 = AE-1 (CRC kept), 2 = AE-2 (CRC 0, the MAC checks)
    bool dir = false;      ///< the name ends in "/" (or "\")
    bool hidden = false;   ///< the last component of the name begins with "."
    bool hasUnixTime = false;

    bool isDir() const { return dir; }
    bool aes() const { return aesVersion != 0; }
    bool encrypted() const { return flags & records::kFlagEncrypted; }
    quint32 dosTime() const { return (quint32(date) << 16) | time; }
    /// Modification time in seconds since the epoch: the extended-timestamp field when
    /// present, otherwise the DOS time taken as local time.
    qint64 mtimeSecs() const;
    /// DOS attributes for events (directory, read-only, hidden).
    int dosAttributes() const;
};

/// The central directory of an archive file, read through the method's one descriptor.
///
/// Every value that later sizes a buffer, an offset or a loop is checked here, once, so that
/// what the rest of the engine meets is consistent: the directory lies inside the file; every
/// entry's local header and data (as far as the directory tells: 30 bytes, the name, the
/// compressed data) lie before the directory and no two entries' data overlap (several records
/// pointing into one entry's data are the overlapping "zip bomb"); no size or offset reaches
/// 2^62 and the sizes of all entries together stay below it. An archive that breaks a rule is
/// damaged (110) for every method, and EntryCount counts it as 0.
struct ArchiveIndex {
    qint64 fileSize = 0;
    qint64 delta = 0;     ///< bytes in front of the archive (self-extractors): added to offsets
    qint64 cdStart = 0;   ///< where the central directory starts in the file (entries end there)
    QByteArray directory; ///< the central directory as read (names, extra fields, comments)
    std::vector<Entry> entries;
    QByteArray rawComment;

    /// Reads the directory of the archive open in `file`. Returns 0, 400 (cannot read), 110
    /// (no ZIP archive, truncated, directory damaged, a rule above broken), 410 (split set,
    /// unless allowSplit and the directory lies on the last volume; the entries of such a set
    /// lie on other volumes and only their sizes are checked).
    int open(ArchiveFile &file, bool allowSplit = false);

    /// The name as stored (raw bytes, a view into directory).
    QByteArray rawName(const Entry &e) const;
    /// The extra field of the central record (a view into directory).
    QByteArray extra(const Entry &e) const;
    /// The entry's comment as stored (a view into directory).
    QByteArray rawEntryComment(const Entry &e) const;
    /// The decoded name ("/" separators, folders end in "/"), as peers read it
    /// (records::decodeName).
    QString name(const Entry &e) const;
    /// The name in Windows form ("\" separators).
    QString windowsName(const Entry &e) const;
    /// The decoded comment.
    QString entryComment(const Entry &e) const;
    /// The whole central record (name, extra without the ZIP64 field, comment).
    records::CentralEntry central(const Entry &e) const;
    /// Where the entry's local header starts in the file.
    qint64 localPosition(const Entry &e) const { return qint64(e.localOffset) + delta; }
};

/// Entries with uncompressed sizes above this are damaged (no real archive holds 4 EiB).
constexpr quint64 kMaxSize = quint64(1) << 62;

/// Name of a compression method for events.
QString methodName(int method);

/// Outcome of decoding one entry. BadHeader: the entry's local header or the place of its data
/// is damaged (found before any decryption); Corrupt: the data does not decompress, or gives
/// more or fewer bytes than the directory says; BadCrc: it decompresses to the wrong CRC-32.
/// For an encrypted entry the last two may also mean a wrong password that passed the check
/// byte.
enum class DecodeStatus {
    Ok,
    BadHeader,
    BadCrc,
    Corrupt,
    WrongPassword,
    Unsupported,
    WriteFailed,
    Cancelled
};

/// Where decoded bytes go: a file descriptor, or nowhere (test).
struct DecodeJob {
    const Entry *entry = nullptr;
    /// The entry's archive, for its central record's extra field: a large entry with a piece
    /// index (records::kPieceIndexId) is decoded on all cores. nullptr: decoded as one stream.
    const ArchiveIndex *index = nullptr;
    /// The method's descriptor of the archive, shared by its jobs, with the archive's size and
    /// an id unique to that descriptor's opening (newArchiveId()), which keys the workers'
    /// read windows.
    int archiveFd = -1;
    qint64 archiveSize = 0;
    quint64 archiveId = 0;
    qint64 delta = 0;
    QByteArray password;             ///< raw bytes for traditional encryption
    QString outputHost;              ///< empty: test only
    std::atomic<qint64> progress{0}; ///< uncompressed bytes done
    const std::atomic<bool> *cancel = nullptr;
    DecodeStatus status = DecodeStatus::Ok;
    int writeErrno = 0;
};

/// Decodes (decrypts, decompresses, CRC-checks) one stored or deflated entry, writing it to
/// job.outputHost when set. Safe on worker threads. A file written for an entry that fails
/// is removed.
void decodeEntry(DecodeJob &job);

/// A fresh id for DecodeJob::archiveId.
quint64 newArchiveId();

/// Splits a FileSpecList into its non-empty, trimmed lines.
QStringList specLines(const QString &list);

/// The lines of a FileSpecList matched against entry names ("\" form), case-insensitively: a
/// line ending in "\" is that folder and everything below it; any other line is a pattern of
/// the whole name by the one wildcard rule of platform/NameMatch.h ("*" spans "\", "*.*" is
/// every entry, a line without wildcards one name). Names and folders are looked up in hashes
/// of their folded form, so matching a list of many names against many entries costs the length
/// of both, not their product; only lines with wildcards are tried in turn.
class EntrySpecMatcher {
public:
    explicit EntrySpecMatcher(const QStringList &specs);
    bool matches(const QString &windowsName) const;

private:
    platform::WildcardSet m_patterns;
    QSet<QString> m_folders; ///< folded folder lines, each ending in "\"
};

/// The entries UnpackFiles and DeleteEntries work on: with exact names (ZipEngine::EntryNames)
/// the entries listed under one of them, equal character for character; otherwise those the
/// lines of fileSpecList match (EntrySpecMatcher), and every entry when it has no line and
/// emptyMeansAll.
class EntrySelection {
public:
    EntrySelection(const QStringList &exactNames, const QString &fileSpecList, bool emptyMeansAll);
    bool matches(const QString &windowsName) const;

private:
    bool m_exact;
    bool m_all = false;
    QSet<QString> m_names;
    EntrySpecMatcher m_matcher;
};

/// Sanitised relative path for an entry name, or empty when the name is unsafe (climbs out,
/// absolute, drive letter, device name (CON, NUL, COM1, LPT1 ... also with the superscript
/// digits Windows reads as device numbers, CONIN$, CONOUT$), bad characters, a component of
/// dots and blanks only). Components joined with "/", each as the entry spells it (trailing
/// dots and blanks kept).
QString safeRelativePath(const QString &name);

/// The process' file creation mask (read without changing it).
mode_t creationMask();

/// errno values that mean "the disk is full".
bool isDiskFullErrno(int err);

/// Local time <-> DOS date and time.
quint32 toDosTime(const QDateTime &dt);
QDateTime fromDosTime(quint32 dos);

/// Result severity ranking: the worst of two result codes.
qint16 worse(qint16 a, qint16 b);

/// Percentage of done in total (100 when total is 0), without overflow.
int percentOf(qint64 done, qint64 total);
/// The percentage saved: 100 - packed * 100 / size (0 for empty entries), without overflow.
int ratioOf(qint64 size, qint64 packed);

} // namespace zip_engine::detail
