#include "platform/Profile.h"

#include "platform/FileLock.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStringDecoder>

namespace platform {

namespace {

constexpr qint64 MaxProfileSize = 16 * 1024 * 1024;

// Windows-1252 differs from Latin-1 only in 0x80-0x9F; the five undefined bytes map to the C1
// control of the same value, so every byte decodes to something.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct Line {
    QByteArray text; // without its line ending
    QByteArray eol;  // "\r\n", "\n" or "" (last line without ending)
};

enum class Kind { Other, Comment, Section, Entry };

struct Parsed {
    Kind kind = Kind::Other;
    QString name;  // section or key name
    QString value; // entry value, trimmed and unquoted
};

// U+FEFF counts as a blank so that the byte-order mark that some editors put before the first
// line does not hide the first section.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0xFEFF);
}

QString trimBlanks(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(s[end - 1])) {
        --end;
    }
    return s.mid(begin, end - begin).toString();
}

Parsed parseLine(const QByteArray &bytes) {
    Parsed p;
    const QString line = trimBlanks(decodeAnsiText(bytes));
    if (line.isEmpty()) {
        return p;
    }
    if (line.startsWith(u';')) {
        p.kind = Kind::Comment;
        return p;
    }
    if (line.startsWith(u'[')) {
        p.kind = Kind::Section;
        const qsizetype close = line.indexOf(u']', 1);
        p.name = trimBlanks(QStringView(line).mid(1, close < 0 ? -1 : close - 1));
        return p;
    }
    p.kind = Kind::Entry;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) {
        p.name = line;
        return p;
    }
    p.name = trimBlanks(QStringView(line).left(eq));
    QString value = trimBlanks(QStringView(line).mid(eq + 1));
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    p.value = value;
    return p;
}

bool sameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

enum class LoadResult { Ok, Missing, Unreadable };

/// Reads and splits a profile; a damaged file counts as unreadable.
LoadResult loadLines(const QString &hostPath, QList<Line> &lines) {
    lines.clear();
    if (hostPath.isEmpty()) {
        return LoadResult::Unreadable;
    }
    const QFileInfo info(hostPath);
    if (!info.exists() && !info.isSymLink()) {
        return LoadResult::Missing;
    }
    QFile file(hostPath);
    if (info.isDir() || !file.open(QIODevice::ReadOnly)) {
        return LoadResult::Unreadable;
    }
    const QByteArray bytes = file.read(MaxProfileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxProfileSize ||
        bytes.contains('\0')) {
        return LoadResult::Unreadable;
    }
    // A line ends at CR LF, LF or a CR alone (files from old editors).
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') {
            ++end;
        }
        Line line;
        line.text = bytes.mid(start, end - start);
        if (end == bytes.size()) {
            start = end;
        } else if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
            line.eol = "\r\n";
            start = end + 2;
        } else {
            line.eol = bytes.mid(end, 1);
            start = end + 1;
        }
        lines.append(line);
    }
    return LoadResult::Ok;
}

/// The ending new lines take: CR LF when the file has any (and for a new file), else the LF or
/// the lone CR the file uses.
QByteArray lineEnding(const QList<Line> &lines) {
    QByteArray other;
    for (const Line &line : lines) {
        if (line.eol == "\r\n") {
            return "\r\n";
        }
        if (other.isEmpty()) {
            other = line.eol;
        }
    }
    return other.isEmpty() ? QByteArray("\r\n") : other;
}

/// Line ranges [header, end) of the sections named section, in file order.
QList<QPair<qsizetype, qsizetype>> findSections(const QList<Parsed> &parsed,
                                                const QString &section) {
    QList<QPair<qsizetype, qsizetype>> ranges;
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        if (parsed[i].kind != Kind::Section || !sameName(parsed[i].name, section)) {
            continue;
        }
        qsizetype end = i + 1;
        while (end < parsed.size() && parsed[end].kind != Kind::Section) {
            ++end;
        }
        ranges.append({i, end});
    }
    return ranges;
}

/// A list of names in the form of the Windows name lists: each followed by NUL; cut to size-2
/// characters when it does not fit.
int copyNameList(const QStringList &names, QString &returned, int size) {
    QString list;
    for (const QString &name : names) {
        list += name;
        list += QChar(u'\0');
    }
    if (list.size() <= size - 1) {
        returned = list;
    } else {
        returned = size >= 2 ? list.left(size - 2) : QString();
    }
    return int(returned.size());
}

bool hasLineBreakOrNul(const QString &s) {
    return s.contains(u'\r') || s.contains(u'\n') || s.contains(QChar(u'\0'));
}

QList<Parsed> parseLines(const QList<Line> &lines) {
    QList<Parsed> parsed;
    parsed.reserve(lines.size());
    for (const Line &line : lines) {
        parsed.append(parseLine(line.text));
    }
    return parsed;
}

/// Whether a write may name this section, key and value: a section is given and names one
/// ("]" ends it); a key, when given, is a name that a read finds again (no "=", not read as a
/// section or a comment); nothing breaks a line.
bool writableNames(const QString &section, const QString &key, const QString &value) {
    if (section.isNull()) {
        return false;
    }
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    if (sectionName.isEmpty() || hasLineBreakOrNul(sectionName) || sectionName.contains(u']')) {
        return false;
    }
    if (!key.isNull() &&
        (keyName.isEmpty() || hasLineBreakOrNul(keyName) || keyName.contains(u'=') ||
         keyName.startsWith(u'[') || keyName.startsWith(u';'))) {
        return false;
    }
    return value.isNull() || !hasLineBreakOrNul(value);
}

using SectionRanges = QList<QPair<qsizetype, qsizetype>>;

/// Removes every section of the ranges, header and lines; whether there was one.
bool removeSections(QList<Line> &lines, const SectionRanges &sections) {
    for (auto it = sections.crbegin(); it != sections.crend(); ++it) {
        lines.remove(it->first, it->second - it->first);
    }
    return !sections.isEmpty();
}

/// Removes every entry of keyName from the sections; whether there was one.
bool removeKey(QList<Line> &lines, const QList<Parsed> &parsed, const SectionRanges &sections,
               const QString &keyName) {
    bool changed = false;
    for (auto it = sections.crbegin(); it != sections.crend(); ++it) {
        for (qsizetype i = it->second - 1; i > it->first; --i) {
            if (parsed[i].kind == Kind::Entry && sameName(parsed[i].name, keyName)) {
                lines.remove(i);
                changed = true;
            }
        }
    }
    return changed;
}

/// Sets keyName to value in the section of range: its first entry of that name takes the value
/// (keeping the name's spelling); without one, the entry goes after the section's last entry.
/// Whether a line changed.
bool setKey(QList<Line> &lines, const QList<Parsed> &parsed,
            const QPair<qsizetype, qsizetype> &range, const QString &keyName,
            const QString &value) {
    const auto [header, end] = range;
    qsizetype lastEntry = header;
    qsizetype match = -1;
    for (qsizetype i = header + 1; i < end && match < 0; ++i) {
        if (parsed[i].kind == Kind::Entry) {
            lastEntry = i;
            if (sameName(parsed[i].name, keyName)) {
                match = i;
            }
        }
    }
    if (match >= 0) {
        const QByteArray text = parsed[match].name.toUtf8() + '=' + value.toUtf8();
        if (lines[match].text == text) {
            return false;
        }
        lines[match].text = text;
        return true;
    }
    const QByteArray eol = lineEnding(lines);
    if (lines[lastEntry].eol.isEmpty()) {
        lines[lastEntry].eol = eol;
    }
    lines.insert(lastEntry + 1, Line{keyName.toUtf8() + '=' + value.toUtf8(), eol});
    return true;
}

/// Appends a new section holding the one entry, after a blank line when the file does not end
/// in one.
void appendSection(QList<Line> &lines, const QString &sectionName, const QString &keyName,
                   const QString &value) {
    const QByteArray eol = lineEnding(lines);
    if (!lines.isEmpty()) {
        if (lines.back().eol.isEmpty()) {
            lines.back().eol = eol;
        }
        if (!lines.back().text.trimmed().isEmpty()) {
            lines.append(Line{QByteArray(), eol});
        }
    }
    lines.append(Line{'[' + sectionName.toUtf8() + ']', eol});
    lines.append(Line{keyName.toUtf8() + '=' + value.toUtf8(), eol});
}

/// Replaces the file with the lines, atomically; whether it was written whole.
bool saveLines(const QString &hostPath, const QList<Line> &lines) {
    QByteArray bytes;
    for (const Line &line : lines) {
        bytes += line.text;
        bytes += line.eol;
    }
    QSaveFile out(hostPath);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        out.commit();
        return false;
    }
    return out.commit();
}

} // namespace

QString decodeAnsiText(QByteArrayView bytes) {
    bool ascii = true;
    for (char c : bytes) {
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        return QString::fromLatin1(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    text.resize(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        text[i] = (c >= 0x80 && c < 0xA0) ? QChar(Cp1252High[c - 0x80]) : QChar(c);
    }
    return text;
}

QString profileHostPath(const QString &fileName) {
    const QString name = fileName.trimmed();
    if (name.isEmpty()) {
        return {};
    }
    const bool bare = !name.contains(u'\\') && !name.contains(u'/') && !name.contains(u':');
    try {
        return toHostPath(bare ? QStringLiteral("C:\\WINDOWS\\") + name : name);
    } catch (const RuntimeError &) {
        return {};
    }
}

int GetPrivateProfileStringA(const QString &wantedSection, const QString &wantedKey,
                             const QString &defaultValue, QString &returned, int size,
                             const QString &fileName) {
    // Names are kept with host spellings (see WinPath.h); so are the paths in values.
    const QString section = wantedSection.isNull() ? QString() : hostSpelling(wantedSection);
    const QString key = wantedKey.isNull() ? QString() : hostSpelling(wantedKey);
    returned.clear();
    if (size <= 0) {
        return 0;
    }
    QList<Line> lines;
    const bool loaded = loadLines(profileHostPath(fileName), lines) == LoadResult::Ok;
    const QList<Parsed> parsed = parseLines(lines);

    if (section.isNull()) {
        QStringList names;
        for (const Parsed &p : parsed) {
            if (p.kind == Kind::Section) {
                names.append(p.name);
            }
        }
        return copyNameList(names, returned, size);
    }

    const auto sections =
        loaded ? findSections(parsed, section.trimmed()) : QList<QPair<qsizetype, qsizetype>>();
    if (key.isNull()) {
        QStringList names;
        if (!sections.isEmpty()) {
            for (qsizetype i = sections[0].first + 1; i < sections[0].second; ++i) {
                if (parsed[i].kind == Kind::Entry) {
                    names.append(parsed[i].name);
                }
            }
        }
        return copyNameList(names, returned, size);
    }

    QString value;
    bool found = false;
    if (!sections.isEmpty()) {
        const QString wanted = key.trimmed();
        for (qsizetype i = sections[0].first + 1; i < sections[0].second && !found; ++i) {
            if (parsed[i].kind == Kind::Entry && sameName(parsed[i].name, wanted)) {
                value = windowsSpellingOfPath(parsed[i].value);
                found = true;
            }
        }
    }
    if (!found) {
        value = defaultValue;
        qsizetype end = value.size();
        while (end > 0 && value[end - 1] == u' ') {
            --end;
        }
        value.truncate(end);
    }
    qsizetype n = qMin<qsizetype>(value.size(), size - 1);
    // Never hand back half of a surrogate pair.
    if (n > 0 && n < value.size() && value[n - 1].isHighSurrogate()) {
        --n;
    }
    returned = value.left(n);
    return int(n);
}

bool WritePrivateProfileStringA(const QString &givenSection, const QString &givenKey,
                                const QString &givenValue, const QString &fileName) {
    // The file holds host names, never the stand-ins of WinPath.h.
    const QString section = givenSection.isNull() ? QString() : hostSpelling(givenSection);
    const QString key = givenKey.isNull() ? QString() : hostSpelling(givenKey);
    const QString value = givenValue.isNull() ? QString() : hostSpelling(givenValue);
    if (!writableNames(section, key, value)) {
        return false;
    }
    const QString hostPath = profileHostPath(fileName);
    if (hostPath.isEmpty()) {
        return false;
    }
    // The folder is locked rather than the file, because every write replaces the file (a new
    // inode). A file system without locks goes on unlocked.
    platform::FileLock lock;
    if (!lock.open(QFileInfo(hostPath).absolutePath(), platform::FileLock::Kind::Folder)) {
        return false;
    }
    lock.acquire();
    QList<Line> lines;
    const LoadResult load = loadLines(hostPath, lines);
    if (load == LoadResult::Unreadable) {
        return false;
    }
    // A read-only file stays as it is, as on Windows; the replacing rename would otherwise
    // overwrite it (and root may write anything).
    if (load == LoadResult::Ok && host::isReadOnly(hostPath)) {
        return false;
    }
    const bool deleting = key.isNull() || value.isNull();
    if (load == LoadResult::Missing && deleting) {
        return true;
    }

    const QList<Parsed> parsed = parseLines(lines);
    const QString sectionName = section.trimmed();
    const auto sections = findSections(parsed, sectionName);
    bool changed = false;
    if (key.isNull()) {
        changed = removeSections(lines, sections);
    } else if (value.isNull()) {
        changed = removeKey(lines, parsed, sections, key.trimmed());
    } else if (!sections.isEmpty()) {
        changed = setKey(lines, parsed, sections[0], key.trimmed(), value);
    } else {
        appendSection(lines, sectionName, key.trimmed(), value);
        changed = true;
    }
    return !changed || saveLines(hostPath, lines);
}

} // namespace platform
