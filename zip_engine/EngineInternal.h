#pragma once

// Internal pieces of ZipEngine shared by its source files; not part of the public interface.

#include "zip_engine/ZipRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace zip_engine::detail {

/// One entry of an archive's central directory, as the engine needs it.
struct Entry {
    records::CentralEntry record;
    QString name;           ///< decoded, "/" separators as stored
    QString comment;        ///< decoded like the name
    quint16 realMethod = 0; ///< compression method (the AES extra's one for AES entries)
    bool aes = false;
    int aesVersion = 0; ///< 1 = AE-1 (CRC kept), 2 = AE-2 (CRC 0, the MAC alone checks)
    bool isDir() const { return name.endsWith(QLatin1Char('/')); }
    bool encrypted() const { return record.flags & 1; }
    quint32 dosTime() const { return (quint32(record.date) << 16) | record.time; }
    /// Modification time in seconds since the epoch: the extended-timestamp field when
    /// present, otherwise the DOS time taken as local time.
    qint64 mtimeSecs() const;
    /// DOS attributes for events (directory, read-only, hidden).
    int dosAttributes() const;
    QString windowsName() const {
        return QString(name).replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
};

/// The central directory of an archive file.
struct ArchiveIndex {
    QString hostPath;
    qint64 fileSize = 0;
    qint64 delta = 0;   ///< bytes in front of the archive (self-extractors): added to offsets
    qint64 cdStart = 0; ///< where the central directory starts in the file (entries end there)
    std::vector<Entry> entries;
    QByteArray rawComment;
    QString comment;
    bool split = false;

    /// Reads the directory. Returns 0, 100 (missing), 400 (cannot open), 110 (no ZIP
    /// archive, truncated, directory damaged), 410 (split set, unless allowSplit and the
    /// directory lies on the last volume).
    int open(const QString &host, bool allowSplit = false);
};

/// Quick look at the end records: entry count, or -1 when not an archive.
qint64 quickEntryCount(const QString &host);

/// Name of a compression method for events.
QString methodName(int method);

/// Outcome of decoding one entry on a worker.
enum class DecodeStatus { Ok, BadCrc, Corrupt, WrongPassword, Unsupported, WriteFailed, Cancelled };

/// Where decoded bytes go: a file descriptor, or nowhere (test).
struct DecodeJob {
    const Entry *entry = nullptr;
    QString archiveHost;
    /// A descriptor of the archive shared by the jobs of one method (-1: each job opens
    /// archiveHost itself), with the archive's size and an id unique to that descriptor's
    /// opening (newArchiveId()), which keys the workers' read windows.
    int archiveFd = -1;
    qint64 archiveSize = 0;
    quint64 archiveId = 0;
    qint64 delta = 0;
    QByteArray password; ///< raw bytes for traditional encryption
    QString outputHost;  ///< empty: test only
    bool applyAttributes = true;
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

/// Traditional PKWARE encryption keys.
struct ZipCrypto {
    quint32 k0 = 305419896u, k1 = 591751049u, k2 = 878082192u;
    explicit ZipCrypto(const QByteArray &password);
    void update(uchar c);
    uchar decryptByte(uchar c);
    void decrypt(uchar *p, qint64 n);
};

/// Splits a FileSpecList into its non-empty, trimmed lines.
QStringList specLines(const QString &list);

/// Windows wildcard match of a whole entry name ("\" form), case-insensitive; "*" spans "\".
bool matchesEntrySpec(const QString &windowsName, const QString &spec);

/// Sanitised relative path for an entry name, or empty when the name is unsafe (climbs out,
/// absolute, drive letter, device name, bad characters). Components joined with "/".
QString safeRelativePath(const QString &name);

/// errno values that mean "the disk is full".
bool isDiskFullErrno(int err);

/// Local time <-> DOS date and time.
quint32 toDosTime(const QDateTime &dt);
QDateTime fromDosTime(quint32 dos);

/// Result severity ranking: the worst of two result codes.
qint16 worse(qint16 a, qint16 b);

} // namespace zip_engine::detail
