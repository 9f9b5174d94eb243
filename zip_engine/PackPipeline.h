#pragma once

// Parallel compression for PackFiles: files are cut into chunks that worker threads compress
// ahead of the archive writer (ArchiveWriter.h), which takes the finished deflate data in order
// while writing the archive on the calling thread.

#include <QByteArray>
#include <QString>
#include <QThreadPool>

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
    qint64 length = 0; ///< planned input bytes (whole file: -1 = read to its end)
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
    // filled while it is written
    quint32 crc = 0;
    qint64 inTotal = 0;
    qint64 outTotal = 0;
};

class PackPipeline {
public:
    explicit PackPipeline(int level);
    ~PackPipeline();

    /// Adds a file; returns its number. Files must be added in the order they are written.
    int addFile(const QString &host, const QString &name, qint64 size, qint64 mtime);
    PackFile &file(int i) { return *m_files[size_t(i)]; }
    int fileCount() const { return int(m_files.size()); }

    /// Starts compressing ahead (called before writing and while it runs).
    void pump();
    /// Waits for all workers (before destruction or after a failed close).
    void cancelAndWait();

    bool aborted() const { return m_aborted; }
    int readErrno() const { return m_readErrno; }
    QString failedFile() const { return m_failedFile; }

    // The writer's side (internal).
    void runChunk(PackFile *f, PackChunk *c);
    bool waitChunk(PackChunk *c);
    void release(PackChunk *c);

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
    bool m_aborted = false;
    int m_readErrno = 0;
    QString m_failedFile;
};

} // namespace zip_engine::detail
