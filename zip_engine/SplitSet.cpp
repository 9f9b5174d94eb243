#include "SplitSet.h"

#include "ZipRecords.h"
#include "platform/WinPath.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace zip_engine {

using namespace records;

namespace {

constexpr qint64 kCopyChunk = 256 << 10; // progress is reported after each piece
/// Times a missing volume is asked for before the method ends with 100.
constexpr int kMaxAsks = 3;
/// More volumes than this is taken as a damaged end record, not a real set.
constexpr quint32 kMaxVolumes = 1u << 20;

/// A normal archive read for conversion: its central directory, and where its records really are
/// (`shift` corrects offsets of archives that had data put in front of them).
struct NormalArchive {
    HostFile file;
    EndInfo end;
    std::vector<CentralEntry> entries;
    qint64 shift = 0;
    qint64 cdStart = 0; ///< actual position of the central directory in the file
};

int loadNormalArchive(const QString &path, NormalArchive &a) {
    if (!a.file.openRead(path)) {
        return openErrorResult(a.file.error());
    }
    const auto end = findEnd(a.file);
    if (!end || end->totalDisks != 1 || end->thisDisk != 0 || end->cdDisk != 0 ||
        end->entriesOnDisk != end->totalEntries) {
        return Corrupted;
    }
    a.end = *end;
    const qint64 recordsEnd = end->zip64 ? end->zip64EndPos : end->endPos;
    if (end->cdSize > quint64(recordsEnd) || end->cdOffset > quint64(recordsEnd) ||
        end->totalEntries > end->cdSize / kCentralHeaderSize) {
        return Corrupted;
    }
    const qint64 cdSize = qint64(end->cdSize);
    // The stated offset is right for almost every archive; archives with a prefix need the
    // central directory found from its end instead.
    qint64 cdStart = qint64(end->cdOffset);
    uchar sig[4];
    if (end->totalEntries > 0 && !(cdStart + cdSize <= recordsEnd &&
                                   a.file.readAt(cdStart, sig, 4) && le32(sig) == kCentralSig)) {
        cdStart = recordsEnd - cdSize;
    }
    if (cdStart < 0 || cdStart + cdSize > recordsEnd) {
        return Corrupted;
    }
    a.cdStart = cdStart;
    a.shift = cdStart - qint64(end->cdOffset);
    QByteArray cd(cdSize, '\0');
    if (!a.file.readAt(cdStart, cd.data(), cdSize)) {
        return AccessFailed;
    }
    const auto *p = reinterpret_cast<const uchar *>(cd.constData());
    qint64 pos = 0;
    a.entries.reserve(size_t(end->totalEntries));
    for (quint64 i = 0; i < end->totalEntries; ++i) {
        CentralEntry e;
        qint64 len = 0;
        if (!parseCentralRecord(p + pos, cdSize - pos, e, len) || e.diskStart != 0) {
            return Corrupted;
        }
        const qint64 local = qint64(e.localOffset) + a.shift;
        if (local < 0 || local + kLocalHeaderSize > cdStart) {
            return Corrupted;
        }
        pos += len;
        a.entries.push_back(std::move(e));
    }
    return Ok;
}

/// A range of the output stream that should not be split across volumes.
struct Span {
    qint64 start;
    qint64 end;
};

/// Splits a stream of `total` bytes into volumes of at most `volumeSize` bytes (the first one also
/// holds `sigLen` bytes of signature). A break that would fall inside a span moves to the span's
/// start, unless it would leave the volume empty (spans are checked to fit a volume). Returns the
/// stream position at which each volume starts.
std::vector<qint64> layoutVolumes(qint64 total, const std::vector<Span> &spans, qint64 volumeSize,
                                  qint64 sigLen) {
    std::vector<qint64> starts{0};
    qint64 p = 0;
    while (p < total) {
        const size_t k = starts.size() - 1;
        const qint64 cap = volumeSize - (k == 0 ? sigLen : 0);
        const qint64 q = std::min(total, starts[k] + cap);
        if (q >= total) {
            break;
        }
        qint64 next = q;
        // The span with the greatest start below q, if q falls inside it.
        auto it = std::upper_bound(spans.begin(), spans.end(), q,
                                   [](qint64 v, const Span &s) { return v < s.start; });
        if (it != spans.begin()) {
            const Span &s = *std::prev(it);
            if (s.start < q && q < s.end && s.start > starts[k] && s.end - s.start <= volumeSize) {
                next = s.start;
            }
        }
        starts.push_back(next);
        p = next;
    }
    return starts;
}

struct Position {
    quint32 disk;
    qint64 offset;
};

Position locate(const std::vector<qint64> &starts, qint64 x, qint64 sigLen) {
    auto it = std::upper_bound(starts.begin(), starts.end(), x);
    const size_t d = size_t(std::distance(starts.begin(), it)) - 1;
    return {quint32(d), x - starts[d] + (d == 0 ? sigLen : 0)};
}

/// Length of the data descriptor at `pos` (12, 16, 20 or 24 bytes), 0 when none matches.
qint64 descriptorLength(HostFile &f, qint64 pos, qint64 limit, const CentralEntry &e) {
    uchar d[24] = {};
    const qint64 n = f.readSome(pos, d, std::min<qint64>(24, limit - pos));
    if (n < 12) {
        return 0;
    }
    const bool withSignature = le32(d) == kDescriptorSig;
    const uchar *v = d + (withSignature ? 4 : 0);
    const qint64 avail = n - (withSignature ? 4 : 0);
    if (avail >= 12 && le32(v) == e.crc && le32(v + 4) == quint32(e.compressedSize) &&
        le32(v + 8) == quint32(e.uncompressedSize) && e.compressedSize < 0xffffffffu &&
        e.uncompressedSize < 0xffffffffu) {
        return withSignature ? 16 : 12;
    }
    if (avail >= 20 && le32(v) == e.crc && le64(v + 4) == e.compressedSize &&
        le64(v + 12) == e.uncompressedSize) {
        return withSignature ? 24 : 20;
    }
    return 0;
}

/// Removes, on destruction, every file added unless released.
class CreatedFiles {
public:
    ~CreatedFiles() {
        for (const QString &p : m_paths) {
            removeFile(p);
        }
    }
    void add(const QString &p) { m_paths.push_back(p); }
    void release() { m_paths.clear(); }

private:
    QStringList m_paths;
};

bool samePath(const QString &a, const QString &b) {
    const QString ca = platform::host::canonicalPath(a);
    const QString cb = platform::host::canonicalPath(b);
    if (!ca.isEmpty() && !cb.isEmpty()) {
        return ca == cb;
    }
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

/// The disk number of volume `d` of `count` (the last one is the .zip, 0).
int diskNumberOf(quint32 d, quint32 count) {
    return d + 1 == count ? 0 : int(d + 1);
}

/// The volumes of a set being read, opened one at a time and asked for when missing.
class VolumeReader {
public:
    VolumeReader(const QString &zipHost, quint32 count, const std::function<bool(int)> &ask)
        : m_zipHost(zipHost), m_count(count), m_ask(ask), m_sizes(count, -1) {}

    /// Opens volume `d` (0 = .z01 ... count-1 = .zip). 0, 190 or 400.
    int open(quint32 d) {
        if (d == m_current && m_file.isOpen()) {
            return Ok;
        }
        m_file.close();
        m_current = d;
        for (int asked = 0;; ++asked) {
            const QString path = splitVolumePath(m_zipHost, diskNumberOf(d, m_count));
            if (m_file.openRead(path)) {
                m_sizes[d] = m_file.size();
                return Ok;
            }
            const int err = m_file.error();
            const bool absent = err == ENOENT || err == ENOTDIR || err == ENXIO || err == ENODEV
#ifdef ENOMEDIUM
                                || err == ENOMEDIUM
#endif
                ;
            if (!absent) {
                return AccessFailed;
            }
            // Asked kMaxAsks times and still missing (no one answers, or the answer changed
            // nothing): the volume is missing.
            if (asked == kMaxAsks) {
                return MissingArchive;
            }
            if (!m_ask || !m_ask(diskNumberOf(d, m_count))) {
                return Aborted;
            }
        }
    }

    qint64 size(quint32 d) const {
        return m_sizes[d];
    }
    HostFile &file() {
        return m_file;
    }

    /// Reads `len` bytes starting at `offset` of volume `d`, continuing into the next volumes.
    /// 0, 110 (the set ends first), 190 or 400.
    int read(quint32 d, qint64 offset, char *buf, qint64 len) {
        while (len > 0) {
            if (d >= m_count) {
                return Corrupted;
            }
            if (const int rc = open(d); rc != Ok) {
                return rc;
            }
            const qint64 avail = m_sizes[d] - offset;
            if (avail <= 0) {
                offset -= m_sizes[d];
                ++d;
                continue;
            }
            const qint64 n = std::min(avail, len);
            if (!m_file.readAt(offset, buf, n)) {
                return AccessFailed;
            }
            buf += n;
            len -= n;
            offset = 0;
            ++d;
        }
        return Ok;
    }

    /// Bytes from `offset` of volume `d` to the end of the set (opens every later volume).
    int bytesFrom(quint32 d, qint64 offset, qint64 &total) {
        total = -offset;
        for (quint32 i = d; i < m_count; ++i) {
            if (const int rc = open(i); rc != Ok) {
                return rc;
            }
            total += m_sizes[i];
        }
        return Ok;
    }

    /// Estimated bytes of volumes 0..d-1 (unknown sizes taken as the largest known one).
    qint64 estimate(quint32 upTo) const {
        qint64 largest = 0;
        for (qint64 s : m_sizes) {
            largest = std::max(largest, s);
        }
        qint64 t = 0;
        for (quint32 i = 0; i < upTo && i < m_count; ++i) {
            t += m_sizes[i] >= 0 ? m_sizes[i] : largest;
        }
        return t;
    }

private:
    QString m_zipHost;
    quint32 m_count;
    std::function<bool(int)> m_ask;
    std::vector<qint64> m_sizes;
    HostFile m_file;
    quint32 m_current = 0xffffffffu;
};

/// Number of volumes the end records of `last` announce; 0 when they cannot be read.
quint32 volumeCount(HostFile &last, EndInfo &end) {
    const auto found = findEnd(last);
    if (!found) {
        return 0;
    }
    end = *found;
    const bool hasLocator = end.zip64EndPos >= 0;
    const quint64 count = hasLocator ? quint64(end.totalDisks) : quint64(end.thisDisk) + 1;
    if (count == 0 || count > kMaxVolumes) {
        return 0;
    }
    return quint32(count);
}

/// How a normal archive is laid out as a split set: the stream to distribute is the entries'
/// bytes, then the new central directory, then the end records.
struct SplitPlan {
    qint64 dataStart = 0;             ///< where the first entry starts in the source
    qint64 localLen = 0;              ///< bytes of the entries
    std::vector<Span> spans;          ///< local headers and descriptors, in the stream, merged
    bool zip64 = false;               ///< ZIP64 end records
    qint64 sigLen = 4;                ///< the spanning signature in front of the first volume
    QByteArray cd;                    ///< the new central directory
    std::vector<qint64> recordStarts; ///< where each of its records starts in the stream
    qint64 endLen = 0;                ///< bytes of the end records
    std::vector<qint64> starts;       ///< where each volume starts in the stream
    QByteArray end;                   ///< the end records

    qint64 cdEnd() const { return localLen + cd.size(); }
    qint64 total() const { return cdEnd() + endLen; }
};

/// The spans of the entries' local headers and data descriptors, which no volume break may cut;
/// anything in front of the first entry is not part of the set.
int findEntrySpans(NormalArchive &src, SplitPlan &plan) {
    plan.dataStart = src.cdStart;
    for (const CentralEntry &e : src.entries) {
        plan.dataStart = std::min(plan.dataStart, qint64(e.localOffset) + src.shift);
    }
    const qint64 dataStart = plan.dataStart;
    plan.localLen = src.cdStart - dataStart;

    std::vector<Span> localSpans;
    localSpans.reserve(src.entries.size() * 2);
    for (const CentralEntry &e : src.entries) {
        const qint64 at = qint64(e.localOffset) + src.shift;
        uchar h[kLocalHeaderSize];
        LocalFixedFields local;
        if (!src.file.readAt(at, h, kLocalHeaderSize) || !readLocalFixedFields(h, local)) {
            return Corrupted;
        }
        const qint64 headerEnd = at + local.length();
        if (headerEnd > src.cdStart) {
            return Corrupted;
        }
        localSpans.push_back({at - dataStart, headerEnd - dataStart});
        if ((e.flags & kFlagDescriptor) && e.compressedSize <= quint64(src.cdStart - headerEnd)) {
            const qint64 d = headerEnd + qint64(e.compressedSize);
            if (const qint64 len = descriptorLength(src.file, d, src.cdStart, e)) {
                localSpans.push_back({d - dataStart, d + len - dataStart});
            }
        }
    }
    std::sort(localSpans.begin(), localSpans.end(),
              [](const Span &a, const Span &b) { return a.start < b.start; });
    // Overlapping spans (only in odd archives) are merged so the search stays valid.
    for (const Span &s : localSpans) {
        if (!plan.spans.empty() && s.start < plan.spans.back().end) {
            plan.spans.back().end = std::max(plan.spans.back().end, s.end);
        } else {
            plan.spans.push_back(s);
        }
    }
    return Ok;
}

/// The new central directory, its records pointing at the volumes `localStarts` puts the
/// entries on.
int buildDirectory(const NormalArchive &src, const std::vector<qint64> &localStarts,
                   SplitPlan &plan) {
    plan.cd.clear();
    plan.recordStarts.clear();
    for (const CentralEntry &e : src.entries) {
        CentralEntry moved = e;
        const Position pos =
            locate(localStarts, qint64(e.localOffset) + src.shift - plan.dataStart, plan.sigLen);
        moved.diskStart = pos.disk;
        moved.localOffset = quint64(pos.offset);
        plan.recordStarts.push_back(plan.localLen + plan.cd.size());
        if (!appendCentralRecord(plan.cd, moved)) {
            return Corrupted;
        }
    }
    return Ok;
}

/// Every span of the stream: the entries', each central record and the end records (kept with
/// the last central record when both fit into one volume). Readers look for the end records at
/// the end of the last volume: they must not be split.
int streamSpans(const SplitPlan &plan, qint64 volumeSize, std::vector<Span> &all) {
    all = plan.spans;
    const std::vector<qint64> &records = plan.recordStarts;
    for (size_t i = 0; i < records.size(); ++i) {
        all.push_back({records[i], i + 1 < records.size() ? records[i + 1] : plan.cdEnd()});
    }
    if (plan.endLen > volumeSize - 4) {
        return BadVolumeSize;
    }
    for (size_t i = plan.spans.size(); i < all.size(); ++i) {
        if (all[i].end - all[i].start > volumeSize - 4) {
            return BadVolumeSize;
        }
    }
    if (all.size() > plan.spans.size() &&
        all.back().end - all.back().start + plan.endLen <= volumeSize - 4) {
        all.back().end += plan.endLen;
    } else {
        all.push_back({plan.cdEnd(), plan.cdEnd() + plan.endLen});
    }
    return Ok;
}

/// Where the volumes break. The layout is planned again when it changes what it depends on:
/// a set that fits one volume is a normal archive (no spanning signature), and one that needs
/// ZIP64 end records (many volumes, a large offset) gets them.
int layoutSet(const NormalArchive &src, qint64 volumeSize, SplitPlan &plan) {
    // ZIP64 end records when the source had them or a value needs them.
    plan.zip64 = src.end.zip64 || src.entries.size() >= 0xffff;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Where the entries land depends only on the entries' spans.
        const std::vector<qint64> localStarts =
            layoutVolumes(plan.localLen, plan.spans, volumeSize, plan.sigLen);
        if (const int rc = buildDirectory(src, localStarts, plan); rc != Ok) {
            return rc;
        }
        plan.zip64 = plan.zip64 || quint64(plan.cd.size()) >= 0xffffffffu;
        plan.endLen = qint64(src.end.comment.size()) + kEndSize +
                      (plan.zip64 ? kZip64EndSize + kZip64LocatorSize : 0);
        std::vector<Span> all;
        if (const int rc = streamSpans(plan, volumeSize, all); rc != Ok) {
            return rc;
        }
        plan.starts = layoutVolumes(plan.total(), all, volumeSize, plan.sigLen);
        if (plan.starts.size() == 1 && plan.sigLen != 0) {
            plan.sigLen = 0; // fits one volume: a normal archive, no spanning signature
            continue;
        }
        const bool offsetTooLarge =
            plan.cd.size() > 0 &&
            locate(plan.starts, plan.localLen, plan.sigLen).offset >= 0xffffffffLL;
        if (!plan.zip64 && (plan.starts.size() - 1 >= 0xffff || offsetTooLarge)) {
            plan.zip64 = true;
            continue;
        }
        break;
    }
    return Ok;
}

/// The end records of the set as the layout places them.
int planEndRecords(const NormalArchive &src, SplitPlan &plan) {
    const qint64 cdLen = plan.cd.size();
    const Position cdPos = locate(plan.starts, plan.localLen, plan.sigLen);
    const Position endPos = locate(plan.starts, plan.cdEnd(), plan.sigLen);
    EndWrite w;
    w.thisDisk = quint32(plan.starts.size() - 1);
    w.cdDisk = cdLen > 0 ? cdPos.disk : endPos.disk;
    w.cdOffset = quint64(cdLen > 0 ? cdPos.offset : endPos.offset);
    w.totalEntries = src.entries.size();
    w.entriesOnDisk =
        quint64(std::count_if(plan.recordStarts.begin(), plan.recordStarts.end(), [&](qint64 s) {
            return locate(plan.starts, s, plan.sigLen).disk == w.thisDisk;
        }));
    w.cdSize = quint64(cdLen);
    w.zip64EndOffset = endPos.offset;
    w.comment = src.end.comment;
    w.forceZip64 = plan.zip64;
    plan.end = endRecords(w);
    if (plan.end.size() != plan.endLen) {
        return Corrupted; // cannot happen: the size was planned with the same parameters
    }
    return Ok;
}

/// Writes the stream's bytes from `p` to `stop` into `out`: entries copied from the source,
/// then the central directory and the end records; `done` counts the bytes for progress.
int writeStreamRange(NormalArchive &src, const SplitPlan &plan, HostFile &out, qint64 p,
                     qint64 stop, qint64 &done,
                     const std::function<bool(qint64 done, qint64 total)> &progress) {
    const qint64 localLen = plan.localLen;
    const qint64 cdLen = plan.cd.size();
    QByteArray chunk;
    while (p < stop) {
        qint64 n = 0;
        if (p < localLen) {
            n = std::min({stop, localLen, p + kCopyChunk}) - p;
            chunk.resize(n);
            if (!src.file.readAt(plan.dataStart + p, chunk.data(), n)) {
                return AccessFailed;
            }
            out.write(chunk);
        } else if (p < localLen + cdLen) {
            n = std::min(stop, localLen + cdLen) - p;
            out.write(plan.cd.constData() + (p - localLen), n);
        } else {
            n = stop - p;
            out.write(plan.end.constData() + (p - localLen - cdLen), n);
        }
        if (out.error() != 0) {
            return writeErrorResult(out.error());
        }
        p += n;
        done += n;
        if (progress && !progress(done, plan.total())) {
            return Aborted;
        }
    }
    return Ok;
}

/// Writes the volumes of the set, asking for a new disk before each one.
int writeVolumes(NormalArchive &src, const SplitPlan &plan, const QString &targetZipHost,
                 const std::function<bool(int diskNumber)> &newDisk,
                 const std::function<bool(qint64 done, qint64 total)> &progress) {
    const quint32 count = quint32(plan.starts.size());
    CreatedFiles created;
    qint64 done = 0;
    for (quint32 d = 0; d < count; ++d) {
        const int diskNumber = diskNumberOf(d, count);
        if (newDisk && !newDisk(diskNumber)) {
            return Aborted;
        }
        const QString path = splitVolumePath(targetZipHost, diskNumber);
        HostFile out;
        created.add(path);
        if (!out.create(path)) {
            return writeErrorResult(out.error());
        }
        if (d == 0 && plan.sigLen) {
            QByteArray sig;
            put32(sig, kDescriptorSig);
            out.write(sig);
        }
        const qint64 stop = d + 1 < count ? plan.starts[d + 1] : plan.total();
        if (const int rc = writeStreamRange(src, plan, out, plan.starts[d], stop, done, progress);
            rc != Ok) {
            return rc;
        }
        // Synced before the next disk is asked for: the user may take this one out.
        if (!out.close(true)) {
            return writeErrorResult(out.error());
        }
    }
    created.release();
    return Ok;
}

/// The end records of a set read from its last volume (with the ZIP64 end record, which may lie
/// on an earlier volume), checked against the number of volumes they announce.
int readSetEnd(VolumeReader &vols, quint32 count, EndInfo &end) {
    if (end.zip64EndPos >= 0 && !end.zip64) {
        // The ZIP64 end record lies on an earlier volume.
        if (end.zip64EndDisk >= count) {
            return Corrupted;
        }
        char z[kZip64EndSize];
        if (const int rc = vols.read(end.zip64EndDisk, end.zip64EndPos, z, kZip64EndSize);
            rc != Ok) {
            return rc;
        }
        if (!applyZip64End(reinterpret_cast<const uchar *>(z), end)) {
            return Corrupted;
        }
    }
    if (end.zip64Disagrees || end.cdDisk >= count || end.thisDisk + 1 != count ||
        end.entriesOnDisk > end.totalEntries) {
        return Corrupted;
    }
    return Ok;
}

/// The central directory of the set, which may go on over several volumes.
int readSetDirectory(VolumeReader &vols, const EndInfo &end, std::vector<CentralEntry> &entries) {
    qint64 available = 0;
    if (const int rc = vols.bytesFrom(
            end.cdDisk, qint64(std::min<quint64>(end.cdOffset, 1ull << 62)), available);
        rc != Ok) {
        return rc;
    }
    if (end.cdSize > quint64(std::max<qint64>(available, 0)) ||
        end.totalEntries > end.cdSize / kCentralHeaderSize) {
        return Corrupted;
    }
    QByteArray cd(qint64(end.cdSize), '\0');
    if (const int rc = vols.read(end.cdDisk, qint64(end.cdOffset), cd.data(), cd.size());
        rc != Ok) {
        return rc;
    }
    entries.reserve(size_t(end.totalEntries));
    const auto *p = reinterpret_cast<const uchar *>(cd.constData());
    qint64 pos = 0;
    for (quint64 i = 0; i < end.totalEntries; ++i) {
        CentralEntry e;
        qint64 len = 0;
        if (!parseCentralRecord(p + pos, cd.size() - pos, e, len) || e.diskStart > end.cdDisk) {
            return Corrupted;
        }
        pos += len;
        entries.push_back(std::move(e));
    }
    return Ok;
}

/// Copies volumes 0 .. cdDisk (up to the central directory) into `out` as one stream, without a
/// spanning signature in front; `base` is the output offset of each volume's offset 0.
int joinVolumes(VolumeReader &vols, const EndInfo &end, HostFile &out, std::vector<qint64> &base,
                qint64 &done, const std::function<bool(qint64 done, qint64 total)> &progress) {
    qint64 sigLen = 0;
    QByteArray chunk;
    for (quint32 d = 0; d <= end.cdDisk; ++d) {
        if (const int rc = vols.open(d); rc != Ok) {
            return rc;
        }
        HostFile &in = vols.file();
        const qint64 size = vols.size(d);
        qint64 from = 0;
        if (d == 0) {
            uchar sig[4];
            if (size >= 4 && in.readAt(0, sig, 4) &&
                (le32(sig) == kDescriptorSig || le32(sig) == kSingleSegmentSig)) {
                sigLen = 4;
            }
            from = sigLen;
            base[0] = -sigLen;
        } else {
            base[d] = base[d - 1] + vols.size(d - 1);
        }
        const qint64 to = d == end.cdDisk ? qint64(end.cdOffset) : size;
        if (to > size || to < from) {
            return Corrupted;
        }
        for (qint64 p = from; p < to;) {
            const qint64 n = std::min(kCopyChunk, to - p);
            chunk.resize(n);
            if (!in.readAt(p, chunk.data(), n)) {
                return AccessFailed;
            }
            if (!out.write(chunk)) {
                return writeErrorResult(out.error());
            }
            p += n;
            done += n;
            if (progress &&
                !progress(done, std::max(done, vols.estimate(end.cdDisk) + qint64(end.cdOffset)))) {
                return Aborted;
            }
        }
    }
    return Ok;
}

/// Points every entry at its local header in the joined file (`base` as joinVolumes() left
/// it), which must be there.
int rebaseEntries(std::vector<CentralEntry> &entries, const std::vector<qint64> &base,
                  HostFile &out, qint64 localEnd) {
    for (CentralEntry &e : entries) {
        const qint64 at = base[e.diskStart] + qint64(std::min<quint64>(e.localOffset, 1ull << 62));
        uchar sig[4];
        if (at < 0 || at + kLocalHeaderSize > localEnd || !out.readAt(at, sig, 4) ||
            le32(sig) != kLocalSig) {
            return out.error() ? AccessFailed : Corrupted;
        }
        e.diskStart = 0;
        e.localOffset = quint64(at);
    }
    return Ok;
}

} // namespace

QString splitVolumePath(const QString &zipHost, int diskNumber) {
    if (diskNumber <= 0) {
        return zipHost;
    }
    const int slash = zipHost.lastIndexOf(QLatin1Char('/'));
    const int dot = zipHost.lastIndexOf(QLatin1Char('.'));
    QString stem = zipHost;
    bool upper = false;
    if (dot > slash + 1) {
        const QString suffix = zipHost.mid(dot + 1);
        upper = suffix == QLatin1String("ZIP");
        stem = zipHost.left(dot);
    }
    const QString number = QString::number(diskNumber).rightJustified(2, QLatin1Char('0'));
    return stem + (upper ? QLatin1String(".Z") : QLatin1String(".z")) + number;
}

bool isSplitArchive(const QString &zipHost) {
    HostFile f;
    if (!f.openRead(zipHost)) {
        return false;
    }
    EndInfo end;
    const quint32 count = volumeCount(f, end);
    return count > 1 || (count == 1 && (end.thisDisk > 0 || end.cdDisk > 0));
}

QStringList splitVolumePaths(const QString &zipHost) {
    HostFile f;
    if (!f.openRead(zipHost)) {
        return {};
    }
    EndInfo end;
    const quint32 count = volumeCount(f, end);
    if (count == 0) {
        return {};
    }
    QStringList paths;
    for (quint32 d = 1; d < count; ++d) {
        paths << splitVolumePath(zipHost, int(d));
    }
    paths << zipHost;
    return paths;
}

int writeSplitSet(const QString &singleArchiveHost, const QString &targetZipHost, qint64 volumeSize,
                  const std::function<bool(int diskNumber)> &newDisk,
                  const std::function<bool(qint64 done, qint64 total)> &progress) {
    if (volumeSize < kMinimumVolumeSize) {
        return BadVolumeSize;
    }
    NormalArchive src;
    if (const int rc = loadNormalArchive(singleArchiveHost, src); rc != Ok) {
        return rc;
    }
    SplitPlan plan;
    if (const int rc = findEntrySpans(src, plan); rc != Ok) {
        return rc;
    }
    // Neither 7-Zip nor Info-ZIP reads a set with a record split across volumes: a volume too
    // small for the largest record is refused.
    for (const Span &sp : plan.spans) {
        if (sp.end - sp.start > volumeSize - 4) {
            return BadVolumeSize;
        }
    }
    if (const int rc = layoutSet(src, volumeSize, plan); rc != Ok) {
        return rc;
    }
    if (const int rc = planEndRecords(src, plan); rc != Ok) {
        return rc;
    }
    const quint32 count = quint32(plan.starts.size());
    for (quint32 d = 0; d < count; ++d) {
        if (samePath(splitVolumePath(targetZipHost, diskNumberOf(d, count)), singleArchiveHost)) {
            return AccessFailed;
        }
    }
    return writeVolumes(src, plan, targetZipHost, newDisk, progress);
}

int joinSplitSet(const QString &zipHost, const QString &outputHost,
                 const std::function<bool(int diskNumber)> &askForDisk,
                 const std::function<bool(qint64 done, qint64 total)> &progress) {
    EndInfo end;
    quint32 count = 0;
    {
        HostFile last;
        if (!last.openRead(zipHost)) {
            return openErrorResult(last.error());
        }
        count = volumeCount(last, end);
        if (count == 0) {
            return Corrupted;
        }
    }
    if (samePath(zipHost, outputHost)) {
        return AccessFailed;
    }
    VolumeReader vols(zipHost, count, askForDisk);
    if (const int rc = readSetEnd(vols, count, end); rc != Ok) {
        return rc;
    }
    std::vector<CentralEntry> entries;
    if (const int rc = readSetDirectory(vols, end, entries); rc != Ok) {
        return rc;
    }

    CreatedFiles created;
    created.add(outputHost);
    HostFile out;
    if (!out.create(outputHost, true)) {
        return writeErrorResult(out.error());
    }
    std::vector<qint64> base(count, 0);
    qint64 done = 0;
    if (const int rc = joinVolumes(vols, end, out, base, done, progress); rc != Ok) {
        return rc;
    }
    const qint64 localEnd = out.written();
    // Rebased central directory; every entry's local header must be where it now points.
    if (const int rc = rebaseEntries(entries, base, out, localEnd); rc != Ok) {
        return rc;
    }
    QByteArray tail;
    if (!appendDirectoryAndEnd(tail, entries, localEnd, end.comment)) {
        return Corrupted;
    }
    out.write(tail);
    if (!out.close(false)) {
        return writeErrorResult(out.error());
    }
    if (progress && !progress(done, done)) {
        return Aborted;
    }
    created.release();
    return Ok;
}

} // namespace zip_engine
