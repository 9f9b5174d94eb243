#include "zip_engine/PackPipeline.h"

#include <QFile>
#include <QThread>

#include <libdeflate.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_engine::detail {

namespace {

// Files up to this size are compressed in one piece with libdeflate (fastest, best ratio);
// larger ones in chunks with zlib, each primed with the 32 KiB before it, so the chunks form
// one deflate stream.
constexpr qint64 kWholeFile = 4 << 20;
constexpr qint64 kChunk = 1 << 20;
constexpr qint64 kDictionary = 32 << 10;
constexpr qint64 kBudgetBytes = 96 << 20;
constexpr int kBudgetChunks = 1024;
constexpr qint64 kReportStep = 256 << 10;

int engineThreads() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("BRANNOWAY_ENGINE_THREADS", &ok);
    return ok && n > 0 ? n : qMax(1, QThread::idealThreadCount());
}

struct TlsCompressors {
    libdeflate_compressor *whole[10] = {};
    z_stream *streams[10] = {};
    ~TlsCompressors() {
        for (auto *c : whole) {
            if (c) {
                libdeflate_free_compressor(c);
            }
        }
        for (auto *s : streams) {
            if (s) {
                deflateEnd(s);
                delete s;
            }
        }
    }
};
thread_local TlsCompressors tls;

bool readFully(int fd, char *buf, qint64 len, qint64 pos, qint64 &got, int &err) {
    got = 0;
    while (got < len) {
        const ssize_t n = ::pread(fd, buf + got, size_t(len - got), off_t(pos + got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            return false;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return true;
}

} // namespace

struct PackSourceState {
    PackPipeline *pipe = nullptr;
    int file = 0;
    size_t chunk = 0;
    qint64 chunkPos = 0;
    qint64 nextReport = kReportStep;
    bool finished = false;
    zip_error_t error;
};

PackPipeline::PackPipeline(int level, PackHooks hooks) : m_level(level), m_hooks(std::move(hooks)) {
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
    if (size > 0) {
        if (size <= kWholeFile) {
            auto c = std::make_unique<PackChunk>();
            c->length = size;
            c->last = true;
            f->chunks.push_back(std::move(c));
        } else {
            for (qint64 off = 0; off < size; off += kChunk) {
                auto c = std::make_unique<PackChunk>();
                c->offset = off;
                c->length = std::min(kChunk, size - off);
                c->last = off + c->length >= size;
                f->chunks.push_back(std::move(c));
            }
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
        const int fd = ::open(QFile::encodeName(f->host).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            c->err = errno;
        } else {
            const bool whole = f->chunks.size() == 1 && c->offset == 0;
            const qint64 dict = whole || f->stored ? 0 : std::min(kDictionary, c->offset);
            // One input buffer per worker, reused: fresh multi-megabyte buffers come from
            // mmap, and unmapping them stalls every thread of the process.
            thread_local QByteArray in;
            in.resize(c->length + dict);
            qint64 got = 0;
            if (readFully(fd, in.data(), in.size(), c->offset - dict, got, c->err) && !whole &&
                got < in.size()) {
                c->err = EIO; // the file became shorter while we read it
            }
            ::close(fd);
            if (!c->err) {
                c->inLen = got - dict;
                const char *data = in.constData() + dict;
                c->crc = quint32(libdeflate_crc32(0, data, size_t(c->inLen)));
                if (f->stored) {
                    c->out = QByteArray(in.constData() + dict, c->inLen);
                } else if (whole) {
                    auto *&comp = tls.whole[m_level];
                    if (!comp) {
                        comp = libdeflate_alloc_compressor(m_level);
                    }
                    c->out.resize(
                        qsizetype(libdeflate_deflate_compress_bound(comp, size_t(c->inLen))));
                    const size_t n = libdeflate_deflate_compress(
                        comp, data, size_t(c->inLen), c->out.data(), size_t(c->out.size()));
                    c->out.resize(qsizetype(n));
                    if (n == 0 && c->inLen > 0) {
                        c->err = ENOMEM;
                    }
                } else {
                    auto *&zs = tls.streams[m_level];
                    if (!zs) {
                        zs = new z_stream{};
                        if (deflateInit2(zs, m_level, Z_DEFLATED, -MAX_WBITS, 8,
                                         Z_DEFAULT_STRATEGY) != Z_OK) {
                            delete zs;
                            zs = nullptr;
                        }
                    } else {
                        deflateReset(zs);
                    }
                    if (!zs) {
                        c->err = ENOMEM;
                    } else {
                        if (dict) {
                            deflateSetDictionary(
                                zs, reinterpret_cast<const Bytef *>(in.constData()), uInt(dict));
                        }
                        c->out.resize(qsizetype(deflateBound(zs, uLong(c->inLen)) + 16));
                        zs->next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
                        zs->avail_in = uInt(c->inLen);
                        zs->next_out = reinterpret_cast<Bytef *>(c->out.data());
                        zs->avail_out = uInt(c->out.size());
                        const int rc = deflate(zs, c->last ? Z_FINISH : Z_SYNC_FLUSH);
                        if ((c->last && rc != Z_STREAM_END) || (!c->last && rc != Z_OK) ||
                            zs->avail_in != 0) {
                            c->err = ENOMEM;
                        }
                        c->out.resize(c->out.size() - qsizetype(zs->avail_out));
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

void PackPipeline::release(PackChunk *c) {
    {
        std::lock_guard lock(m_mutex);
        m_inFlightBytes -= c->length;
        --m_inFlightChunks;
        c->out = QByteArray();
    }
    pump();
}

namespace {

zip_int64_t packSource(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto *s = static_cast<PackSourceState *>(userdata);
    PackPipeline *p = s->pipe;
    PackFile &f = p->file(s->file);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        s->chunk = 0;
        s->chunkPos = 0;
        s->finished = false;
        s->nextReport = kReportStep;
        f.crc = 0;
        f.inTotal = 0;
        f.outTotal = 0;
        p->pump();
        if (!p->m_hooks.start(s->file)) {
            p->m_aborted = true;
            zip_error_set(&s->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        auto *out = static_cast<char *>(data);
        while (true) {
            if (s->chunk >= f.chunks.size()) {
                if (!s->finished) {
                    s->finished = true;
                    if (!p->m_hooks.end(s->file)) {
                        p->m_aborted = true;
                        zip_error_set(&s->error, ZIP_ER_CANCELLED, 0);
                        return -1;
                    }
                }
                return 0;
            }
            PackChunk *c = f.chunks[s->chunk].get();
            p->waitChunk(c);
            if (c->err) {
                p->m_readErrno = c->err;
                p->m_failedFile = f.host;
                zip_error_set(&s->error, ZIP_ER_READ, c->err);
                return -1;
            }
            const qint64 avail = c->out.size() - s->chunkPos;
            if (avail <= 0) {
                f.crc = s->chunk == 0 ? c->crc : quint32(crc32_combine(f.crc, c->crc, c->inLen));
                f.inTotal += c->inLen;
                f.outTotal += c->out.size();
                p->release(c);
                ++s->chunk;
                s->chunkPos = 0;
                continue;
            }
            const qint64 n = std::min<qint64>(qint64(len), avail);
            std::memcpy(out, c->out.constData() + s->chunkPos, size_t(n));
            s->chunkPos += n;
            const qint64 processed =
                f.inTotal + c->inLen * s->chunkPos / qMax<qint64>(1, c->out.size());
            if (processed >= s->nextReport) {
                s->nextReport = (processed / kReportStep + 1) * kReportStep;
                if (!p->m_hooks.progress(s->file, processed)) {
                    p->m_aborted = true;
                    zip_error_set(&s->error, ZIP_ER_CANCELLED, 0);
                    return -1;
                }
            }
            return n;
        }
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
        if (!st) {
            return -1;
        }
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME;
        st->size = s->finished ? zip_uint64_t(f.inTotal) : zip_uint64_t(f.size);
        st->comp_method = f.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        st->mtime = time_t(f.mtime);
        if (s->finished) {
            st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
            st->crc = f.crc;
            st->comp_size = zip_uint64_t(f.outTotal);
        }
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&s->error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

zip_source_t *PackPipeline::source(zip_t *za, int file) {
    auto *s = new PackSourceState;
    s->pipe = this;
    s->file = file;
    zip_error_init(&s->error);
    zip_source_t *src = zip_source_function(za, packSource, s);
    if (!src) {
        zip_error_fini(&s->error);
        delete s;
    }
    return src;
}

} // namespace zip_engine::detail

// ---- The archive writer ----------------------------------------------------------------------

namespace zip_engine::detail {

namespace {

using records::put16;
using records::put32;
using records::put64;

constexpr qint64 kOutBuffer = 1 << 20;
// Files this close to 4 GiB get ZIP64 sizes in their local header: deflate may grow
// incompressible data a little, and the header is written before the size is known.
constexpr qint64 kZip64LocalFrom = 0xff000000LL;

/// A new file written through one buffer; bytes still in the buffer can be patched in place.
class OutFile {
public:
    ~OutFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    bool create(const QString &host) {
        m_fd = ::open(QFile::encodeName(host).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      0644);
        if (m_fd < 0) {
            m_err = errno;
            return false;
        }
        m_buf.reserve(kOutBuffer);
        return true;
    }
    qint64 pos() const { return m_flushed + m_buf.size(); }
    int error() const { return m_err; }

    bool write(const char *p, qint64 n) {
        if (m_err) {
            return false;
        }
        if (m_buf.size() + n > kOutBuffer && !flush()) {
            return false;
        }
        if (n >= kOutBuffer) {
            if (!writeAll(p, n)) {
                return false;
            }
            m_flushed += n;
            return true;
        }
        m_buf.append(p, n);
        return true;
    }
    bool write(const QByteArray &b) { return write(b.constData(), b.size()); }

    bool patch(qint64 at, const QByteArray &b) {
        if (m_err) {
            return false;
        }
        if (at >= m_flushed) {
            std::memcpy(m_buf.data() + (at - m_flushed), b.constData(), size_t(b.size()));
            return true;
        }
        if (!flush()) {
            return false;
        }
        if (::pwrite(m_fd, b.constData(), size_t(b.size()), off_t(at)) != b.size()) {
            m_err = errno ? errno : EIO;
            return false;
        }
        return true;
    }

    /// Appends `len` bytes of `fd` from offset 0 (in the kernel where it can).
    bool copyFrom(int in, qint64 len) {
        if (!flush()) {
            return false;
        }
        loff_t off = 0;
        while (off < len) {
            const ssize_t n = ::copy_file_range(in, &off, m_fd, nullptr, size_t(len - off), 0);
            if (n > 0) {
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                break; // the rest by reads and writes
            }
            m_err = n < 0 ? errno : EIO;
            return false;
        }
        QByteArray buf(1 << 20, Qt::Uninitialized);
        while (off < len) {
            const ssize_t n =
                ::pread(in, buf.data(), size_t(std::min<qint64>(buf.size(), len - off)), off);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                m_err = n < 0 ? errno : EIO;
                return false;
            }
            if (!writeAll(buf.constData(), n)) {
                return false;
            }
            off += n;
        }
        m_flushed += len;
        return true;
    }

    bool flush() {
        if (m_err) {
            return false;
        }
        if (!m_buf.isEmpty()) {
            if (!writeAll(m_buf.constData(), m_buf.size())) {
                return false;
            }
            m_flushed += m_buf.size();
            m_buf.resize(0);
        }
        return true;
    }

    bool finish() {
        if (!flush()) {
            return false;
        }
        if (::fsync(m_fd) != 0 && errno != EINVAL) {
            m_err = errno;
            return false;
        }
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            m_err = errno;
            return false;
        }
        return true;
    }

private:
    bool writeAll(const char *p, qint64 n) {
        while (n > 0) {
            const ssize_t w = ::write(m_fd, p, size_t(std::min<qint64>(n, 1 << 30)));
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                m_err = errno;
                return false;
            }
            p += w;
            n -= w;
        }
        return true;
    }

    int m_fd = -1;
    int m_err = 0;
    qint64 m_flushed = 0;
    QByteArray m_buf;
};

/// DOS date (high half) and time of a time in seconds since the epoch, local time.
quint32 dosTimeOf(qint64 secs) {
    const time_t t = time_t(secs);
    struct tm tm;
    if (!::localtime_r(&t, &tm) || tm.tm_year < 80) {
        return quint32(1 | (1 << 5)) << 16; // 1980-01-01 00:00
    }
    const quint32 date = quint32(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    const quint32 time = quint32((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return (date << 16) | time;
}

bool isAscii(const QByteArray &b) {
    for (char c : b) {
        if (uchar(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

WriteOutcome writeArchive(const QString &outHost, const QString &keepFrom, qint64 keepLength,
                          const std::vector<const records::CentralEntry *> &kept,
                          const QByteArray &comment, const std::vector<NewEntry> &entries,
                          PackPipeline &pipe, const WriteHooks &hooks, int &errnoOut) {
    errnoOut = 0;
    OutFile out;
    if (!out.create(outHost)) {
        errnoOut = out.error();
        return WriteOutcome::WriteFailed;
    }
    bool complete = false;
    struct Remover {
        const QString &path;
        const bool &complete;
        ~Remover() {
            if (!complete) {
                ::unlink(QFile::encodeName(path).constData());
            }
        }
    } remover{outHost, complete};
    auto writeFailed = [&] {
        errnoOut = out.error() ? out.error() : EIO;
        return WriteOutcome::WriteFailed;
    };

    if (!keepFrom.isEmpty() && keepLength > 0) {
        const int in = ::open(QFile::encodeName(keepFrom).constData(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            errnoOut = errno;
            return WriteOutcome::ReadFailed;
        }
        const bool ok = out.copyFrom(in, keepLength);
        ::close(in);
        if (!ok) {
            return writeFailed();
        }
    }

    std::vector<records::CentralEntry> central;
    central.reserve(entries.size());
    pipe.pump();
    QByteArray header;
    for (size_t i = 0; i < entries.size(); ++i) {
        const NewEntry &e = entries[i];
        if (!hooks.start(i)) {
            pipe.m_aborted = true;
            return WriteOutcome::Aborted;
        }
        records::CentralEntry c;
        c.name = e.name.toUtf8();
        c.flags = isAscii(c.name) ? 0 : 0x0800;
        const quint32 dos = dosTimeOf(e.mtime);
        c.date = quint16(dos >> 16);
        c.time = quint16(dos & 0xffff);
        c.versionMadeBy = quint16((3 << 8) | 30); // Unix: the mode is in the high half
        quint32 dosAttr = 0;
        if (e.dir) {
            dosAttr = 0x10;
        } else {
            dosAttr = 0x20 | ((e.mode & 0200) ? 0 : 0x01);
        }
        c.externalAttributes = (quint32(e.dir ? 040755 : (e.mode & 0177777)) << 16) | dosAttr;
        c.localOffset = quint64(out.pos());
        QByteArray ut; // extended timestamp: the modification time in UTC
        if (e.mtime >= std::numeric_limits<qint32>::min() &&
            e.mtime <= std::numeric_limits<qint32>::max()) {
            put16(ut, 0x5455);
            put16(ut, 5);
            ut.append(char(1));
            put32(ut, quint32(qint32(e.mtime)));
        }
        c.extra = ut;

        PackFile *f = e.dir ? nullptr : &pipe.file(e.pipeFile);
        c.method = f && !f->stored ? 8 : 0;
        const bool zip64Local = f && f->size >= kZip64LocalFrom;
        const bool single = !f || f->chunks.size() <= 1;
        PackChunk *first = f && !f->chunks.empty() ? f->chunks[0].get() : nullptr;
        if (single && first) {
            pipe.waitChunk(first);
            if (first->err) {
                pipe.m_readErrno = first->err;
                pipe.m_failedFile = f->host;
                return WriteOutcome::ReadFailed;
            }
            c.crc = first->crc;
            c.compressedSize = quint64(first->out.size());
            c.uncompressedSize = quint64(first->inLen);
        }
        c.versionNeeded = zip64Local ? 45 : (e.dir ? 20 : 20);
        c.uncompressedInZip64 = zip64Local;
        c.compressedInZip64 = zip64Local;

        // Local header.
        header.clear();
        put32(header, records::kLocalSig);
        put16(header, c.versionNeeded);
        put16(header, c.flags);
        put16(header, c.method);
        put16(header, c.time);
        put16(header, c.date);
        const qint64 fixAt = out.pos() + 14; // crc, sizes
        put32(header, c.crc);
        put32(header, zip64Local ? 0xffffffffu : quint32(c.compressedSize));
        put32(header, zip64Local ? 0xffffffffu : quint32(c.uncompressedSize));
        put16(header, quint16(c.name.size()));
        put16(header, quint16(ut.size() + (zip64Local ? 20 : 0)));
        header.append(c.name);
        qint64 zip64At = -1;
        if (zip64Local) {
            put16(header, 0x0001);
            put16(header, 16);
            zip64At = out.pos() + header.size();
            put64(header, c.uncompressedSize);
            put64(header, c.compressedSize);
        }
        header.append(ut);
        if (!out.write(header)) {
            return writeFailed();
        }

        // Data.
        quint32 crc = 0;
        qint64 inTotal = 0;
        qint64 outTotal = 0;
        qint64 nextReport = kReportStep;
        if (f) {
            for (size_t k = 0; k < f->chunks.size(); ++k) {
                PackChunk *ch = f->chunks[k].get();
                pipe.waitChunk(ch);
                if (ch->err) {
                    pipe.m_readErrno = ch->err;
                    pipe.m_failedFile = f->host;
                    return WriteOutcome::ReadFailed;
                }
                if (!out.write(ch->out)) {
                    return writeFailed();
                }
                crc = k == 0 ? ch->crc : quint32(crc32_combine(crc, ch->crc, ch->inLen));
                inTotal += ch->inLen;
                outTotal += ch->out.size();
                pipe.release(ch);
                while (nextReport < inTotal) {
                    if (!hooks.progress(i, nextReport)) {
                        pipe.m_aborted = true;
                        return WriteOutcome::Aborted;
                    }
                    nextReport += kReportStep;
                }
            }
            f->crc = crc;
            f->inTotal = inTotal;
            f->outTotal = outTotal;
        }
        if (!single || zip64Local) {
            c.crc = crc;
            c.compressedSize = quint64(outTotal);
            c.uncompressedSize = quint64(inTotal);
            QByteArray fix;
            put32(fix, crc);
            put32(fix, zip64Local ? 0xffffffffu : quint32(outTotal));
            put32(fix, zip64Local ? 0xffffffffu : quint32(inTotal));
            if (!out.patch(fixAt, fix)) {
                return writeFailed();
            }
            if (zip64Local) {
                QByteArray sizes;
                put64(sizes, quint64(inTotal));
                put64(sizes, quint64(outTotal));
                if (!out.patch(zip64At, sizes)) {
                    return writeFailed();
                }
            }
        }
        if (!hooks.end(i, c.crc, qint64(c.compressedSize))) {
            pipe.m_aborted = true;
            return WriteOutcome::Aborted;
        }
        // The directory's time stamp holds the modification time only.
        central.push_back(std::move(c));
    }

    // Central directory and end records.
    const qint64 cdOffset = out.pos();
    QByteArray block;
    auto emitRecord = [&](const records::CentralEntry &c) {
        if (!records::appendCentralRecord(block, c)) {
            return false;
        }
        if (block.size() >= kOutBuffer) {
            if (!out.write(block)) {
                return false;
            }
            block.clear();
        }
        return true;
    };
    for (const records::CentralEntry *c : kept) {
        if (!emitRecord(*c)) {
            return writeFailed();
        }
    }
    for (const records::CentralEntry &c : central) {
        if (!emitRecord(c)) {
            return writeFailed();
        }
    }
    if (!out.write(block)) {
        return writeFailed();
    }
    records::EndWrite w;
    w.entriesOnDisk = w.totalEntries = quint64(kept.size() + central.size());
    w.cdOffset = quint64(cdOffset);
    w.cdSize = quint64(out.pos() - cdOffset);
    w.zip64EndOffset = out.pos();
    w.comment = comment;
    if (!out.write(records::endRecords(w)) || !out.finish()) {
        return writeFailed();
    }
    complete = true;
    return WriteOutcome::Ok;
}

} // namespace zip_engine::detail
