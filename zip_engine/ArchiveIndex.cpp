#include "zip_engine/EngineInternal.h"

#include "platform/WinPath.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <cerrno>
#include <sys/stat.h>

namespace zip_engine::detail {

using namespace records;

qint64 Entry::mtimeSecs() const {
    // Extended timestamp (0x5455): flags byte, then the modification time (UTC) when bit 0.
    if (auto ut = findExtraField(record.extra, 0x5455); ut && ut->size() >= 5 && (ut->at(0) & 1)) {
        return qint64(qint32(le32(reinterpret_cast<const uchar *>(ut->constData()) + 1)));
    }
    const QDateTime t = fromDosTime(dosTime());
    return t.isValid() ? t.toSecsSinceEpoch() : 0;
}

int Entry::dosAttributes() const {
    int attr = int(record.externalAttributes & 0x3f);
    const int system = record.versionMadeBy >> 8;
    if (system == 3 || system == 19) { // Unix, OS X: permissions in the high half
        const quint32 mode = record.externalAttributes >> 16;
        if (mode && !(mode & 0200)) {
            attr |= 1;
        }
        if ((mode & 0170000) == 0040000) {
            attr |= 16;
        }
    }
    if (isDir()) {
        attr |= 16;
    } else if (!(attr & 16)) {
        attr |= 32;
    }
    const int slash = name.lastIndexOf(QLatin1Char('/'), isDir() ? name.size() - 2 : -1);
    if (name.mid(slash + 1).startsWith(QLatin1Char('.'))) {
        attr |= 2;
    }
    return attr;
}

int ArchiveIndex::open(const QString &host, bool allowSplit) {
    hostPath = host;
    entries.clear();
    struct stat st;
    if (::stat(QFile::encodeName(host).constData(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? 100 : 400;
    }
    if (S_ISDIR(st.st_mode)) {
        return 400;
    }
    HostFile file;
    if (!file.openRead(host)) {
        return 400;
    }
    fileSize = file.size();
    auto end = findEnd(file);
    if (!end) {
        return 110;
    }
    rawComment = end->comment;
    comment = decodeName(rawComment, 0);
    split = end->totalDisks > 1 || end->thisDisk != 0;
    if (split && (!allowSplit || end->cdDisk != end->thisDisk)) {
        return 410;
    }
    // Where the directory really is: archives with bytes in front of them (self-extractors)
    // have every offset short by that many bytes.
    const qint64 dirEnd = end->zip64 ? end->zip64EndPos : end->endPos;
    if (end->cdSize > quint64(dirEnd) || end->cdOffset > quint64(dirEnd)) {
        return 110;
    }
    const qint64 cdStart = dirEnd - qint64(end->cdSize);
    delta = split ? 0 : cdStart - qint64(end->cdOffset);
    if (delta < 0) {
        return 110;
    }
    const qint64 cdPos = split ? qint64(end->cdOffset) : cdStart;
    this->cdStart = cdPos;
    if (cdPos + qint64(end->cdSize) > fileSize) {
        return 110;
    }
    // Read the directory in slices so a huge one does not need one huge buffer.
    quint64 expected = end->totalEntries;
    if (expected > quint64(end->cdSize) / kCentralHeaderSize + 1) {
        return 110;
    }
    entries.reserve(size_t(expected));
    QByteArray buf;
    qint64 pos = cdPos;
    const qint64 cdEnd = cdPos + qint64(end->cdSize);
    qint64 bufStart = pos;
    qint64 used = 0;
    while (pos < cdEnd) {
        // The buffer always holds a whole record (at most 46 + 3 * 65,535 bytes) when the
        // directory has that much left.
        if (bufStart + buf.size() - pos < kCentralHeaderSize + 3 * 0xffff &&
            bufStart + buf.size() < cdEnd) {
            const qint64 want = std::min<qint64>(cdEnd - pos, 4 << 20);
            buf = QByteArray(want, Qt::Uninitialized);
            if (!file.readAt(pos, buf.data(), want)) {
                return 110;
            }
            bufStart = pos;
        }
        const auto *p = reinterpret_cast<const uchar *>(buf.constData()) + (pos - bufStart);
        Entry e;
        if (!parseCentralRecord(p, bufStart + buf.size() - pos, e.record, used)) {
            return 110;
        }
        pos += used;
        e.name = decodeName(e.record.name, e.record.flags);
        e.name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        e.comment = decodeName(e.record.comment, e.record.flags);
        e.realMethod = e.record.method;
        if (e.record.method == 99) {
            if (auto aes = findExtraField(e.record.extra, 0x9901); aes && aes->size() >= 7) {
                e.aes = true;
                e.aesVersion = le16(reinterpret_cast<const uchar *>(aes->constData()));
                e.realMethod = le16(reinterpret_cast<const uchar *>(aes->constData()) + 5);
            }
        }
        if (!split && e.record.diskStart != 0) {
            return 110;
        }
        entries.push_back(std::move(e));
    }
    // Archives with more than 65,535 entries written without ZIP64 records wrap the 16-bit
    // count; what the directory holds is what counts.
    if (entries.size() != expected && (expected & 0xffff) != (entries.size() & 0xffff)) {
        return 110;
    }
    return 0;
}

qint64 quickEntryCount(const QString &host) {
    HostFile file;
    if (!file.openRead(host)) {
        return -1;
    }
    auto end = findEnd(file);
    if (!end) {
        return -1;
    }
    return qint64(end->totalEntries);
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
        return QStringLiteral("Method %1").arg(method);
    }
}

QStringList specLines(const QString &list) {
    QStringList out;
    for (const QString &line : list.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) {
            out.append(t);
        }
    }
    return out;
}

bool matchesEntrySpec(const QString &windowsName, const QString &spec) {
    if (spec == QLatin1String("*.*") || spec == QLatin1String("*")) {
        return true;
    }
    if (spec.endsWith(QLatin1Char('\\'))) { // a folder: its entry and everything below
        return windowsName.startsWith(spec, Qt::CaseInsensitive);
    }
    if (!spec.contains(QLatin1Char('*')) && !spec.contains(QLatin1Char('?'))) {
        return windowsName.compare(spec, Qt::CaseInsensitive) == 0;
    }
    // Windows rules: "*" any run, "?" one character, "name.*" also matches "name".
    QString rx;
    for (int i = 0; i < spec.size(); ++i) {
        const QChar c = spec.at(i);
        if (c == QLatin1Char('*')) {
            rx += QLatin1String(".*");
        } else if (c == QLatin1Char('?')) {
            rx += QLatin1Char('.');
        } else if (c == QLatin1Char('.') && spec.mid(i) == QLatin1String(".*")) {
            rx += QLatin1String("(\\..*)?");
            break;
        } else {
            rx += QRegularExpression::escape(QString(c));
        }
    }
    const QRegularExpression re(QRegularExpression::anchoredPattern(rx),
                                QRegularExpression::CaseInsensitiveOption |
                                    QRegularExpression::DotMatchesEverythingOption);
    return re.match(windowsName).hasMatch();
}

QString safeRelativePath(const QString &name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) {
        return {};
    }
    // Runs once per entry of an extraction: split by hand, no regular expression.
    QString out;
    out.reserve(name.size());
    const qsizetype n = name.size();
    qsizetype start = 0;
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
        if (part.contains(QLatin1Char(':'))) {
            return {};
        }
        // Windows drops trailing dots and blanks; a component made of them alone (".."
        // included) is refused.
        while (!part.isEmpty() &&
               (part.endsWith(QLatin1Char('.')) || part.endsWith(QLatin1Char(' ')))) {
            part.chop(1);
        }
        const QString trimmed = part.toString();
        if (trimmed.isEmpty() || !platform::isValidFileName(trimmed)) {
            return {};
        }
        if (!out.isEmpty()) {
            out += QLatin1Char('/');
        }
        out += trimmed;
    }
    return out;
}

bool isDiskFullErrno(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

quint32 toDosTime(const QDateTime &dtIn) {
    const QDateTime dt = dtIn.toLocalTime();
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (d.year() < 1980) {
        return (quint32(1 | (1 << 5)) << 16);
    }
    const quint32 date = quint32(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    const quint32 time = quint32((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    return (date << 16) | time;
}

QDateTime fromDosTime(quint32 dos) {
    const int date = int(dos >> 16);
    const int time = int(dos & 0xffff);
    const QDate d(1980 + (date >> 9), qMax(1, (date >> 5) & 15), qMax(1, date & 31));
    const QTime t(qMin(23, time >> 11), qMin(59, (time >> 5) & 63), qMin(59, (time & 31) * 2));
    return QDateTime(d, t, Qt::LocalTime);
}

qint16 worse(qint16 a, qint16 b) {
    static const qint16 order[] = {190, 150, 120, 110, 160, 280, 400, 200, 40, 140, 30, 10};
    for (qint16 c : order) {
        if (a == c || b == c) {
            return c;
        }
    }
    return a ? a : b;
}

} // namespace zip_engine::detail
