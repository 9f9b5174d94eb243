/*
 * Builds an ArchiveIndex from an archive already opened as an ArchiveFile, reading through that
 * file's descriptor. It finds the end record, places the central directory (allowing for bytes in
 * front of the archive), keeps the directory's raw bytes, and parses each record into an Entry
 * that stores only fixed fields and the record's position. Names, extra fields and comments are
 * later sliced from those kept bytes. Sizes, positions and overlaps are checked before the index
 * is used. The rest are shared helpers: entry selection, safe extraction paths, DOS times, ranking
 * of result codes, percentages and the creation mask.
 */
#include "zip_engine/EngineInternal.h"

#include "zip_engine/ArchiveFile.h"

#include "platform/NameMatch.h"
#include "platform/WinPath.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <sys/stat.h>

namespace zip_engine::detail {

using namespace records;

qint64 Entry::mtimeSecs() const {
    // The extended timestamp wins. Otherwise the DOS time is read as local time, and an impossible
    // DOS date gives 0.
    if (hasUnixTime) {
        return unixTime;
    }
    const QDateTime t = fromDosTime(dosTime());
    return t.isValid() ? t.toSecsSinceEpoch() : 0;
}

int Entry::dosAttributes() const {
    // Starts from the DOS bits in the low byte. A Unix or OS X creator adds read-only when the
    // owner write bit is missing (mode 0100444 gives 1, then 32 for a file: 33). It adds folder
    // when the file type is a directory. A zero mode means no Unix mode was stored, so read-only
    // is not inferred.
    int attr = int(externalAttributes & 0x3f);
    const int system = versionMadeBy >> 8;
    if (system == 3 || system == 19) { // Unix, OS X: permissions in the high half
        const quint32 mode = externalAttributes >> 16;
        if (mode && !(mode & 0200)) {
            attr |= 1;
        }
        if ((mode & 0170000) == 0040000) {
            attr |= 16;
        }
    }
    if (dir) {
        attr |= 16;
    } else if (!(attr & 16)) {
        attr |= 32;
    }
    if (hidden) {
        attr |= 2;
    }
    return attr;
}

namespace {

/// Reads the central record at d (avail bytes) into e without copying its variable parts.
bool readRecord(const uchar *d, qint64 avail, Entry &e, qint64 &length) {
    // `length` receives the whole record's size, variable parts included, so the caller can step
    // to the next record.
    if (!readCentralFixedFields(d, avail, e, e.nameLength, e.extraLength, e.commentLength,
                                length)) {
        return false;
    }
    const uchar *name = d + kCentralHeaderSize;
    const uchar *extra = name + e.nameLength;
    if (!readZip64Field(d, extra, e.extraLength, e.uncompressedSize, e.compressedSize,
                        e.localOffset, e.diskStart)) {
        return false;
    }
    quint16 len = 0;
    e.realMethod = e.method;
    e.aesVersion = 0;
    // For AES the stored method is only a marker. The compression method sits at offset 5 of the
    // AES field, and the version comes from offset 0, bounded to 1..255; a field shorter than 7
    // bytes leaves the marker as the method.
    if (e.method == kMethodAes) {
        if (const uchar *a = findExtraField(extra, e.extraLength, kAesExtraId, len);
            a && len >= 7) {
            e.aesVersion = quint8(qBound(1, int(le16(a)), 255));
            e.realMethod = le16(a + 5);
        }
    }
    e.hasUnixTime = false;
    // Bit 0 of the flags byte means a modification time follows. It is sign-extended from 32 bits,
    // so times before 1970 stay negative.
    if (const uchar *ut = findExtraField(extra, e.extraLength, kExtendedTimestampId, len);
        ut && len >= 5 && (ut[0] & 1)) {
        e.hasUnixTime = true;
        e.unixTime = qint64(qint32(le32(ut + 1)));
    }
    // Folder and hidden from the raw name: "/", "\\" and "." are the same bytes in every
    // encoding a name may have.
    qint64 n = e.nameLength;
    // The trailing separator is dropped before the last part is found, so "x/.cfg/" becomes a
    // folder whose last part ".cfg" starts at 2 and counts as hidden.
    e.dir = n > 0 && (name[n - 1] == '/' || name[n - 1] == '\\');
    if (e.dir) {
        --n;
    }
    qint64 first = n;
    while (first > 0 && name[first - 1] != '/' && name[first - 1] != '\\') {
        --first;
    }
    e.hidden = first < n && name[first] == '.';
    return true;
}

/// Finds where the directory that `end` describes really is and reads it into idx.directory:
/// archives with bytes in front of them (self-extractors) have every offset short by that many
/// bytes (idx.delta). 0 or 110.
int readDirectory(HostFile &f, const EndInfo &end, bool split, ArchiveIndex &idx) {
    // With ZIP64 the directory ends where the ZIP64 end record begins.
    const qint64 dirEnd = end.zip64 ? end.zip64EndPos : end.endPos;
    if (end.cdSize > quint64(dirEnd) || end.cdOffset > quint64(dirEnd)) {
        return 110;
    }
    const qint64 cdSize = qint64(end.cdSize);
    // Example: dirEnd 5000, cdSize 1000, cdOffset 3000 gives dirStart 4000 and delta 1000, so
    // every stored offset is moved 1000 bytes on. A negative delta means the directory claims to
    // lie past where it ends.
    const qint64 dirStart = dirEnd - cdSize;
    idx.delta = split ? 0 : dirStart - qint64(end.cdOffset);
    if (idx.delta < 0) {
        return 110;
    }
    // In a split archive the offset is taken as stored, with no delta.
    const qint64 cdPos = split ? qint64(end.cdOffset) : dirStart;
    idx.cdStart = cdPos;
    if (cdPos + cdSize > idx.fileSize) {
        return 110;
    }
    // Each record takes at least kCentralHeaderSize bytes, so a larger count cannot fit. Checking
    // it here also bounds the reserve() below.
    if (end.totalEntries > quint64(cdSize) / kCentralHeaderSize + 1) {
        return 110;
    }
    // Left uninitialized because readAt fills all of it; it is cleared when the read fails.
    idx.directory = QByteArray(cdSize, Qt::Uninitialized);
    if (!f.readAt(cdPos, idx.directory.data(), cdSize)) {
        idx.directory.clear();
        return 110;
    }
    idx.entries.reserve(size_t(end.totalEntries));
    return 0;
}

/// Reads the records of idx.directory into idx.entries, checking every size and, in a normal
/// archive, that each entry's local header, name and data lie before the directory; `inOrder`
/// tells whether their local headers come in the directory's order. 0 or 110.
int readEntries(ArchiveIndex &idx, bool split, bool &inOrder) {
    const auto *base = reinterpret_cast<const uchar *>(idx.directory.constData());
    const qint64 cdSize = idx.directory.size();
    quint64 totalSize = 0;
    inOrder = true;
    qint64 lastStart = -1;
    for (qint64 pos = 0; pos < cdSize;) {
        Entry e;
        qint64 used = 0;
        if (!readRecord(base + pos, cdSize - pos, e, used)) {
            return 110;
        }
        e.recordPos = pos;
        pos += used;
        // Each size and the running total must stay below kMaxSize, so later sums of sizes and
        // offsets stay bounded.
        if (e.uncompressedSize >= kMaxSize || e.compressedSize >= kMaxSize ||
            e.localOffset >= kMaxSize) {
            return 110;
        }
        totalSize += e.uncompressedSize;
        if (totalSize >= kMaxSize) {
            return 110;
        }
        if (!split) {
            // Local header, name and data lie before the directory.
            const qint64 start = qint64(e.localOffset) + idx.delta;
            if (e.diskStart != 0 ||
                start + kLocalHeaderSize + e.nameLength + qint64(e.compressedSize) > idx.cdStart) {
                return 110;
            }
            // Strictly increasing. An equal start counts as out of order, and setSpans then
            // rejects it because the two spans overlap.
            inOrder = inOrder && start > lastStart;
            lastStart = start;
        }
        idx.entries.push_back(e);
    }
    return 0;
}

/// No two entries share bytes: each one's span (header, name, data) ends before the next one
/// by position begins; that start is where its bytes end at the latest (Entry::spanEnd). 0 or
/// 110.
int setSpans(ArchiveIndex &idx, bool inOrder) {
    std::vector<Entry> &entries = idx.entries;
    std::vector<quint32> order;
    // Sorting is done only when the directory's order differs from the file's order.
    if (!inOrder) {
        order.resize(entries.size());
        for (quint32 i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&entries](quint32 a, quint32 b) {
            return entries[a].localOffset < entries[b].localOffset;
        });
    }
    auto at = [&](size_t k) -> Entry & { return entries[inOrder ? k : order[k]]; };
    for (size_t k = 0; k < entries.size(); ++k) {
        Entry &e = at(k);
        // Example: entries starting at 0 and 500 with the directory at 900 get span ends 500 and
        // 900.
        e.spanEnd = k + 1 < entries.size() ? idx.localPosition(at(k + 1)) : idx.cdStart;
        if (idx.localPosition(e) + kLocalHeaderSize + e.nameLength + qint64(e.compressedSize) >
            e.spanEnd) {
            return 110;
        }
    }
    return 0;
}

} // namespace

// Returns 400 when there is no open file or its descriptor cannot be used, 110 for a missing,
// inconsistent or malformed directory, and 410 for a split archive not allowed here or with its
// directory on another disk. readDirectory must come before readEntries, which relies on delta,
// cdStart and directory.
int ArchiveIndex::open(ArchiveFile &file, bool allowSplit) {
    entries.clear();
    directory.clear();
    HostFile f;
    if (!file.exists() || !f.useDescriptor(file.fd())) {
        return 400;
    }
    fileSize = f.size();
    auto end = findEnd(f);
    if (!end || end->zip64Disagrees) {
        return 110;
    }
    rawComment = end->comment;
    const bool split = end->totalDisks > 1 || end->thisDisk != 0;
    if (split && (!allowSplit || end->cdDisk != end->thisDisk)) {
        return 410;
    }
    if (const int rc = readDirectory(f, *end, split, *this); rc != 0) {
        return rc;
    }
    bool inOrder = true;
    if (const int rc = readEntries(*this, split, inOrder); rc != 0) {
        return rc;
    }
    // Archives with more than 65,535 entries written without ZIP64 records wrap the 16-bit
    // count (or clamp it to 65,535); what the directory holds is what counts.
    const quint64 n = entries.size();
    // Example: 70,000 records with a 16-bit count of 4,464 (70,000 & 0xffff) is accepted, and so
    // is a count clamped at 65,535. A ZIP64 count must match exactly.
    const quint64 expected = end->totalEntries;
    const bool wrapped =
        !end->zip64 && ((n & 0xffff) == expected || (expected == 0xffff && n >= expected));
    if (n != expected && !wrapped) {
        return 110;
    }
    // Span checks run only on single-file archives, whose offsets all refer to one file.
    return split ? 0 : setSpans(*this, inOrder);
}

QByteArray ArchiveIndex::rawName(const Entry &e) const {
    // fromRawData makes no copy: the result points into `directory` and must not outlive it or the
    // next open(), which clears it.
    return QByteArray::fromRawData(directory.constData() + e.recordPos + kCentralHeaderSize,
                                   e.nameLength);
}

QByteArray ArchiveIndex::extra(const Entry &e) const {
    return QByteArray::fromRawData(
        directory.constData() + e.recordPos + kCentralHeaderSize + e.nameLength, e.extraLength);
}

QByteArray ArchiveIndex::rawEntryComment(const Entry &e) const {
    return QByteArray::fromRawData(directory.constData() + e.recordPos + kCentralHeaderSize +
                                       e.nameLength + e.extraLength,
                                   e.commentLength);
}

QString ArchiveIndex::name(const Entry &e) const {
    // Both name forms decode the same bytes and differ only in the separator they turn every slash
    // into.
    QString n = decodeName(rawName(e), e.flags, extra(e));
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return n;
}

QString ArchiveIndex::windowsName(const Entry &e) const {
    QString n = decodeName(rawName(e), e.flags, extra(e));
    n.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return n;
}

QString ArchiveIndex::entryComment(const Entry &e) const {
    // Comments are decoded with the name flags but no extra field.
    return decodeName(rawEntryComment(e), e.flags);
}

records::CentralEntry ArchiveIndex::central(const Entry &e) const {
    // The record was already accepted by readRecord, so the parse result is not checked again.
    records::CentralEntry c;
    qint64 len = 0;
    parseCentralRecord(reinterpret_cast<const uchar *>(directory.constData()) + e.recordPos,
                       directory.size() - e.recordPos, c, len);
    return c;
}

QString methodName(int method) {
    switch (method) {
    case 0:
        return QStringLiteral("Stored");
    case 1:
        return QStringLiteral("Shrunk");
    case 2:
    case 3:
    case 4:
    case 5:
        return QStringLiteral("Reduced");
    case 6:
        return QStringLiteral("Imploded");
    case 8:
        return QStringLiteral("Deflated");
    case 9:
        return QStringLiteral("Deflate64");
    case 12:
        return QStringLiteral("BZip2");
    case 14:
        return QStringLiteral("LZMA");
    case 93:
        return QStringLiteral("Zstd");
    case 95:
        return QStringLiteral("XZ");
    case 98:
        return QStringLiteral("PPMd");
    default:
        // Codes without a name show the number: 7 gives "Method 7".
        return QStringLiteral("Method %1").arg(method);
    }
}

QStringList specLines(const QString &list) {
    // Splits at CR or LF, trims, and drops blank lines: "a\r\n b" gives "a" and "b".
    QStringList out;
    for (const QString &line : list.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) {
            out.append(t);
        }
    }
    return out;
}

namespace {

QStringList patternLines(const QStringList &specs) {
    QStringList out;
    for (const QString &spec : specs) {
        // Lines ending in a backslash are folder lines, handled apart from the patterns.
        if (!spec.endsWith(QLatin1Char('\\'))) {
            out.append(spec);
        }
    }
    return out;
}

} // namespace

EntrySpecMatcher::EntrySpecMatcher(const QStringList &specs) : m_patterns(patternLines(specs)) {
    for (const QString &spec : specs) {
        if (spec.endsWith(QLatin1Char('\\'))) {
            m_folders.insert(platform::foldedName(spec));
        }
    }
}

bool EntrySpecMatcher::matches(const QString &windowsName) const {
    if (m_patterns.matches(windowsName)) {
        return true;
    }
    if (!m_folders.isEmpty()) {
        // A folder line matches the names it begins: those whose first part up to one of
        // their "\" is the line.
        const QString folded = platform::foldedName(windowsName);
        // Tests every prefix ending at a backslash: "Docs\Sub\x.txt" tries "Docs\" and then
        // "Docs\Sub\".
        for (qsizetype i = folded.indexOf(QLatin1Char('\\')); i >= 0;
             i = folded.indexOf(QLatin1Char('\\'), i + 1)) {
            if (m_folders.contains(folded.left(i + 1))) {
                return true;
            }
        }
    }
    return false;
}

EntrySelection::EntrySelection(const QStringList &exactNames, const QString &fileSpecList,
                               bool emptyMeansAll)
    : m_exact(!exactNames.isEmpty()), m_names(exactNames.begin(), exactNames.end()),
      m_matcher(m_exact ? QStringList() : specLines(fileSpecList)) {
    // Exact names take precedence and the spec list is then ignored. Matching everything needs the
    // flag and a spec list with no non-blank lines.
    m_all = !m_exact && emptyMeansAll && specLines(fileSpecList).isEmpty();
}

bool EntrySelection::matches(const QString &windowsName) const {
    if (m_exact) {
        return m_names.contains(windowsName);
    }
    return m_all || m_matcher.matches(windowsName);
}

namespace {

/// Device names Windows knows beyond those of the platform's check: the console's own and the
/// ports numbered with the superscript digits it reads as 1, 2 and 3.
bool isMoreDeviceName(const QString &component) {
    // Only the part before the first dot counts, with trailing blanks removed and upper-cased:
    // "conin$ .txt" gives "CONIN$".
    QString base = component.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' '))) {
        base.chop(1);
    }
    base = base.toUpper();
    if (base == QLatin1String("CONIN$") || base == QLatin1String("CONOUT$")) {
        return true;
    }
    if (base.size() == 4 &&
        (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        const char16_t d = base.at(3).unicode();
        return d == u'\u00b9' || d == u'\u00b2' || d == u'\u00b3';
    }
    return false;
}

} // namespace

// An empty result means the name is refused. Otherwise empty and "." parts are dropped and
// separators become "/": "a\\.//b" gives "a/b".
QString safeRelativePath(const QString &name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) {
        return {};
    }
    // Runs once per entry of an extraction: split by hand, no regular expression.
    QString out;
    out.reserve(name.size());
    const qsizetype n = name.size();
    qsizetype start = 0;
    // Using <= n handles the last part. A name ending in a separator leaves an empty last part,
    // which is skipped.
    while (start <= n) {
        qsizetype end = start;
        while (end < n && name.at(end) != QLatin1Char('/') && name.at(end) != QLatin1Char('\\')) {
            ++end;
        }
        QStringView part = QStringView(name).mid(start, end - start);
        start = end + 1;
        if (part.isEmpty() || part == QLatin1String(".")) {
            continue;
        }
        // A colon anywhere refuses the name, which rules out drive letters and stream names.
        if (part.contains(QLatin1Char(':'))) {
            return {};
        }
        // Windows reads a name without its trailing dots and blanks: a component made of them
        // alone (".." included) is refused, and "NUL." is the device. The name is written with
        // them, so that "a.txt " never replaces "a.txt".
        QStringView stem = part;
        while (!stem.isEmpty() &&
               (stem.endsWith(QLatin1Char('.')) || stem.endsWith(QLatin1Char(' ')))) {
            stem.chop(1);
        }
        const QString trimmed = stem.toString();
        if (trimmed.isEmpty() || !platform::isValidFileName(trimmed) || isMoreDeviceName(trimmed)) {
            return {};
        }
        if (!out.isEmpty()) {
            out += QLatin1Char('/');
        }
        out += part;
    }
    return out;
}

bool isDiskFullErrno(int err) {
    // Each of these errors means no room for the data: a full disk, an exceeded quota or a file
    // over the size limit.
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

quint32 toDosTime(const QDateTime &dtIn) {
    const QDateTime dt = dtIn.toLocalTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Years before 1980 cannot be stored and become 1980-01-01 00:00.
    if (d.year() < 1980) {
        return (quint32(1 | (1 << 5)) << 16);
    }
    const quint32 date = quint32(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    // Seconds are halved, so 10:30:45 is stored as (10<<11)|(30<<5)|22.
    const quint32 time = quint32((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    return (date << 16) | time;
}

QDateTime fromDosTime(quint32 dos) {
    const int date = int(dos >> 16);
    const int time = int(dos & 0xffff);
    // A zero month or day becomes 1, and the hour, minute and second fields are capped. A month
    // over 12 or a day past the month's end still gives an invalid date.
    const QDate d(1980 + (date >> 9), qMax(1, (date >> 5) & 15), qMax(1, date & 31));
    const QTime t(qMin(23, time >> 11), qMin(59, (time >> 5) & 63), qMin(59, (time & 31) * 2));
    return QDateTime(d, t, Qt::LocalTime);
}

qint16 worse(qint16 a, qint16 b) {
    // Returns whichever of a and b comes first in this ranking: worse(10, 180) is 180. If neither
    // is listed, a nonzero a wins, otherwise b: worse(0, 55) is 55.
    static const qint16 order[] = {190, 180, 150, 120, 110, 100, 160,
                                   280, 400, 200, 40,  140, 30,  10};
    for (qint16 c : order) {
        if (a == c || b == c) {
            return c;
        }
    }
    return a ? a : b;
}

int percentOf(qint64 done, qint64 total) {
    // A total of zero or less counts as complete. The 128-bit product cannot overflow, and the
    // result rounds down: 1 of 3 gives 33.
    if (total <= 0 || done >= total) {
        return 100;
    }
    if (done <= 0) {
        return 0;
    }
    return int(__int128(done) * 100 / total);
}

int ratioOf(qint64 size, qint64 packed) {
    if (size <= 0) {
        return 0;
    }
    // The percentage saved: size 200 packed to 50 gives 75. Data that grew gives a negative value,
    // bounded below.
    const __int128 r = 100 - __int128(packed) * 100 / size;
    return int(std::clamp<__int128>(r, std::numeric_limits<int>::min() + 1, 100));
}

mode_t creationMask() {
    // Computed once per process. If /proc gives no answer, the mask is set briefly and then
    // restored.
    static const mode_t mask = [] {
        // /proc tells without changing it (umask() would change it for every thread meanwhile).
        if (FILE *f = std::fopen("/proc/self/status", "re")) {
            char line[256];
            unsigned m = 0;
            bool found = false;
            while (std::fgets(line, sizeof line, f)) {
                if (std::sscanf(line, "Umask: %o", &m) == 1) {
                    found = true;
                    break;
                }
            }
            std::fclose(f);
            if (found) {
                return mode_t(m);
            }
        }
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

} // namespace zip_engine::detail
