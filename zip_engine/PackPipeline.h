#pragma once

// Parallel compression for PackFiles: files are cut into chunks that worker threads compress
// ahead of the archive writer (ArchiveWriter.h), which takes the finished deflate data in order
// while writing the archive on the calling thread.

#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include "zip_engine/ArchiveWriter.h"
#include "zip_engine/ZipRecords.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zip_engine::detail {

struct PackChunk {
    qint64 offset = 0;
    /// Planned input bytes: the scanned size. A whole file (one chunk) is read to its end, also
    /// past that size; a piece of a large file is exactly that long (else the read fails).
    qint64 length = 0;
    bool last = false;
    QByteArray out;   ///< compressed (or stored) bytes
    quint32 crc = 0;  ///< CRC-32 of this chunk's input
    qint64 inLen = 0; ///< input bytes actually read
    int err = 0;      ///< errno of a failed read, 0 = fine
    bool dispatched = false;
    std::atomic<bool> done{false};
};

struct PackFile {
    QString host;        ///< file to read
    QString name;        ///< stored name, "/" form
    qint64 size = 0;     ///< size when scanned
    qint64 mtime = 0;    ///< seconds since the epoch
    bool stored = false; ///< method 0 (level 0 or empty file)
    /// Uncompressed bytes of each piece of a file deflated in independent pieces (its chunks,
    /// DeflatePieces.h); 0 for a file deflated whole or stored.
    qint64 pieceSize = 0;
    std::vector<std::unique_ptr<PackChunk>> chunks;
};

/// The data source of the archive writer for PackFiles: the added files, compressed ahead on
/// worker threads within a memory budget.
class PackPipeline : public AddedDataSource {
public:
    explicit PackPipeline(int level);
    ~PackPipeline();

    /// Adds a file; returns its number. Files must be added in the order they are written.
    int addFile(const QString &host, const QString &name, qint64 size, qint64 mtime);

    // The writer's side.
    void start() override { pump(); }
    bool stored(int file) const override { return m_files[size_t(file)]->stored; }
    qint64 size(int file) const override { return m_files[size_t(file)]->size; }
    size_t pieceCount(int file) const override { return m_files[size_t(file)]->chunks.size(); }
    qint64 pieceSize(int file) const override { return m_files[size_t(file)]->pieceSize; }
    /// A failed read is kept: readErrno() and failedFile() tell it.
    int piece(int file, size_t k, AddedPiece &out) override;
    void release(int file, size_t k) override;

    /// Starts compressing ahead (called before writing and while it runs).
    void pump();
    /// Waits for all workers (before destruction or after a failed close).
    void cancelAndWait();

    /// The errno of the read of an added file that failed (0: none), and that file.
    int readErrno() const { return m_readErrno; }
    QString failedFile() const { return m_failedFile; }

    // The writer's side (internal).
    void runChunk(PackFile *f, PackChunk *c);
    bool waitChunk(PackChunk *c);
    void release(PackChunk *c);
    /// Gives `out` the buffer of a released piece, when one is kept.
    void takeSpare(QByteArray &out);

    int m_level;
    std::vector<std::unique_ptr<PackFile>> m_files;
    QThreadPool m_pool;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // dispatch cursor
    size_t m_nextFile = 0;
    size_t m_nextChunk = 0;
    qint64 m_inFlightBytes = 0;
    int m_inFlightChunks = 0;
    std::atomic<bool> m_cancel{false};
    int m_readErrno = 0;
    QString m_failedFile;
    std::vector<QByteArray> m_spare; ///< output buffers of released pieces, for the next ones
};

} // namespace zip_engine::detail
