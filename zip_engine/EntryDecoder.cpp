#include "zip_engine/EngineInternal.h"

#include "zip_engine/DeflatePieces.h"

#include "platform/UniqueFd.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <numeric>
#include <optional>

#include <libdeflate.h>
#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_engine::detail {

using namespace records;

namespace {

// Entries up to this size are decoded in one piece with libdeflate; larger ones stream.
constexpr qint64 kWholeLimit = 4 << 20;
constexpr qint64 kStreamChunk = 256 << 10;
// Small entries are read through a per-thread window of the archive: one read serves the
// local headers and data of many consecutive entries.
constexpr qint64 kReadWindow = 256 << 10;

/// A growable buffer kept by a worker thread between entries: fresh multi-megabyte buffers
/// come from mmap, and mapping and unmapping them serialises the threads on the process'
/// memory map.
struct Buffer {
    std::unique_ptr<char[]> data;
    qint64 capacity = 0;
    char *get(qint64 n) {
        if (n > capacity) {
            capacity = std::max<qint64>(n, 64 << 10);
            data.reset(new char[size_t(capacity)]);
        }
        return data.get();
    }
};

struct ThreadBuffers {
    Buffer comp;
    Buffer plain;
    Buffer window;
    quint64 windowArchive = 0; ///< DecodeJob::archiveId the window belongs to (0 = none)
    qint64 windowStart = 0;
    qint64 windowLength = 0;
};
thread_local ThreadBuffers tlsBuffers;

/// The archive as one worker reads it: pread on the method's shared descriptor (or one of its
/// own), small reads served from the thread's window.
class Input {
public:
    explicit Input(const DecodeJob &job)
        : m_fd(job.archiveFd), m_size(job.archiveSize), m_id(job.archiveId) {}
    bool isOpen() const { return m_fd >= 0; }
    qint64 size() const { return m_size; }

    bool readAt(qint64 pos, void *buf, qint64 len) const {
        int err = 0;
        return readFully(m_fd, buf, len, pos, err) == len;
    }

    /// len bytes at pos, valid until the next view(); nullptr when they cannot be read or do
    /// not fit the window.
    const char *view(qint64 pos, qint64 len) const {
        ThreadBuffers &t = tlsBuffers;
        if (m_id && t.windowArchive == m_id && pos >= t.windowStart &&
            pos + len <= t.windowStart + t.windowLength) {
            return t.window.data.get() + (pos - t.windowStart);
        }
        if (len > kReadWindow || pos < 0 || pos + len > m_size) {
            return nullptr;
        }
        const qint64 want = std::min(kReadWindow, m_size - pos);
        char *buf = t.window.get(kReadWindow);
        t.windowArchive = 0;
        if (!readAt(pos, buf, want)) {
            return nullptr;
        }
        t.windowArchive = m_id;
        t.windowStart = pos;
        t.windowLength = want;
        return buf;
    }

private:
    int m_fd = -1;
    qint64 m_size = 0;
    quint64 m_id = 0;
};

/// The file an entry is written to (none when the job only tests).
struct Output {
    platform::UniqueFd fd;
    QByteArray path;        ///< its host path
    mode_t mode = 0;        ///< the mode it gets
    bool needChmod = false; ///< its mode is set after writing
    int err = 0;            ///< the first write error
    bool write(const char *p, qint64 n) {
        if (!fd.isOpen()) {
            return true;
        }
        if (const int rc = writeFully(fd.get(), p, n); rc != 0) {
            err = rc;
            return false;
        }
        return true;
    }
};

struct TlsInflater {
    libdeflate_decompressor *d = nullptr;
    ~TlsInflater() {
        if (d) {
            libdeflate_free_decompressor(d);
        }
    }
};
thread_local TlsInflater tlsInflater;

libdeflate_decompressor *inflater() {
    if (!tlsInflater.d) {
        tlsInflater.d = libdeflate_alloc_decompressor();
    }
    return tlsInflater.d;
}

// Entries with a piece index are decoded on all cores when their pieces are at most this large
// and at least as large as deflate's window (so that the window before a piece lies in the piece
// before it); the pieces in flight take at most kPiecesInFlight bytes (compressed and plain) or
// two pieces.
constexpr qint64 kWindow = 32 << 10; // the most a deflate distance reaches back
constexpr qint64 kMaxParallelPiece = 16 << 20;
constexpr qint64 kMinParallelPiece = kWindow;
constexpr qint64 kPiecesInFlight = 64 << 20;

/// The threads that decode pieces: a pool of its own, so that a worker of the caller's pool
/// that decodes a pieced entry never waits for its own pool.
QThreadPool &piecePool() {
    // Never destroyed: its threads may still be idle when the process ends.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(engineThreads());
        return p;
    }();
    return *pool;
}

/// What became of one piece.
enum class PieceStatus {
    Ok,
    NotOfTheStream, ///< it could not be read, or is not provably its part of the one stream
    WriteFailed
};

/// One piece being decoded, with buffers kept for the pieces that use the slot after it.
struct PieceSlot {
    std::unique_ptr<char[]> comp;
    std::unique_ptr<uchar[]> plain;
    qint64 plainLength = 0;
    quint32 crc = 0;
    PieceStatus status = PieceStatus::Ok;
    int writeErrno = 0;
    bool done = true;
};

/// How far the pieces of an entry took its decoding.
struct PiecesDecoded {
    DecodeStatus status = DecodeStatus::Ok;
    size_t pieces = 0;  ///< pieces decoded (and written), from the first, in order
    quint32 crc = 0;    ///< the CRC-32 of their bytes
    QByteArray history; ///< the last kWindow bytes they decoded to (when they are not all)
};

/// Where each piece of `index` starts in the archive (its data start at `pos`), and the
/// longest piece's compressed length.
std::vector<qint64> pieceStarts(const PieceIndex &index, qint64 pos, quint32 &longest) {
    std::vector<qint64> starts(index.lengths.size());
    longest = 0;
    for (size_t i = 0, at = 0; i < starts.size(); at += index.lengths[i], ++i) {
        starts[i] = pos + qint64(at);
        longest = std::max(longest, index.lengths[i]);
    }
    return starts;
}

/// Reads piece `i` of `index` (at `start` in the archive on archiveFd), inflates it into the
/// slot and writes it at its place in outFd (when >= 0); `usize` is the entry's size.
void decodePiece(const PieceIndex &index, size_t i, qint64 start, qint64 usize, int archiveFd,
                 int outFd, PieceSlot &s) {
    const size_t count = index.lengths.size();
    const bool last = i + 1 == count;
    const qint64 clen = index.lengths[i];
    s.plainLength = last ? usize - index.pieceSize * qint64(count - 1) : index.pieceSize;
    s.status = PieceStatus::NotOfTheStream;
    int err = 0;
    if (readFully(archiveFd, s.comp.get(), clen, start, err) != clen ||
        !inflatePiece(reinterpret_cast<const uchar *>(s.comp.get()), clen, s.plain.get(),
                      s.plainLength, last)) {
        return;
    }
    s.status = PieceStatus::Ok;
    s.crc = quint32(libdeflate_crc32(0, s.plain.get(), size_t(s.plainLength)));
    if (outFd >= 0) {
        if (const int werr =
                writeFully(outFd, s.plain.get(), s.plainLength, qint64(i) * index.pieceSize);
            werr != 0) {
            s.status = PieceStatus::WriteFailed;
            s.writeErrno = werr;
        }
    }
}

/// Decodes the pieces of `index` (the entry's data starts at `pos`) on the piece pool, writing
/// each at its place in outFd (when >= 0). Pieces are read, inflated and written by the pool's
/// threads, at most a bounded number at a time; this thread joins the CRCs in order and
/// reports progress. It stops at the first piece that is not provably its part of the one
/// stream (inflatePiece()): the pieces before it are the stream's first bytes, which a reader
/// of the whole stream decodes alike; the caller reads the rest as one stream. Pieces after it
/// may have been written too: the caller's reading writes over them.
PiecesDecoded decodePieces(DecodeJob &job, const PieceIndex &index, qint64 pos, int outFd) {
    const qint64 usize = qint64(job.entry->uncompressedSize);
    const size_t count = index.lengths.size();
    quint32 longest = 0;
    const std::vector<qint64> starts = pieceStarts(index, pos, longest);
    const qint64 perSlot = index.pieceSize + longest;
    QThreadPool &pool = piecePool();
    const size_t slotCount = size_t(std::clamp<qint64>(
        std::min<qint64>(kPiecesInFlight / perSlot, 2 * qint64(pool.maxThreadCount())), 2,
        qint64(count)));
    std::vector<PieceSlot> ring(slotCount);
    std::mutex mutex;
    std::condition_variable cv;
    size_t running = 0;
    const int fd = job.archiveFd;

    auto submit = [&](size_t i) {
        PieceSlot &s = ring[i % slotCount];
        {
            std::lock_guard lock(mutex);
            s.done = false;
            ++running;
        }
        pool.start([&, i] {
            PieceSlot &slot = ring[i % slotCount];
            decodePiece(index, i, starts[i], usize, fd, outFd, slot);
            // Notified under the lock: once the last piece is done the caller may return and
            // destroy the condition variable as soon as it can take the lock.
            std::lock_guard lock(mutex);
            slot.done = true;
            --running;
            cv.notify_all();
        });
    };

    for (PieceSlot &s : ring) {
        s.comp.reset(new char[size_t(longest)]);
        s.plain.reset(new uchar[size_t(index.pieceSize)]);
    }
    size_t submitted = 0;
    while (submitted < slotCount) {
        submit(submitted++);
    }
    PiecesDecoded result;
    qint64 done = 0;
    for (size_t i = 0; i < count; ++i) {
        PieceSlot &s = ring[i % slotCount];
        {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&s] { return s.done; });
        }
        if (s.status == PieceStatus::WriteFailed) {
            result.status = DecodeStatus::WriteFailed;
            job.writeErrno = s.writeErrno;
            break;
        }
        if (s.status == PieceStatus::NotOfTheStream) {
            break;
        }
        result.crc =
            i == 0 ? s.crc : quint32(crc32_combine(result.crc, s.crc, z_off_t(s.plainLength)));
        result.pieces = i + 1;
        if (i + 1 < count) {
            // Pieces are at least kWindow long: the window before the next is this one's end.
            result.history.resize(kWindow);
            std::memcpy(result.history.data(), s.plain.get() + s.plainLength - kWindow,
                        size_t(kWindow));
        }
        done += s.plainLength;
        job.progress = done;
        if (job.cancel && job.cancel->load(std::memory_order_relaxed)) {
            result.status = DecodeStatus::Cancelled;
            break;
        }
        if (submitted < count) {
            submit(submitted++);
        }
    }
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return running == 0; });
    return result;
}

/// Decodes the data of one entry read as one stream, a chunk at a time: a deflated entry is
/// inflated, a stored one taken as it is; every decoded byte is counted against the entry's
/// size, added to the CRC and written.
class StreamDecoder {
public:
    StreamDecoder(DecodeJob &job, Output &out, quint32 &crc, qint64 done)
        : m_job(job), m_out(out), m_crc(crc), m_done(done),
          m_size(qint64(job.entry->uncompressedSize)),
          m_deflated(job.entry->method == kMethodDeflated), m_ended(!m_deflated) {}
    ~StreamDecoder() {
        if (m_started) {
            inflateEnd(&m_zs);
        }
    }
    StreamDecoder(const StreamDecoder &) = delete;
    StreamDecoder &operator=(const StreamDecoder &) = delete;

    /// Starts the inflater of a deflated entry; a stream that goes on after bytes decoded
    /// before it may refer to their last bytes (`history`).
    bool start(const QByteArray &history) {
        if (!m_deflated) {
            return true;
        }
        if (inflateInit2(&m_zs, -MAX_WBITS) != Z_OK) {
            return false;
        }
        m_started = true;
        m_plain.resize(kStreamChunk);
        return history.isEmpty() ||
               inflateSetDictionary(&m_zs, reinterpret_cast<const Bytef *>(history.constData()),
                                    uInt(history.size())) == Z_OK;
    }

    /// Decodes the `n` bytes of entry data at `p`; `last` when no data follow them.
    DecodeStatus decode(char *p, qint64 n, bool last) {
        if (!m_deflated) {
            const DecodeStatus st = take(p, n);
            m_job.progress = m_done;
            return st;
        }
        m_zs.next_in = reinterpret_cast<Bytef *>(p);
        m_zs.avail_in = uInt(n);
        if (const DecodeStatus st = inflateInput(); st != DecodeStatus::Ok) {
            return st;
        }
        return m_zs.avail_in == 0 && last ? drain() : DecodeStatus::Ok;
    }

    /// Ok when the stream reached its end and gave the entry's size.
    DecodeStatus finish() const {
        return m_ended && m_done == m_size ? DecodeStatus::Ok : DecodeStatus::Corrupt;
    }

private:
    /// Counts, adds to the CRC and writes `got` decoded bytes.
    DecodeStatus take(const char *p, qint64 got) {
        if (got > m_size - m_done) {
            return DecodeStatus::Corrupt; // more than the directory says: stop here
        }
        m_crc = quint32(libdeflate_crc32(m_crc, p, size_t(got)));
        if (!m_out.write(p, got)) {
            return DecodeStatus::WriteFailed;
        }
        m_done += got;
        return DecodeStatus::Ok;
    }

    DecodeStatus inflateInput() {
        while (m_zs.avail_in > 0 && !m_ended) {
            m_zs.next_out = reinterpret_cast<Bytef *>(m_plain.data());
            m_zs.avail_out = uInt(m_plain.size());
            const int zr = inflate(&m_zs, Z_NO_FLUSH);
            if (zr != Z_OK && zr != Z_STREAM_END && zr != Z_BUF_ERROR) {
                return DecodeStatus::Corrupt;
            }
            const qint64 got = m_plain.size() - m_zs.avail_out;
            if (const DecodeStatus st = take(m_plain.constData(), got); st != DecodeStatus::Ok) {
                return st;
            }
            m_job.progress = m_done;
            if (zr == Z_STREAM_END) {
                m_ended = true;
            } else if (zr == Z_BUF_ERROR && got == 0) {
                break;
            }
        }
        return DecodeStatus::Ok;
    }

    /// Output left inside zlib after the input is used up.
    DecodeStatus drain() {
        while (!m_ended) {
            m_zs.next_out = reinterpret_cast<Bytef *>(m_plain.data());
            m_zs.avail_out = uInt(m_plain.size());
            const int zr = inflate(&m_zs, Z_NO_FLUSH);
            const qint64 got = m_plain.size() - m_zs.avail_out;
            if (const DecodeStatus st = take(m_plain.constData(), got); st != DecodeStatus::Ok) {
                return st;
            }
            if (zr == Z_STREAM_END) {
                m_ended = true;
            } else if (got == 0) {
                break;
            }
        }
        return DecodeStatus::Ok;
    }

    DecodeJob &m_job;
    Output &m_out;
    quint32 &m_crc;
    qint64 m_done;
    const qint64 m_size;
    const bool m_deflated;
    bool m_ended;
    bool m_started = false;
    z_stream m_zs{};
    QByteArray m_plain;
};

/// Reads `csize` bytes of the entry's data from `pos` and decodes them (inflates a deflated
/// entry, copies a stored one, decrypting with `crypto` when set) into `out`, in chunks, as one
/// stream; `crc` and the byte count `done` go on from what came before. A deflated stream that
/// goes on after bytes decoded before it (`history`, the last of them, up to deflate's window)
/// starts at a block boundary and may refer to them.
DecodeStatus streamEntry(DecodeJob &job, const Input &in, qint64 pos, qint64 csize,
                         ZipCrypto *crypto, Output &out, quint32 &crc, qint64 done,
                         const QByteArray &history) {
    StreamDecoder decoder(job, out, crc, done);
    if (!decoder.start(history)) {
        return DecodeStatus::Corrupt;
    }
    QByteArray comp(kStreamChunk, Qt::Uninitialized);
    for (qint64 left = csize; left > 0;) {
        if (job.cancel && job.cancel->load(std::memory_order_relaxed)) {
            return DecodeStatus::Cancelled;
        }
        const qint64 n = std::min<qint64>(left, kStreamChunk);
        if (!in.readAt(pos, comp.data(), n)) {
            return DecodeStatus::Corrupt;
        }
        pos += n;
        left -= n;
        if (crypto) {
            crypto->decrypt(reinterpret_cast<uchar *>(comp.data()), n);
        }
        if (const DecodeStatus st = decoder.decode(comp.data(), n, left == 0);
            st != DecodeStatus::Ok) {
            return st;
        }
    }
    return decoder.finish();
}

/// Where the entry's data lie (after its local header) and how many bytes they take; checks
/// the encryption header of an encrypted entry and skips it, leaving the keys in `crypto`.
DecodeStatus findData(const DecodeJob &job, const Input &in, qint64 &pos, qint64 &csize,
                      std::unique_ptr<ZipCrypto> &crypto) {
    const Entry &e = *job.entry;
    const qint64 lpos = qint64(e.localOffset) + job.delta;
    const auto *lh = reinterpret_cast<const uchar *>(in.view(lpos, kLocalHeaderSize));
    LocalFixedFields local;
    if (!lh || !readLocalFixedFields(lh, local)) {
        return DecodeStatus::BadHeader;
    }
    // The index keeps every size below 2^62 and every span inside the file: no sum overflows.
    pos = lpos + local.length();
    csize = qint64(e.compressedSize);
    if (pos + csize > std::min(in.size(), e.spanEnd)) {
        return DecodeStatus::BadHeader;
    }
    if (e.encrypted()) {
        if (csize < kEncryptionHeaderSize) {
            return DecodeStatus::BadHeader;
        }
        uchar head[kEncryptionHeaderSize];
        if (!in.readAt(pos, head, kEncryptionHeaderSize)) {
            return DecodeStatus::BadHeader;
        }
        // (a direct read: the window stays where the data is)
        crypto = std::make_unique<ZipCrypto>(job.password);
        crypto->decrypt(head, kEncryptionHeaderSize);
        // The one check byte the entry's flags prescribe.
        if (head[kEncryptionHeaderSize - 1] !=
            ZipCrypto::checkByte(e.flags & kFlagDescriptor, e.time, e.crc)) {
            return DecodeStatus::WrongPassword;
        }
        pos += kEncryptionHeaderSize;
        csize -= kEncryptionHeaderSize;
    }
    if (e.method == kMethodStored && csize != qint64(e.uncompressedSize)) {
        return DecodeStatus::Corrupt;
    }
    return DecodeStatus::Ok;
}

/// The file's mode: the entry's Unix permissions (owner may always read and write), without
/// write bits for read-only entries; otherwise what the creation mask leaves of 0666.
mode_t fileMode(const Entry &e) {
    mode_t perm = 0666 & ~creationMask();
    const int system = e.versionMadeBy >> 8;
    const quint32 mode = e.externalAttributes >> 16;
    if ((system == 3 || system == 19) && (mode & 0777)) {
        perm = mode_t(mode & 0777) | 0600;
    }
    if (e.externalAttributes & 1) { // read-only
        perm &= ~mode_t(0222);
    }
    return perm;
}

/// Opens job.outputHost for the entry's bytes (nothing to open when the job only tests); false
/// with the job's status set when it cannot be opened.
bool openOutput(DecodeJob &job, Output &out) {
    out.mode = fileMode(*job.entry);
    if (job.outputHost.isEmpty()) {
        return true;
    }
    out.path = platform::encodeHostPath(job.outputHost);
    // A new file gets its mode at creation (no chmod) when the mask keeps it whole; a file
    // that exists (the same name twice in the archive) is truncated and changed after.
    out.fd.reset(::open(out.path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        out.mode));
    out.needChmod = !out.fd.isOpen() || (out.mode & ~creationMask()) != out.mode;
    if (!out.fd.isOpen() && errno == EEXIST) {
        out.fd.reset(::open(out.path.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!out.fd.isOpen()) {
        job.status = DecodeStatus::WriteFailed;
        job.writeErrno = errno;
        return false;
    }
    return true;
}

/// Ends a failed job: its status, and the file written for it removed.
void failOutput(DecodeJob &job, Output &out, DecodeStatus s) {
    job.status = s;
    if (s == DecodeStatus::WriteFailed) {
        job.writeErrno = out.err;
    }
    if (out.fd.isOpen()) {
        out.fd.reset();
        ::unlink(out.path.constData());
    }
}

/// Gives the written file the entry's mode and time and closes it.
void finishOutput(DecodeJob &job, Output &out) {
    if (!out.fd.isOpen()) {
        return;
    }
    if (out.needChmod) {
        ::fchmod(out.fd.get(), out.mode);
    }
    const qint64 secs = job.entry->mtimeSecs();
    struct timespec times[2];
    times[0].tv_sec = time_t(secs);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::futimens(out.fd.get(), times);
    if (const int err = out.fd.close(); err != 0) {
        out.err = err;
        ::unlink(out.path.constData());
        job.status = DecodeStatus::WriteFailed;
        job.writeErrno = out.err;
    }
}

/// Our own large entries: where their pieces start, when the central record says. The index is
/// a hint: one that does not fit the entry, or whose pieces are too small or too large to
/// decode apart, is not used.
std::optional<PieceIndex> usablePieceIndex(const DecodeJob &job, qint64 csize, bool encrypted) {
    const Entry &e = *job.entry;
    const qint64 usize = qint64(e.uncompressedSize);
    if (!job.index || encrypted || e.method != kMethodDeflated || usize <= kWholeLimit) {
        return std::nullopt;
    }
    const auto payload = findExtraField(job.index->extra(e), kPieceIndexId);
    if (!payload) {
        return std::nullopt;
    }
    std::optional<PieceIndex> pieces = parsePieceIndex(*payload, csize, usize);
    if (pieces &&
        (pieces->pieceSize < kMinParallelPiece || pieces->pieceSize > kMaxParallelPiece)) {
        pieces.reset();
    }
    return pieces;
}

/// Decodes an entry by its pieces; from the first piece that is not provably its part of the
/// one stream on, the entry is read as one stream.
DecodeStatus decodeByPieces(DecodeJob &job, const Input &in, const PieceIndex &pieces, qint64 pos,
                            qint64 csize, Output &out, quint32 &crc) {
    const PiecesDecoded d = decodePieces(job, pieces, pos, out.fd.get());
    if (d.status != DecodeStatus::Ok) {
        if (d.status == DecodeStatus::WriteFailed) {
            out.err = job.writeErrno;
        }
        return d.status;
    }
    crc = d.crc;
    if (d.pieces == pieces.lengths.size()) {
        return DecodeStatus::Ok;
    }
    const qint64 skipped = std::accumulate(pieces.lengths.begin(),
                                           pieces.lengths.begin() + qint64(d.pieces), qint64(0));
    const qint64 decoded = qint64(d.pieces) * pieces.pieceSize;
    if (out.fd.isOpen() && ::lseek(out.fd.get(), off_t(decoded), SEEK_SET) < 0) {
        out.err = errno;
        return DecodeStatus::WriteFailed;
    }
    return streamEntry(job, in, pos + skipped, csize - skipped, nullptr, out, crc, decoded,
                       d.history);
}

/// Decodes a small entry in one piece with libdeflate (or takes it as it is, when stored).
DecodeStatus decodeWhole(DecodeJob &job, const Input &in, qint64 pos, qint64 csize,
                         ZipCrypto *crypto, Output &out, quint32 &crc) {
    const Entry &e = *job.entry;
    const qint64 usize = qint64(e.uncompressedSize);
    ThreadBuffers &t = tlsBuffers;
    const char *comp = crypto ? nullptr : in.view(pos, csize);
    if (!comp) {
        char *buf = t.comp.get(csize);
        if (!in.readAt(pos, buf, csize)) {
            return DecodeStatus::Corrupt;
        }
        if (crypto) {
            crypto->decrypt(reinterpret_cast<uchar *>(buf), csize);
        }
        comp = buf;
    }
    if (e.method == kMethodStored) {
        crc = quint32(libdeflate_crc32(0, comp, size_t(csize)));
        if (!out.write(comp, csize)) {
            return DecodeStatus::WriteFailed;
        }
    } else {
        char *plain = t.plain.get(qMax<qint64>(usize, 1));
        size_t actual = 0;
        const auto rc = libdeflate_deflate_decompress(inflater(), comp, size_t(csize), plain,
                                                      size_t(usize), &actual);
        if (rc != LIBDEFLATE_SUCCESS || qint64(actual) != usize) {
            return DecodeStatus::Corrupt;
        }
        crc = quint32(libdeflate_crc32(0, plain, actual));
        if (!out.write(plain, usize)) {
            return DecodeStatus::WriteFailed;
        }
    }
    job.progress = usize;
    return DecodeStatus::Ok;
}

} // namespace

quint64 newArchiveId() {
    static std::atomic<quint64> next{1};
    return next.fetch_add(1);
}

void decodeEntry(DecodeJob &job) {
    const Entry &e = *job.entry;
    job.status = DecodeStatus::Ok;
    job.progress = 0;
    if (e.aes() || (e.flags & kFlagStrongEncryption) ||
        (e.method != kMethodStored && e.method != kMethodDeflated)) {
        job.status = DecodeStatus::Unsupported;
        return;
    }
    Input in(job);
    if (!in.isOpen()) {
        job.status = DecodeStatus::BadHeader;
        return;
    }
    qint64 pos = 0;
    qint64 csize = 0;
    std::unique_ptr<ZipCrypto> crypto;
    if (const DecodeStatus st = findData(job, in, pos, csize, crypto); st != DecodeStatus::Ok) {
        job.status = st;
        return;
    }
    Output out;
    if (!openOutput(job, out)) {
        return;
    }
    quint32 crc = 0;
    DecodeStatus st = DecodeStatus::Ok;
    const qint64 usize = qint64(e.uncompressedSize);
    if (const auto pieces = usablePieceIndex(job, csize, crypto != nullptr)) {
        st = decodeByPieces(job, in, *pieces, pos, csize, out, crc);
    } else if (csize <= kWholeLimit && usize <= kWholeLimit) {
        st = decodeWhole(job, in, pos, csize, crypto.get(), out, crc);
    } else {
        st = streamEntry(job, in, pos, csize, crypto.get(), out, crc, 0, QByteArray());
    }
    if (st == DecodeStatus::Ok && crc != e.crc) {
        st = DecodeStatus::BadCrc;
    }
    if (st != DecodeStatus::Ok) {
        return failOutput(job, out, st);
    }
    finishOutput(job, out);
}

} // namespace zip_engine::detail
