#include "zip_engine/ArchiveWriter.h"

#include "zip_engine/DeflatePieces.h"
#include "zip_engine/ZipRecords.h"

#include <QRandomGenerator>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <memory>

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

// Central records are handed to the file in blocks of about this size.
constexpr qint64 kCentralBlock = 1 << 20;
// Files this close to 4 GiB get ZIP64 sizes in their local header: deflate may grow
// incompressible data a little, and the header is written before the size is known.
constexpr qint64 kZip64LocalFrom = 0xff000000LL;
// The first entry of a copied run when the run is the bytes in front of the entries.
constexpr size_t kInFront = size_t(-1);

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

/// The central record of an added entry as far as the entry itself tells it: its name, time,
/// attributes and extended timestamp.
records::CentralEntry centralRecordOf(const NewEntry &e) {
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
    QByteArray ut; // extended timestamp: the modification time in UTC
    if (e.mtime >= std::numeric_limits<qint32>::min() &&
        e.mtime <= std::numeric_limits<qint32>::max()) {
        put16(ut, kExtendedTimestampId);
        put16(ut, 5);
        ut.append(char(1));
        put32(ut, quint32(qint32(e.mtime)));
    }
    c.extra = ut;
    return c;
}

/// How an added entry is laid out in the new file.
struct EntryLayout {
    bool hasData = false; // a file: its data comes from the data source
    size_t pieceCount = 0;
    bool zip64Local = false; // ZIP64 sizes in the local header
    bool single = true;      // at most one piece: CRC and sizes are known before the data
    bool encrypt = false;
    bool descriptor = false; // CRC and sizes follow the data in a data descriptor
    qint64 fixAt = 0;        // where the local header's CRC and sizes are
    qint64 zip64At = -1;     // where its ZIP64 sizes are
};

/// What the data of an added entry came to.
struct DataTotals {
    quint32 crc = 0;
    qint64 in = 0;  // input bytes
    qint64 out = 0; // bytes in the archive, with the encryption header
};

/// The writing of one new archive, in its order: the kept runs of the old archive, the added
/// entries, the central directory.
class ArchiveBuilder {
public:
    ArchiveBuilder(const ArchivePlan &plan, const WriteHooks &hooks, records::HostFile &out,
                   int &errnoOut)
        : m_plan(plan), m_hooks(hooks), m_out(out), m_errno(errnoOut), m_source(plan.data) {}

    WriteOutcome copyKeptRuns();
    WriteOutcome writeAddedEntries();
    WriteOutcome writeCentralDirectory();

private:
    bool copyRun(qint64 from, qint64 to, size_t first);
    bool reportCopy(qint64 pos, qint64 from, size_t first, size_t &k);
    WriteOutcome copyFailure() { return m_out.error() ? writeFailed() : WriteOutcome::Aborted; }
    WriteOutcome writeFailed();

    WriteOutcome writeAddedEntry(size_t i);
    WriteOutcome layOut(const NewEntry &e, records::CentralEntry &c, EntryLayout &lay);
    bool writeLocalHeader(const records::CentralEntry &c, EntryLayout &lay,
                          std::unique_ptr<ZipCrypto> &crypto);
    WriteOutcome writeData(size_t i, const NewEntry &e, const EntryLayout &lay, ZipCrypto *crypto,
                           records::CentralEntry &c, DataTotals &sums);
    bool finishEntry(records::CentralEntry &c, const EntryLayout &lay, const DataTotals &sums);
    bool writeDescriptor(const EntryLayout &lay, const DataTotals &sums);
    bool fixLocalHeader(const EntryLayout &lay, const DataTotals &sums);
    bool addCentralRecord(const records::CentralEntry &c);

    const ArchivePlan &m_plan;
    const WriteHooks &m_hooks;
    records::HostFile &m_out;
    int &m_errno;
    AddedDataSource *m_source;
    std::vector<quint32> m_order;    // the old entries in the order of the file
    std::vector<qint64> m_newOffset; // where each kept old entry is in the new file
    qint64 m_copied = 0;
    qint64 m_reported = 0;
    std::vector<records::CentralEntry> m_central; // of the added entries
    QByteArray m_block;                           // central records not yet written
};

WriteOutcome ArchiveBuilder::writeFailed() {
    m_errno = m_out.error() ? m_out.error() : EIO;
    return m_out.readFailed() ? WriteOutcome::ReadFailed : WriteOutcome::WriteFailed;
}

/// What stays of the old archive, byte for byte, with events every 256 KiB: the bytes in front
/// of the first entry, then each run of kept entries (each one's bytes end where the next one's
/// begin).
WriteOutcome ArchiveBuilder::copyKeptRuns() {
    if (!m_plan.old) {
        return WriteOutcome::Ok;
    }
    const ArchiveIndex &old = *m_plan.old;
    m_order = byPosition(old);
    m_newOffset.assign(old.entries.size(), 0);
    const qint64 prefix = prefixEnd(old, m_order);
    if (prefix > 0 && !copyRun(0, prefix, kInFront)) {
        return copyFailure();
    }
    for (size_t k = 0; k < m_order.size();) {
        if (!m_plan.keep[m_order[k]]) {
            ++k;
            continue;
        }
        size_t last = k;
        while (last + 1 < m_order.size() && m_plan.keep[m_order[last + 1]]) {
            ++last;
        }
        const qint64 from = old.localPosition(old.entries[m_order[k]]);
        const qint64 to = old.entries[m_order[last]].spanEnd;
        const qint64 base = m_out.written();
        for (size_t j = k; j <= last; ++j) {
            m_newOffset[m_order[j]] = base + (old.localPosition(old.entries[m_order[j]]) - from);
        }
        if (!copyRun(from, to, k)) {
            return copyFailure();
        }
        k = last + 1;
    }
    // The end of the copy, so that the totals reach what was copied.
    if (m_copied > m_reported && m_hooks.copying && !m_hooks.copying(-1, 0, m_copied)) {
        return WriteOutcome::Aborted;
    }
    return WriteOutcome::Ok;
}

/// Copies [from, to) of the old file; `first` .. the kept entries lying there (kInFront: the
/// bytes in front of the entries).
bool ArchiveBuilder::copyRun(qint64 from, qint64 to, size_t first) {
    size_t k = first;
    qint64 pos = from;
    while (pos < to) {
        const qint64 n = std::min(to - pos, kReportStep);
        if (!m_out.copyFrom(m_plan.oldFd, pos, n)) {
            return false;
        }
        pos += n;
        m_copied += n;
        if (m_copied - m_reported >= kReportStep && m_hooks.copying &&
            !reportCopy(pos, from, first, k)) {
            return false;
        }
    }
    return true;
}

/// Tells the copy up to `pos` of a run from `from`: of the entry `k` has come to.
bool ArchiveBuilder::reportCopy(qint64 pos, qint64 from, size_t first, size_t &k) {
    m_reported = m_copied;
    if (first == kInFront) {
        return m_hooks.copying(-1, pos - from, m_copied);
    }
    const ArchiveIndex &old = *m_plan.old;
    while (k + 1 < m_order.size() && old.localPosition(old.entries[m_order[k + 1]]) < pos) {
        ++k;
    }
    return m_hooks.copying(m_order[k], pos - old.localPosition(old.entries[m_order[k]]), m_copied);
}

WriteOutcome ArchiveBuilder::writeAddedEntries() {
    m_central.reserve(m_plan.added.size());
    if (m_source) {
        m_source->start();
    }
    for (size_t i = 0; i < m_plan.added.size(); ++i) {
        if (const WriteOutcome wo = writeAddedEntry(i); wo != WriteOutcome::Ok) {
            return wo;
        }
    }
    return WriteOutcome::Ok;
}

/// Local header, data and what follows the data of added entry i.
WriteOutcome ArchiveBuilder::writeAddedEntry(size_t i) {
    const NewEntry &e = m_plan.added[i];
    if (m_hooks.start && !m_hooks.start(i)) {
        return WriteOutcome::Aborted;
    }
    records::CentralEntry c = centralRecordOf(e);
    c.localOffset = quint64(m_out.written());
    EntryLayout lay;
    if (const WriteOutcome wo = layOut(e, c, lay); wo != WriteOutcome::Ok) {
        return wo;
    }
    std::unique_ptr<ZipCrypto> crypto;
    if (!writeLocalHeader(c, lay, crypto)) {
        return writeFailed();
    }
    DataTotals sums;
    if (const WriteOutcome wo = writeData(i, e, lay, crypto.get(), c, sums);
        wo != WriteOutcome::Ok) {
        return wo;
    }
    if (!finishEntry(c, lay, sums)) {
        return writeFailed();
    }
    if (m_hooks.end && !m_hooks.end(i, c.crc, qint64(c.compressedSize))) {
        return WriteOutcome::Aborted;
    }
    m_central.push_back(std::move(c));
    return WriteOutcome::Ok;
}

/// Method, flags, version and (for data in one piece) CRC and sizes of an added entry.
WriteOutcome ArchiveBuilder::layOut(const NewEntry &e, records::CentralEntry &c, EntryLayout &lay) {
    lay.hasData = !e.dir && m_source; // a file
    lay.pieceCount = lay.hasData ? m_source->pieceCount(e.dataFile) : 0;
    c.method = lay.hasData && !m_source->stored(e.dataFile) ? 8 : 0;
    lay.zip64Local = lay.hasData && m_source->size(e.dataFile) >= kZip64LocalFrom;
    lay.single = lay.pieceCount <= 1;
    lay.encrypt = lay.hasData && !m_plan.password.isEmpty();
    if (lay.single && lay.pieceCount == 1) {
        AddedPiece first;
        if (m_source->piece(e.dataFile, 0, first) != 0) {
            return WriteOutcome::ReadFailed;
        }
        c.crc = first.crc;
        c.compressedSize = quint64(first.data->size());
        c.uncompressedSize = quint64(first.inputLength);
    }
    // An encrypted entry whose CRC is not known before its data goes with a data
    // descriptor; its check byte is then the time's high byte.
    lay.descriptor = lay.encrypt && (!lay.single || lay.zip64Local);
    if (lay.encrypt) {
        c.flags |= kFlagEncrypted;
        c.compressedSize += 12;
    }
    if (lay.descriptor) {
        c.flags |= kFlagDescriptor;
    }
    c.versionNeeded = lay.zip64Local ? 45 : 20;
    c.uncompressedInZip64 = lay.zip64Local;
    c.compressedInZip64 = lay.zip64Local;
    return WriteOutcome::Ok;
}

/// The local header, and the encryption header after it when the entry is encrypted (`crypto`
/// is then made); notes in `lay` where the sizes are, to be fixed after the data.
bool ArchiveBuilder::writeLocalHeader(const records::CentralEntry &c, EntryLayout &lay,
                                      std::unique_ptr<ZipCrypto> &crypto) {
    const QByteArray &ut = c.extra;
    records::LocalFixedFields local;
    local.versionNeeded = c.versionNeeded;
    local.flags = c.flags;
    local.method = c.method;
    local.time = c.time;
    local.date = c.date;
    local.crc = lay.descriptor ? 0 : c.crc;
    local.compressedSize =
        lay.zip64Local ? 0xffffffffu : quint32(lay.descriptor ? 0 : c.compressedSize);
    local.uncompressedSize =
        lay.zip64Local ? 0xffffffffu : quint32(lay.descriptor ? 0 : c.uncompressedSize);
    local.nameLength = quint16(c.name.size());
    local.extraLength = quint16(ut.size() + (lay.zip64Local ? 20 : 0));
    lay.fixAt = m_out.written() + records::kLocalCrcOffset; // crc, sizes
    QByteArray header;
    records::appendLocalFixedFields(header, local);
    header.append(c.name);
    if (lay.zip64Local) {
        put16(header, kZip64ExtraId);
        put16(header, 16);
        lay.zip64At = m_out.written() + header.size();
        put64(header, lay.descriptor ? 0 : c.uncompressedSize);
        put64(header, lay.descriptor ? 0 : c.compressedSize);
    }
    header.append(ut);
    if (lay.encrypt) {
        crypto = std::make_unique<ZipCrypto>(m_plan.password);
        uchar head[12];
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(head), 3);
        head[11] = lay.descriptor ? uchar(c.time >> 8) : uchar(c.crc >> 24);
        crypto->encrypt(head, 12);
        header.append(reinterpret_cast<const char *>(head), 12);
    }
    return m_out.write(header);
}

/// The pieces of added entry i, encrypted with `crypto` when there is one, with progress every
/// 256 KiB; a file deflated in pieces gets the piece index in its central record's extra field.
WriteOutcome ArchiveBuilder::writeData(size_t i, const NewEntry &e, const EntryLayout &lay,
                                       ZipCrypto *crypto, records::CentralEntry &c,
                                       DataTotals &sums) {
    if (!lay.hasData) {
        return WriteOutcome::Ok;
    }
    qint64 nextReport = kReportStep;
    // Where the pieces of a file deflated in pieces start, for the central record.
    const qint64 pieceSize = m_source->pieceSize(e.dataFile);
    const bool indexed = pieceSize > 0 && lay.pieceCount > 1 && !lay.encrypt;
    PieceIndex pieces;
    if (indexed) {
        pieces.pieceSize = pieceSize;
        pieces.lengths.reserve(lay.pieceCount);
    }
    for (size_t k = 0; k < lay.pieceCount; ++k) {
        AddedPiece p;
        if (m_source->piece(e.dataFile, k, p) != 0) {
            return WriteOutcome::ReadFailed;
        }
        if (crypto) {
            crypto->encrypt(reinterpret_cast<uchar *>(p.data->data()), p.data->size());
        }
        if (!m_out.write(*p.data)) {
            return writeFailed();
        }
        sums.crc = k == 0 ? p.crc : quint32(crc32_combine(sums.crc, p.crc, p.inputLength));
        sums.in += p.inputLength;
        sums.out += p.data->size();
        if (indexed) {
            pieces.lengths.push_back(quint32(p.data->size()));
        }
        m_source->release(e.dataFile, k);
        while (nextReport < sums.in) {
            if (m_hooks.progress && !m_hooks.progress(i, nextReport)) {
                return WriteOutcome::Aborted;
            }
            nextReport += kReportStep;
        }
    }
    if (lay.encrypt) {
        sums.out += 12;
    }
    if (indexed) {
        c.extra += pieceIndexField(pieces);
    }
    return WriteOutcome::Ok;
}

/// Gives the entry the CRC and sizes its data came to where they were not known before it:
/// in a data descriptor, or in the local header written before the data.
bool ArchiveBuilder::finishEntry(records::CentralEntry &c, const EntryLayout &lay,
                                 const DataTotals &sums) {
    if (!lay.descriptor && lay.single && !lay.zip64Local) {
        return true;
    }
    c.crc = sums.crc;
    c.compressedSize = quint64(sums.out);
    c.uncompressedSize = quint64(sums.in);
    return lay.descriptor ? writeDescriptor(lay, sums) : fixLocalHeader(lay, sums);
}

bool ArchiveBuilder::writeDescriptor(const EntryLayout &lay, const DataTotals &sums) {
    QByteArray d;
    put32(d, records::kDescriptorSig);
    put32(d, sums.crc);
    if (lay.zip64Local) {
        put64(d, quint64(sums.out));
        put64(d, quint64(sums.in));
    } else {
        put32(d, quint32(sums.out));
        put32(d, quint32(sums.in));
    }
    return m_out.write(d);
}

bool ArchiveBuilder::fixLocalHeader(const EntryLayout &lay, const DataTotals &sums) {
    QByteArray fix;
    put32(fix, sums.crc);
    put32(fix, lay.zip64Local ? 0xffffffffu : quint32(sums.out));
    put32(fix, lay.zip64Local ? 0xffffffffu : quint32(sums.in));
    if (!m_out.writeAt(lay.fixAt, fix.constData(), fix.size())) {
        return false;
    }
    if (!lay.zip64Local) {
        return true;
    }
    QByteArray sizes;
    put64(sizes, quint64(sums.in));
    put64(sizes, quint64(sums.out));
    return m_out.writeAt(lay.zip64At, sizes.constData(), sizes.size());
}

/// The central directory, in the plan's order, and the end records; the file is synced and
/// closed then.
WriteOutcome ArchiveBuilder::writeCentralDirectory() {
    const qint64 cdOffset = m_out.written();
    for (const qint64 n : m_plan.order) {
        if (n >= 0) {
            records::CentralEntry c = m_plan.old->central(m_plan.old->entries[size_t(n)]);
            c.localOffset = quint64(m_newOffset[size_t(n)]);
            c.diskStart = 0;
            if (!addCentralRecord(c)) {
                return writeFailed();
            }
        } else if (!addCentralRecord(m_central[size_t(~n)])) {
            return writeFailed();
        }
    }
    if (!m_out.write(m_block)) {
        return writeFailed();
    }
    records::EndWrite w;
    w.entriesOnDisk = w.totalEntries = quint64(m_plan.order.size());
    w.cdOffset = quint64(cdOffset);
    w.cdSize = quint64(m_out.written() - cdOffset);
    w.zip64EndOffset = m_out.written();
    w.comment = m_plan.comment;
    if (!m_out.write(records::endRecords(w)) || !m_out.close(true)) {
        return writeFailed();
    }
    return WriteOutcome::Ok;
}

bool ArchiveBuilder::addCentralRecord(const records::CentralEntry &c) {
    if (!records::appendCentralRecord(m_block, c)) {
        return false;
    }
    if (m_block.size() >= kCentralBlock) {
        if (!m_out.write(m_block)) {
            return false;
        }
        m_block.clear();
    }
    return true;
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
    records::HostFile out;
    if (!out.createNew(outHost)) {
        errnoOut = out.error();
        return WriteOutcome::WriteFailed;
    }
    records::TempFile partial{outHost}; // removed unless the archive is written whole
    ArchiveBuilder builder(plan, hooks, out, errnoOut);
    WriteOutcome wo = builder.copyKeptRuns();
    if (wo == WriteOutcome::Ok) {
        wo = builder.writeAddedEntries();
    }
    if (wo == WriteOutcome::Ok) {
        wo = builder.writeCentralDirectory();
    }
    if (wo == WriteOutcome::Ok) {
        partial.path.clear();
    }
    return wo;
}

} // namespace zip_engine::detail
