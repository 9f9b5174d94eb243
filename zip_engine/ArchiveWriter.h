#pragma once

// The engine's archive writer: every change of an archive (PackFiles, DeleteEntries, the
// comment) writes the new archive here, reading the old one through the method's descriptor
// and the engine's own index. Not part of the public interface.

#include "zip_engine/EngineInternal.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace zip_engine::detail {

/// One entry of a new archive written by writeArchive().
struct NewEntry {
    QString name; ///< stored name, "/" form (folders end in "/")
    bool dir = false;
    qint64 mtime = 0;  ///< seconds since the epoch
    quint32 mode = 0;  ///< host mode bits (type and permissions)
    int dataFile = -1; ///< the file of the plan's data source (files only)
    /// When not empty: the name bytes to store as they are, with bit 11 from `nameFlags` (an
    /// entry replacing an old one keeps the old one's name).
    QByteArray rawName;
    quint16 nameFlags = 0;
};

/// One piece of an added file's data: compressed (or stored) bytes, and the CRC-32 and length of
/// the input they hold.
struct AddedPiece {
    QByteArray *data = nullptr; ///< the writer may encrypt the bytes in place
    quint32 crc = 0;
    qint64 inputLength = 0;
};

/// Where writeArchive() takes the data of added files from, file by file in the order they are
/// written, each in pieces that together form one deflate stream (or the stored bytes). The pack
/// pipeline implements it, compressing ahead of the writer.
class AddedDataSource {
public:
    virtual ~AddedDataSource() = default;
    /// Starts preparing data ahead of the writer.
    virtual void start() = 0;
    /// The file is stored as it is (method 0) rather than deflated.
    virtual bool stored(int file) const = 0;
    /// Its size when it was scanned.
    virtual qint64 size(int file) const = 0;
    /// The number of its pieces (0 when it has no data to read).
    virtual size_t pieceCount(int file) const = 0;
    /// Input bytes of each piece of a file deflated in pieces that decode alone (for the piece
    /// index of its central record); 0 for a file deflated as one stream or stored.
    virtual qint64 pieceSize(int file) const = 0;
    /// Waits for piece k of the file: 0, or the errno of a failed read of it.
    virtual int piece(int file, size_t k, AddedPiece &out) = 0;
    /// The writer is done with piece k of the file: its memory may go.
    virtual void release(int file, size_t k) = 0;
};

/// What the new archive holds.
struct ArchivePlan {
    const ArchiveIndex *old = nullptr; ///< the archive changed; nullptr for a new one
    int oldFd = -1;                    ///< its descriptor
    /// Old entries kept, one flag per entry of `old`: copied byte for byte (local header, data,
    /// data descriptor), in the order of the file, after the bytes in front of the first entry.
    std::vector<char> keep;
    /// The central directory of the new archive in order: n >= 0 is old entry n (kept),
    /// n < 0 is added entry ~n.
    std::vector<qint64> order;
    std::vector<NewEntry> added;     ///< data written after the kept entries, in this order
    AddedDataSource *data = nullptr; ///< the data of the added files
    /// Added files are encrypted (traditional PKWARE) with it when not empty.
    QByteArray password;
    QByteArray comment;
};

/// Bytes of the old archive that writeArchive() copies for `plan`.
qint64 copiedBytes(const ArchivePlan &plan);

/// Events of writeArchive(), on the calling thread; false = abort.
struct WriteHooks {
    std::function<bool(size_t added)> start;
    std::function<bool(size_t added, qint64 processed)> progress; ///< every 256 KiB
    std::function<bool(size_t added, quint32 crc, qint64 packed)> end;
    /// At least every 256 KiB of copied old data: the old entry being copied (-1: bytes in
    /// front of the entries), its bytes copied so far and all bytes copied so far.
    std::function<bool(qint64 oldEntry, qint64 processed, qint64 copied)> copying;
};

/// What writeArchive() ran into.
enum class WriteOutcome { Ok, Aborted, ReadFailed, WriteFailed };

/// Writes the archive of `plan` to outHost, a new file (mode 0600: the caller gives it its
/// final mode): the bytes in front of the old entries and the kept entries, then the added
/// entries (local header, the data source's pieces, encrypted when a password is set,
/// data descriptor where the CRC was not known in time), then the central directory and the
/// end records (ZIP64 where needed), with every offset as it is in the new file. errnoOut
/// gets the errno of a failed read or write (ReadFailed: of the old archive, or of an added file,
/// which the data source tells). The file is synced; on failure it is removed.
WriteOutcome writeArchive(const QString &outHost, const ArchivePlan &plan, const WriteHooks &hooks,
                          int &errnoOut);

} // namespace zip_engine::detail
