#include "zip_engine/PackPipeline.h"

#include "zip_engine/DeflatePieces.h"

#include "platform/UniqueFd.h"
#include "platform/WinPath.h"

#include <QFile>

#include <libdeflate.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_engine::detail {

namespace {

// Files up to this size are compressed in one piece with libdeflate; larger ones in pieces
// compressed on their own and sealed so that they join into one deflate stream
// (DeflatePieces.h). Stored files are copied in chunks of kChunk.
constexpr qint64 kWholeFile = 4 << 20;
constexpr qint64 kChunk = 1 << 20;
constexpr qint64 kBudgetBytes = 96 << 20;
constexpr int kBudgetChunks = 1024;
// Output buffers of released pieces kept for the next ones: a fresh buffer costs a page fault
// for every page the compressor writes.
constexpr size_t kSpareBuffers = 16;

struct TlsCompressors {
    libdeflate_compressor *byLevel[10] = {};
    ~TlsCompressors() {
        for (auto *c : byLevel) {
            if (c) {
                libdeflate_free_compressor(c);
            }
        }
    }
};
thread_local TlsCompressors tls;

/// Reads a file of `expected` bytes (its size when it was scanned) from its start to its end into
/// `in`: a file that grew since, or that said less than it holds (a /proc file), is read whole
/// up to kWholeFile bytes; beyond that it is refused (EFBIG). The bytes read, or -1 (`err`).
qint64 readToEnd(int fd, QByteArray &in, qint64 expected, int &err) {
    constexpr qint64 kStep = 64 << 10;
    in.resize(expected + kStep);
    qint64 got = 0;
    for (;;) {
        const qint64 n = records::readFully(fd, in.data() + got, in.size() - got, got, err);
        if (n < 0) {
            return -1;
        }
        got += n;
        if (got < in.size()) {
            return got; // the end
        }
        if (got > kWholeFile) {
            err = EFBIG;
            return -1;
        }
        in.resize(std::min(got + kStep, kWholeFile + 1));
    }
}

/// Reads piece `length` bytes at `offset` of a large file into `in`; a file that became shorter
/// while it was read, or (`last`) goes on past its scanned size, is refused (EIO): its pieces
/// were planned from that size.
qint64 readPiece(int fd, QByteArray &in, qint64 offset, qint64 length, bool last, int &err) {
    in.resize(length);
    const qint64 got = records::readFully(fd, in.data(), length, offset, err);
    if (got < 0) {
        return -1;
    }
    char more = 0;
    if (got < length || (last && records::readFully(fd, &more, 1, offset + length, err) != 0)) {
        err = err ? err : EIO;
        return -1;
    }
    return got;
}

} // namespace

PackPipeline::PackPipeline(int level) : m_level(level) {
    m_pool.setMaxThreadCount(engineThreads());
    m_pool.setExpiryTimeout(-1);
}

PackPipeline::~PackPipeline() {
    cancelAndWait();
}

int PackPipeline::addFile(const QString &host, const QString &name, qint64 size, qint64 mtime) {
    auto f = std::make_unique<PackFile>();
    f->host = host;
    f->name = name;
    f->size = size;
    f->mtime = mtime;
    f->stored = m_level == 0 || size == 0;
    if (size <= kWholeFile) {
        // One chunk, read to the file's end: also a file that said 0 bytes (a /proc file says 0
        // and holds text; it is stored).
        auto c = std::make_unique<PackChunk>();
        c->length = size;
        c->last = true;
        f->chunks.push_back(std::move(c));
    } else {
        const qint64 piece = f->stored ? kChunk : pieceSizeFor(size);
        f->pieceSize = f->stored ? 0 : piece;
        for (qint64 off = 0; off < size; off += piece) {
            auto c = std::make_unique<PackChunk>();
            c->offset = off;
            c->length = std::min(piece, size - off);
            c->last = off + c->length >= size;
            f->chunks.push_back(std::move(c));
        }
    }
    m_files.push_back(std::move(f));
    return int(m_files.size()) - 1;
}

void PackPipeline::pump() {
    std::lock_guard lock(m_mutex);
    constexpr size_t kBatchFiles = 64;
    constexpr qint64 kBatchBytes = 1 << 20;
    // Refill in runs (from half the budget), so that batches fill.
    if (m_inFlightChunks > 0 &&
        (m_inFlightChunks > kBudgetChunks / 2 || m_inFlightBytes > kBudgetBytes / 2)) {
        return;
    }
    std::vector<std::pair<PackFile *, PackChunk *>> batch;
    qint64 batchBytes = 0;
    auto flush = [&] {
        if (batch.empty()) {
            return;
        }
        m_pool.start([this, jobs = std::move(batch)] {
            for (const auto &[f, c] : jobs) {
                runChunk(f, c);
            }
        });
        batch.clear();
        batchBytes = 0;
    };
    while (m_nextFile < m_files.size()) {
        PackFile *f = m_files[m_nextFile].get();
        if (m_nextChunk >= f->chunks.size()) {
            ++m_nextFile;
            m_nextChunk = 0;
            continue;
        }
        PackChunk *c = f->chunks[m_nextChunk].get();
        if (m_inFlightChunks > 0 &&
            (m_inFlightBytes + c->length > kBudgetBytes || m_inFlightChunks >= kBudgetChunks)) {
            break;
        }
        c->dispatched = true;
        m_inFlightBytes += c->length;
        ++m_inFlightChunks;
        ++m_nextChunk;
        // Small files go to the workers in batches: one task and one wake-up for many files.
        batch.emplace_back(f, c);
        batchBytes += c->length;
        if (batch.size() >= kBatchFiles || batchBytes >= kBatchBytes || f->chunks.size() > 1) {
            flush();
        }
    }
    flush();
}

void PackPipeline::cancelAndWait() {
    m_cancel = true;
    m_pool.waitForDone();
}

void PackPipeline::runChunk(PackFile *f, PackChunk *c) {
    if (!m_cancel.load(std::memory_order_relaxed)) {
        platform::UniqueFd fd =
            platform::openRegularFile(platform::encodeHostPath(f->host).constData());
        if (!fd.isOpen()) {
            c->err = errno;
        } else {
            const bool whole = f->chunks.size() == 1 && c->offset == 0;
            // One input buffer per worker, reused: fresh multi-megabyte buffers come from
            // mmap, and unmapping them stalls every thread of the process.
            thread_local QByteArray in;
            const qint64 got = whole
                                   ? readToEnd(fd.get(), in, c->length, c->err)
                                   : readPiece(fd.get(), in, c->offset, c->length, c->last, c->err);
            fd.reset();
            if (!c->err) {
                c->inLen = got;
                const char *data = in.constData();
                c->crc = quint32(libdeflate_crc32(0, data, size_t(c->inLen)));
                if (f->stored) {
                    c->out = QByteArray(data, c->inLen);
                } else {
                    auto *&comp = tls.byLevel[m_level];
                    if (!comp) {
                        comp = libdeflate_alloc_compressor(m_level);
                    }
                    size_t n = 0;
                    if (comp) {
                        if (!whole) {
                            takeSpare(c->out);
                        }
                        // Room for the empty stored block that seals a piece.
                        c->out.resize(qsizetype(
                            libdeflate_deflate_compress_bound(comp, size_t(c->inLen)) + 8));
                        n = libdeflate_deflate_compress(comp, data, size_t(c->inLen), c->out.data(),
                                                        size_t(c->out.size()));
                    }
                    c->out.resize(qsizetype(n));
                    if (n == 0 && c->inLen > 0) {
                        c->err = ENOMEM;
                    } else if (!c->last && !sealPiece(c->out, c->inLen)) {
                        c->err = EIO;
                    }
                }
            }
        }
    } else {
        c->err = ECANCELED;
    }
    {
        std::lock_guard lock(m_mutex);
        c->done = true;
    }
    m_cv.notify_all();
}

bool PackPipeline::waitChunk(PackChunk *c) {
    if (!c->dispatched) {
        pump();
    }
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [c] { return c->done.load(); });
    return true;
}

int PackPipeline::piece(int file, size_t k, AddedPiece &out) {
    PackFile *f = m_files[size_t(file)].get();
    PackChunk *c = f->chunks[k].get();
    waitChunk(c);
    if (c->err) {
        m_readErrno = c->err;
        m_failedFile = f->host;
        return c->err;
    }
    out.data = &c->out;
    out.crc = c->crc;
    out.inputLength = c->inLen;
    return 0;
}

void PackPipeline::release(int file, size_t k) {
    release(m_files[size_t(file)]->chunks[k].get());
}

void PackPipeline::release(PackChunk *c) {
    {
        std::lock_guard lock(m_mutex);
        m_inFlightBytes -= c->length;
        --m_inFlightChunks;
        if (c->offset > 0 || !c->last) { // a piece of a large file
            if (m_spare.size() < kSpareBuffers) {
                m_spare.push_back(std::move(c->out));
            }
        }
        c->out = QByteArray();
    }
    pump();
}

void PackPipeline::takeSpare(QByteArray &out) {
    std::lock_guard lock(m_mutex);
    if (!m_spare.empty()) {
        out = std::move(m_spare.back());
        m_spare.pop_back();
    }
}

} // namespace zip_engine::detail
