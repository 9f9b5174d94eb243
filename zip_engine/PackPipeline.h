#pragma once

// Parallel compression for PackFiles: files are cut into chunks that worker threads compress
// ahead of libzip, which then takes the finished deflate data through one zip_source per entry
// (no recompression) while writing the archive on the calling thread.

#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include <zip.h>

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
    std::vector<std::unique_ptr<PackChunk>> chunks;
    // filled while libzip reads it
    quint32 crc = 0;
    qint64 inTotal = 0;
    qint64 outTotal = 0;
};

/// Events and abort, on the calling thread, from inside zip_close.
struct PackHooks {
    std::function<bool(int file)> start;                      ///< false = abort
    std::function<bool(int file, qint64 processed)> progress; ///< every 256 KiB
    std::function<bool(int file)> end;
};

/// One entry of a new archive written by writeArchive().
struct NewEntry {
    QString name; ///< stored name, "/" form (folders end in "/")
    bool dir = false;
    qint64 mtime = 0;  ///< seconds since the epoch
    quint32 mode = 0;  ///< host mode bits (type and permissions)
    int pipeFile = -1; ///< the pipeline's file (files only)
};

/// Events of writeArchive(), on the calling thread; false = abort.
struct WriteHooks {
    std::function<bool(size_t entry)> start;
    std::function<bool(size_t entry, qint64 processed)> progress; ///< every 256 KiB
    std::function<bool(size_t entry, quint32 crc, qint64 packed)> end;
};

/// What writeArchive() ran into.
enum class WriteOutcome { Ok, Aborted, ReadFailed, WriteFailed };

class PackPipeline;

/// Writes an archive of its own (local headers, the pipeline's compressed data, central
/// directory, ZIP64 records where needed) to outHost, a new file. When keepFrom is given, its
/// first keepLength bytes (the entries of an existing archive) are copied first and keep
/// their central records (`kept`, offsets unchanged); the new entries follow. errnoOut gets
/// the errno of a failed write. The file is synced; on failure it is removed.
WriteOutcome writeArchive(const QString &outHost, const QString &keepFrom, qint64 keepLength,
                          const std::vector<const records::CentralEntry *> &kept,
                          const QByteArray &comment, const std::vector<NewEntry> &entries,
                          PackPipeline &pipe, const WriteHooks &hooks, int &errnoOut);

class PackPipeline {
public:
    PackPipeline(int level, PackHooks hooks);
    ~PackPipeline();

    /// Adds a file; returns its number. Files must be added in the order libzip writes them.
    int addFile(const QString &host, const QString &name, qint64 size, qint64 mtime);
    PackFile &file(int i) { return *m_files[size_t(i)]; }
    int fileCount() const { return int(m_files.size()); }

    /// A libzip source delivering file i's compressed data.
    zip_source_t *source(zip_t *za, int file);

    /// Starts compressing ahead (called before zip_close and while it runs).
    void pump();
    /// Waits for all workers (before destruction or after a failed close).
    void cancelAndWait();

    bool aborted() const { return m_aborted; }
    int readErrno() const { return m_readErrno; }
    QString failedFile() const { return m_failedFile; }

    // The source callbacks' side (internal).
    void runChunk(PackFile *f, PackChunk *c);
    bool waitChunk(PackChunk *c);
    void release(PackChunk *c);

    int m_level;
    PackHooks m_hooks;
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
