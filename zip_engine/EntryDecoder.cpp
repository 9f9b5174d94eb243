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

struct Output {
    platform::UniqueFd fd;
    int err = 0;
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
    std::vector<qint64> starts(count);
    quint32 longest = 0;
    for (size_t i = 0, at = 0; i < count; at += index.lengths[i], ++i) {
        starts[i] = pos + qint64(at);
        longest = std::max(longest, index.lengths[i]);
    }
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

    auto run = [&, fd](size_t i, PieceSlot &s) {
        const bool last = i + 1 == count;
        const qint64 clen = index.lengths[i];
        s.plainLength = last ? usize - index.pieceSize * qint64(count - 1) : index.pieceSize;
        s.status = PieceStatus::NotOfTheStream;
        int err = 0;
        if (readFully(fd, s.comp.get(), clen, starts[i], err) != clen ||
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
    };
    auto submit = [&](size_t i) {
        PieceSlot &s = ring[i % slotCount];
        {
            std::lock_guard lock(mutex);
            s.done = false;
            ++running;
        }
        pool.start([&, i] {
            PieceSlot &slot = ring[i % slotCount];
            run(i, slot);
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

/// Reads `csize` bytes of the entry's data from `pos` and decodes them (inflates a deflated
/// entry, copies a stored one, decrypting with `crypto` when set) into `out`, in chunks, as one
/// stream; `crc` and the byte count `done` go on from what came before. A deflated stream that
/// goes on after bytes decoded before it (`history`, the last of them, up to deflate's window)
/// starts at a block boundary and may refer to them.
DecodeStatus streamEntry(DecodeJob &job, const Input &in, qint64 pos, qint64 csize,
                         ZipCrypto *crypto, Output &out, quint32 &crc, qint64 done,
                         const QByteArray &history) {
    const Entry &e = *job.entry;
    const qint64 usize = qint64(e.uncompressedSize);
    QByteArray comp(kStreamChunk, Qt::Uninitialized);
    QByteArray plain(kStreamChunk, Qt::Uninitialized);
    qint64 left = csize;
    z_stream zs{};
    const bool deflated = e.method == kMethodDeflated;
    if (deflated && inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
        return DecodeStatus::Corrupt;
    }
    if (deflated && !history.isEmpty() &&
        inflateSetDictionary(&zs, reinterpret_cast<const Bytef *>(history.constData()),
                             uInt(history.size())) != Z_OK) {
        inflateEnd(&zs);
        return DecodeStatus::Corrupt;
    }
    bool ended = !deflated;
    DecodeStatus status = DecodeStatus::Ok;
    while (left > 0 && status == DecodeStatus::Ok) {
        if (job.cancel && job.cancel->load(std::memory_order_relaxed)) {
            status = DecodeStatus::Cancelled;
            break;
        }
        const qint64 n = std::min<qint64>(left, kStreamChunk);
        if (!in.readAt(pos, comp.data(), n)) {
            status = DecodeStatus::Corrupt;
            break;
        }
        pos += n;
        left -= n;
        if (crypto) {
            crypto->decrypt(reinterpret_cast<uchar *>(comp.data()), n);
        }
        if (!deflated) {
            crc = quint32(libdeflate_crc32(crc, comp.constData(), size_t(n)));
            if (!out.write(comp.constData(), n)) {
                status = DecodeStatus::WriteFailed;
            }
            done += n;
            job.progress = done;
            continue;
        }
        zs.next_in = reinterpret_cast<Bytef *>(comp.data());
        zs.avail_in = uInt(n);
        while (zs.avail_in > 0 && !ended) {
            zs.next_out = reinterpret_cast<Bytef *>(plain.data());
            zs.avail_out = uInt(plain.size());
            const int zr = inflate(&zs, Z_NO_FLUSH);
            if (zr != Z_OK && zr != Z_STREAM_END && zr != Z_BUF_ERROR) {
                status = DecodeStatus::Corrupt;
                break;
            }
            const qint64 got = plain.size() - zs.avail_out;
            if (got > usize - done) {
                status = DecodeStatus::Corrupt; // more than the directory says: stop here
                break;
            }
            crc = quint32(libdeflate_crc32(crc, plain.constData(), size_t(got)));
            if (!out.write(plain.constData(), got)) {
                status = DecodeStatus::WriteFailed;
                break;
            }
            done += got;
            job.progress = done;
            if (zr == Z_STREAM_END) {
                ended = true;
            } else if (zr == Z_BUF_ERROR && got == 0) {
                break;
            }
        }
        // Output left inside zlib after the input is used up.
        while (deflated && !ended && status == DecodeStatus::Ok && zs.avail_in == 0 && left == 0) {
            zs.next_out = reinterpret_cast<Bytef *>(plain.data());
            zs.avail_out = uInt(plain.size());
            const int zr = inflate(&zs, Z_NO_FLUSH);
            const qint64 got = plain.size() - zs.avail_out;
            if (got > usize - done) {
                status = DecodeStatus::Corrupt;
                break;
            }
            crc = quint32(libdeflate_crc32(crc, plain.constData(), size_t(got)));
            if (!out.write(plain.constData(), got)) {
                status = DecodeStatus::WriteFailed;
            }
            done += got;
            if (zr == Z_STREAM_END) {
                ended = true;
            } else if (got == 0) {
                break;
            }
        }
    }
    if (deflated) {
        inflateEnd(&zs);
    }
    if (status == DecodeStatus::Ok && (!ended || done != usize)) {
        status = DecodeStatus::Corrupt;
    }
    return status;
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
    const qint64 lpos = qint64(e.localOffset) + job.delta;
    const auto *lh = reinterpret_cast<const uchar *>(in.view(lpos, kLocalHeaderSize));
    LocalFixedFields local;
    if (!lh || !readLocalFixedFields(lh, local)) {
        job.status = DecodeStatus::BadHeader;
        return;
    }
    // The index keeps every size below 2^62 and every span inside the file: no sum overflows.
    qint64 pos = lpos + local.length();
    qint64 csize = qint64(e.compressedSize);
    if (pos + csize > std::min(in.size(), e.spanEnd)) {
        job.status = DecodeStatus::BadHeader;
        return;
    }
    std::unique_ptr<ZipCrypto> crypto;
    if (e.encrypted()) {
        if (csize < kEncryptionHeaderSize) {
            job.status = DecodeStatus::BadHeader;
            return;
        }
        uchar head[kEncryptionHeaderSize];
        if (!in.readAt(pos, head, kEncryptionHeaderSize)) {
            job.status = DecodeStatus::BadHeader;
            return;
        }
        // (a direct read: the window stays where the data is)
        crypto = std::make_unique<ZipCrypto>(job.password);
        crypto->decrypt(head, kEncryptionHeaderSize);
        // The one check byte the entry's flags prescribe.
        if (head[kEncryptionHeaderSize - 1] !=
            ZipCrypto::checkByte(e.flags & kFlagDescriptor, e.time, e.crc)) {
            job.status = DecodeStatus::WrongPassword;
            return;
        }
        pos += kEncryptionHeaderSize;
        csize -= kEncryptionHeaderSize;
    }
    const qint64 usize = qint64(e.uncompressedSize);
    if (e.method == kMethodStored && csize != usize) {
        job.status = DecodeStatus::Corrupt;
        return;
    }

    // The file's mode: the entry's Unix permissions (owner may always read and write), without
    // write bits for read-only entries; otherwise what the creation mask leaves of 0666.
    mode_t perm = 0666 & ~creationMask();
    {
        const int system = e.versionMadeBy >> 8;
        const quint32 mode = e.externalAttributes >> 16;
        if ((system == 3 || system == 19) && (mode & 0777)) {
            perm = mode_t(mode & 0777) | 0600;
        }
        if (e.externalAttributes & 1) { // read-only
            perm &= ~mode_t(0222);
        }
    }
    bool needChmod = false;
    Output out;
    QByteArray outPath;
    if (!job.outputHost.isEmpty()) {
        outPath = platform::encodeHostPath(job.outputHost);
        // A new file gets its mode at creation (no chmod) when the mask keeps it whole; a file
        // that exists (the same name twice in the archive) is truncated and changed after.
        out.fd.reset(::open(outPath.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm));
        needChmod = !out.fd.isOpen() || (perm & ~creationMask()) != perm;
        if (!out.fd.isOpen() && errno == EEXIST) {
            out.fd.reset(::open(outPath.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!out.fd.isOpen()) {
            job.status = DecodeStatus::WriteFailed;
            job.writeErrno = errno;
            return;
        }
    }
    auto fail = [&](DecodeStatus s) {
        job.status = s;
        if (s == DecodeStatus::WriteFailed) {
            job.writeErrno = out.err;
        }
        if (out.fd.isOpen()) {
            out.fd.reset();
            ::unlink(outPath.constData());
        }
    };
    quint32 crc = 0;

    // Our own large entries: where their pieces start, when the central record says. The index
    // is a hint: an index that does not fit the entry, or a piece that is not provably its part
    // of the one stream, leaves the entry (from that piece on) to be read as one stream.
    std::optional<PieceIndex> pieces;
    if (job.index && !crypto && e.method == kMethodDeflated && usize > kWholeLimit) {
        if (const auto payload = findExtraField(job.index->extra(e), kPieceIndexId)) {
            pieces = parsePieceIndex(*payload, csize, usize);
            if (pieces &&
                (pieces->pieceSize < kMinParallelPiece || pieces->pieceSize > kMaxParallelPiece)) {
                pieces.reset();
            }
        }
    }

    if (pieces) {
        const PiecesDecoded d = decodePieces(job, *pieces, pos, out.fd.get());
        if (d.status != DecodeStatus::Ok) {
            if (d.status == DecodeStatus::WriteFailed) {
                out.err = job.writeErrno;
            }
            return fail(d.status);
        }
        crc = d.crc;
        if (d.pieces < pieces->lengths.size()) {
            const qint64 skipped = std::accumulate(
                pieces->lengths.begin(), pieces->lengths.begin() + qint64(d.pieces), qint64(0));
            const qint64 decoded = qint64(d.pieces) * pieces->pieceSize;
            if (out.fd.isOpen() && ::lseek(out.fd.get(), off_t(decoded), SEEK_SET) < 0) {
                out.err = errno;
                return fail(DecodeStatus::WriteFailed);
            }
            if (const DecodeStatus st = streamEntry(job, in, pos + skipped, csize - skipped,
                                                    nullptr, out, crc, decoded, d.history);
                st != DecodeStatus::Ok) {
                return fail(st);
            }
        }
    } else if (csize <= kWholeLimit && usize <= kWholeLimit) {
        ThreadBuffers &t = tlsBuffers;
        const char *comp = crypto ? nullptr : in.view(pos, csize);
        if (!comp) {
            char *buf = t.comp.get(csize);
            if (!in.readAt(pos, buf, csize)) {
                return fail(DecodeStatus::Corrupt);
            }
            if (crypto) {
                crypto->decrypt(reinterpret_cast<uchar *>(buf), csize);
            }
            comp = buf;
        }
        if (e.method == kMethodStored) {
            crc = quint32(libdeflate_crc32(0, comp, size_t(csize)));
            if (!out.write(comp, csize)) {
                return fail(DecodeStatus::WriteFailed);
            }
        } else {
            char *plain = t.plain.get(qMax<qint64>(usize, 1));
            size_t actual = 0;
            const auto rc = libdeflate_deflate_decompress(inflater(), comp, size_t(csize), plain,
                                                          size_t(usize), &actual);
            if (rc != LIBDEFLATE_SUCCESS || qint64(actual) != usize) {
                return fail(DecodeStatus::Corrupt);
            }
            crc = quint32(libdeflate_crc32(0, plain, actual));
            if (!out.write(plain, usize)) {
                return fail(DecodeStatus::WriteFailed);
            }
        }
        job.progress = usize;
    } else if (const DecodeStatus st =
                   streamEntry(job, in, pos, csize, crypto.get(), out, crc, 0, QByteArray());
               st != DecodeStatus::Ok) {
        return fail(st);
    }
    if (crc != e.crc) {
        return fail(DecodeStatus::BadCrc);
    }
    if (out.fd.isOpen()) {
        if (needChmod) {
            ::fchmod(out.fd.get(), perm);
        }
        const qint64 secs = e.mtimeSecs();
        struct timespec times[2];
        times[0].tv_sec = time_t(secs);
        times[0].tv_nsec = 0;
        times[1] = times[0];
        ::futimens(out.fd.get(), times);
        if (const int err = out.fd.close(); err != 0) {
            out.err = err;
            ::unlink(outPath.constData());
            job.status = DecodeStatus::WriteFailed;
            job.writeErrno = out.err;
            return;
        }
    }
}

} // namespace zip_engine::detail
