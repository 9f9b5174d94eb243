#include "zip_engine/ArchiveWriter.h"

#include "zip_engine/DeflatePieces.h"
#include "zip_engine/ZipRecords.h"

#include "platform/UniqueFd.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QRandomGenerator>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_engine::detail {

namespace {

constexpr qint64 kReportStep = 256 << 10;

using records::kExtendedTimestampId;
using records::kFlagDescriptor;
using records::kFlagEncrypted;
using records::kFlagUtf8;
using records::kZip64ExtraId;
using records::put16;
using records::put32;
using records::put64;

constexpr qint64 kOutBuffer = 1 << 20;
// Blocks this large are written as they are, not copied into the buffer first.
constexpr qint64 kDirectWrite = 64 << 10;
// Written data is handed to the disk every this many bytes, so that the sync at the end does
// not wait for the whole archive.
constexpr qint64 kWriteBehind = 8 << 20;
// Files this close to 4 GiB get ZIP64 sizes in their local header: deflate may grow
// incompressible data a little, and the header is written before the size is known.
constexpr qint64 kZip64LocalFrom = 0xff000000LL;

/// A new file written through one buffer; bytes still in the buffer can be patched in place.
class OutFile {
public:
    bool create(const QString &host) {
        m_fd.reset(::open(platform::encodeHostPath(host).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!m_fd.isOpen()) {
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
        if ((m_buf.size() + n > kOutBuffer || n >= kDirectWrite) && !flush()) {
            return false;
        }
        if (n >= kDirectWrite) {
            if (!writeAll(p, n)) {
                return false;
            }
            advance(n);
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
        if (::pwrite(m_fd.get(), b.constData(), size_t(b.size()), off_t(at)) != b.size()) {
            m_err = errno ? errno : EIO;
            return false;
        }
        return true;
    }

    /// Appends `len` bytes of `in` from offset `from` (in the kernel where it can).
    bool copyRange(int in, qint64 from, qint64 len) {
        if (!flush()) {
            return false;
        }
        loff_t off = from;
        const qint64 end = from + len;
        while (off < end && !m_noCopyRange) {
            const ssize_t n =
                ::copy_file_range(in, &off, m_fd.get(), nullptr, size_t(end - off), 0);
            if (n > 0) {
                advance(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                m_noCopyRange = true; // the rest by reads and writes
                break;
            }
            m_err = n < 0 ? errno : EIO;
            m_readFailed = n == 0;
            return false;
        }
        if (m_copyBuf.isEmpty()) {
            m_copyBuf.resize(1 << 20);
        }
        while (off < end) {
            const ssize_t n = ::pread(in, m_copyBuf.data(),
                                      size_t(std::min<qint64>(m_copyBuf.size(), end - off)), off);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                m_err = n < 0 ? errno : EIO;
                m_readFailed = true;
                return false;
            }
            if (!writeAll(m_copyBuf.constData(), n)) {
                return false;
            }
            advance(n);
            off += n;
        }
        return true;
    }
    bool readFailed() const { return m_readFailed; }

    bool flush() {
        if (m_err) {
            return false;
        }
        if (!m_buf.isEmpty()) {
            if (!writeAll(m_buf.constData(), m_buf.size())) {
                return false;
            }
            advance(m_buf.size());
            m_buf.resize(0);
        }
        return true;
    }

    bool finish() {
        if (!flush()) {
            return false;
        }
        if (::fsync(m_fd.get()) != 0 && errno != EINVAL) {
            m_err = errno;
            return false;
        }
        if (const int err = m_fd.close(); err != 0) {
            m_err = err;
            return false;
        }
        return true;
    }

private:
    /// `n` more bytes are in the file; every kWriteBehind bytes their writing to the disk is
    /// started (without waiting for it). Only a hint: a write that fails there fails the sync.
    void advance(qint64 n) {
        m_flushed += n;
        if (m_flushed - m_behind >= kWriteBehind && m_writeBehind) {
            if (::sync_file_range(m_fd.get(), m_behind, m_flushed - m_behind,
                                  SYNC_FILE_RANGE_WRITE) != 0 &&
                errno != EINTR) {
                m_writeBehind = false; // not offered here (ESPIPE, ENOSYS, EINVAL ...)
            }
            m_behind = m_flushed;
        }
    }

    bool writeAll(const char *p, qint64 n) {
        if (const int rc = records::writeFully(m_fd.get(), p, n); rc != 0) {
            m_err = rc;
            return false;
        }
        return true;
    }

    platform::UniqueFd m_fd;
    int m_err = 0;
    bool m_readFailed = false;
    bool m_noCopyRange = false;
    bool m_writeBehind = true;
    qint64 m_flushed = 0;
    qint64 m_behind = 0; // bytes handed to the disk
    QByteArray m_buf;
    QByteArray m_copyBuf;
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

/// The old entries in the order of the file.
std::vector<quint32> byPosition(const ArchiveIndex &old) {
    std::vector<quint32> order(old.entries.size());
    for (quint32 i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        return old.entries[a].localOffset < old.entries[b].localOffset;
    });
    return order;
}

/// Where the bytes in front of the first entry end.
qint64 prefixEnd(const ArchiveIndex &old, const std::vector<quint32> &order) {
    return order.empty() ? old.cdStart : old.localPosition(old.entries[order.front()]);
}

} // namespace

qint64 copiedBytes(const ArchivePlan &plan) {
    if (!plan.old) {
        return 0;
    }
    qint64 total = prefixEnd(*plan.old, byPosition(*plan.old));
    for (size_t i = 0; i < plan.old->entries.size(); ++i) {
        if (plan.keep[i]) {
            const Entry &e = plan.old->entries[i];
            total += e.spanEnd - plan.old->localPosition(e);
        }
    }
    return total;
}

WriteOutcome writeArchive(const QString &outHost, const ArchivePlan &plan, const WriteHooks &hooks,
                          int &errnoOut) {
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
                ::unlink(platform::encodeHostPath(path).constData());
            }
        }
    } remover{outHost, complete};
    AddedDataSource *source = plan.data;
    auto writeFailed = [&] {
        errnoOut = out.error() ? out.error() : EIO;
        return out.readFailed() ? WriteOutcome::ReadFailed : WriteOutcome::WriteFailed;
    };
    auto aborted = [] { return WriteOutcome::Aborted; };

    // 1. What stays of the old archive, byte for byte, with events every 256 KiB.
    std::vector<qint64> newOffset;
    if (plan.old) {
        const ArchiveIndex &old = *plan.old;
        const std::vector<quint32> order = byPosition(old);
        newOffset.assign(old.entries.size(), 0);
        qint64 copied = 0;
        qint64 reported = 0;
        // Copies [from, to) of the old file; `first` .. the kept entries lying there.
        auto copyRun = [&](qint64 from, qint64 to, size_t first) {
            size_t k = first;
            qint64 pos = from;
            while (pos < to) {
                const qint64 n = std::min(to - pos, kReportStep);
                if (!out.copyRange(plan.oldFd, pos, n)) {
                    return false;
                }
                pos += n;
                copied += n;
                if (copied - reported >= kReportStep && hooks.copying) {
                    reported = copied;
                    qint64 entry = -1;
                    qint64 done = pos - from;
                    if (k < order.size() || first == size_t(-1)) {
                        while (first != size_t(-1) && k + 1 < order.size() &&
                               old.localPosition(old.entries[order[k + 1]]) < pos) {
                            ++k;
                        }
                        if (first != size_t(-1)) {
                            entry = order[k];
                            done = pos - old.localPosition(old.entries[order[k]]);
                        }
                    }
                    if (!hooks.copying(entry, done, copied)) {
                        return false;
                    }
                }
            }
            return true;
        };
        const qint64 prefix = prefixEnd(old, order);
        if (prefix > 0 && !copyRun(0, prefix, size_t(-1))) {
            return out.error() || out.readFailed() ? writeFailed() : aborted();
        }
        for (size_t k = 0; k < order.size();) {
            if (!plan.keep[order[k]]) {
                ++k;
                continue;
            }
            // A run of kept entries: each one's bytes end where the next one's begin.
            size_t last = k;
            while (last + 1 < order.size() && plan.keep[order[last + 1]]) {
                ++last;
            }
            const qint64 from = old.localPosition(old.entries[order[k]]);
            const qint64 to = old.entries[order[last]].spanEnd;
            const qint64 base = out.pos();
            for (size_t j = k; j <= last; ++j) {
                newOffset[order[j]] = base + (old.localPosition(old.entries[order[j]]) - from);
            }
            if (!copyRun(from, to, k)) {
                return out.error() || out.readFailed() ? writeFailed() : aborted();
            }
            k = last + 1;
        }
        // The end of the copy, so that the totals reach what was copied.
        if (copied > reported && hooks.copying && !hooks.copying(-1, 0, copied)) {
            return aborted();
        }
    }

    // 2. The added entries.
    std::vector<records::CentralEntry> central;
    central.reserve(plan.added.size());
    if (source) {
        source->start();
    }
    QByteArray header;
    for (size_t i = 0; i < plan.added.size(); ++i) {
        const NewEntry &e = plan.added[i];
        if (hooks.start && !hooks.start(i)) {
            return aborted();
        }
        records::CentralEntry c;
        if (!e.rawName.isEmpty()) {
            c.name = e.rawName;
            c.flags = e.nameFlags & kFlagUtf8;
        } else {
            const records::WrittenName written = records::writtenName(e.name);
            c.name = written.bytes;
            c.flags = written.flags;
        }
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
            put16(ut, kExtendedTimestampId);
            put16(ut, 5);
            ut.append(char(1));
            put32(ut, quint32(qint32(e.mtime)));
        }
        c.extra = ut;

        const bool hasData = !e.dir && source; // a file
        const size_t pieceCount = hasData ? source->pieceCount(e.dataFile) : 0;
        c.method = hasData && !source->stored(e.dataFile) ? 8 : 0;
        const bool zip64Local = hasData && source->size(e.dataFile) >= kZip64LocalFrom;
        const bool single = pieceCount <= 1;
        const bool encrypt = hasData && !plan.password.isEmpty();
        if (single && pieceCount == 1) {
            AddedPiece first;
            if (source->piece(e.dataFile, 0, first) != 0) {
                return WriteOutcome::ReadFailed;
            }
            c.crc = first.crc;
            c.compressedSize = quint64(first.data->size());
            c.uncompressedSize = quint64(first.inputLength);
        }
        // An encrypted entry whose CRC is not known before its data goes with a data
        // descriptor; its check byte is then the time's high byte.
        const bool descriptor = encrypt && (!single || zip64Local);
        if (encrypt) {
            c.flags |= kFlagEncrypted;
            c.compressedSize += 12;
        }
        if (descriptor) {
            c.flags |= kFlagDescriptor;
        }
        c.versionNeeded = zip64Local ? 45 : 20;
        c.uncompressedInZip64 = zip64Local;
        c.compressedInZip64 = zip64Local;

        // Local header.
        records::LocalFixedFields local;
        local.versionNeeded = c.versionNeeded;
        local.flags = c.flags;
        local.method = c.method;
        local.time = c.time;
        local.date = c.date;
        local.crc = descriptor ? 0 : c.crc;
        local.compressedSize =
            zip64Local ? 0xffffffffu : quint32(descriptor ? 0 : c.compressedSize);
        local.uncompressedSize =
            zip64Local ? 0xffffffffu : quint32(descriptor ? 0 : c.uncompressedSize);
        local.nameLength = quint16(c.name.size());
        local.extraLength = quint16(ut.size() + (zip64Local ? 20 : 0));
        const qint64 fixAt = out.pos() + records::kLocalCrcOffset; // crc, sizes
        header.clear();
        records::appendLocalFixedFields(header, local);
        header.append(c.name);
        qint64 zip64At = -1;
        if (zip64Local) {
            put16(header, kZip64ExtraId);
            put16(header, 16);
            zip64At = out.pos() + header.size();
            put64(header, descriptor ? 0 : c.uncompressedSize);
            put64(header, descriptor ? 0 : c.compressedSize);
        }
        header.append(ut);
        std::unique_ptr<ZipCrypto> crypto;
        if (encrypt) {
            crypto = std::make_unique<ZipCrypto>(plan.password);
            uchar head[12];
            QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(head), 3);
            head[11] = descriptor ? uchar(c.time >> 8) : uchar(c.crc >> 24);
            crypto->encrypt(head, 12);
            header.append(reinterpret_cast<const char *>(head), 12);
        }
        if (!out.write(header)) {
            return writeFailed();
        }

        // Data.
        quint32 crc = 0;
        qint64 inTotal = 0;
        qint64 outTotal = 0;
        qint64 nextReport = kReportStep;
        // Where the pieces of a file deflated in pieces start, for the central record.
        const qint64 pieceSize = hasData ? source->pieceSize(e.dataFile) : 0;
        const bool indexed = pieceSize > 0 && pieceCount > 1 && !encrypt;
        PieceIndex pieces;
        if (indexed) {
            pieces.pieceSize = pieceSize;
            pieces.lengths.reserve(pieceCount);
        }
        if (hasData) {
            for (size_t k = 0; k < pieceCount; ++k) {
                AddedPiece p;
                if (source->piece(e.dataFile, k, p) != 0) {
                    return WriteOutcome::ReadFailed;
                }
                if (crypto) {
                    crypto->encrypt(reinterpret_cast<uchar *>(p.data->data()), p.data->size());
                }
                if (!out.write(*p.data)) {
                    return writeFailed();
                }
                crc = k == 0 ? p.crc : quint32(crc32_combine(crc, p.crc, p.inputLength));
                inTotal += p.inputLength;
                outTotal += p.data->size();
                if (indexed) {
                    pieces.lengths.push_back(quint32(p.data->size()));
                }
                source->release(e.dataFile, k);
                while (nextReport < inTotal) {
                    if (hooks.progress && !hooks.progress(i, nextReport)) {
                        return aborted();
                    }
                    nextReport += kReportStep;
                }
            }
            if (encrypt) {
                outTotal += 12;
            }
            if (indexed) {
                c.extra += pieceIndexField(pieces);
            }
        }
        if (descriptor) {
            c.crc = crc;
            c.compressedSize = quint64(outTotal);
            c.uncompressedSize = quint64(inTotal);
            QByteArray d;
            put32(d, records::kDescriptorSig);
            put32(d, crc);
            if (zip64Local) {
                put64(d, quint64(outTotal));
                put64(d, quint64(inTotal));
            } else {
                put32(d, quint32(outTotal));
                put32(d, quint32(inTotal));
            }
            if (!out.write(d)) {
                return writeFailed();
            }
        } else if (!single || zip64Local) {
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
        if (hooks.end && !hooks.end(i, c.crc, qint64(c.compressedSize))) {
            return aborted();
        }
        central.push_back(std::move(c));
    }

    // 3. Central directory, in the plan's order, and end records.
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
    for (const qint64 n : plan.order) {
        if (n >= 0) {
            records::CentralEntry c = plan.old->central(plan.old->entries[size_t(n)]);
            c.localOffset = quint64(newOffset[size_t(n)]);
            c.diskStart = 0;
            if (!emitRecord(c)) {
                return writeFailed();
            }
        } else if (!emitRecord(central[size_t(~n)])) {
            return writeFailed();
        }
    }
    if (!out.write(block)) {
        return writeFailed();
    }
    records::EndWrite w;
    w.entriesOnDisk = w.totalEntries = quint64(plan.order.size());
    w.cdOffset = quint64(cdOffset);
    w.cdSize = quint64(out.pos() - cdOffset);
    w.zip64EndOffset = out.pos();
    w.comment = plan.comment;
    if (!out.write(records::endRecords(w)) || !out.finish()) {
        return writeFailed();
    }
    complete = true;
    return WriteOutcome::Ok;
}

} // namespace zip_engine::detail
