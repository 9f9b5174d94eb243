/*
 * Emulates registry calls over two roots, each kept as a REGEDIT4 text file under the prefix.
 * Nothing is cached: every call reads the whole hive file again, parsing it into a Hive, a flat
 * list of keys in file order holding their values and comment lines. Changes go through
 * changeHive, which takes a side-file lock, reloads, runs a lambda on the hive and rewrites the
 * file only when the lambda reports a change. Open handles map to a hive and key path in a
 * mutex-guarded table; the two predefined root handles resolve without it. Because a handle can
 * outlive its key, calls recheck existence and answer ERROR_KEY_DELETED.
 */
#include "platform/Registry.h"

#include "platform/FileLock.h"
#include "platform/Profile.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// loadHive reads one byte past this limit to tell a larger file apart; the two name limits are
// checked per path component in joinPath and per value name in checkValueName.
constexpr qint64 MaxHiveSize = 256 * 1024 * 1024;
constexpr qsizetype MaxKeyNameLength = 255;
constexpr qsizetype MaxValueNameLength = 16383;

// Selects both the file name in hivePath and the root name written in key headers.
enum HiveId { ClassesRoot = 0, CurrentUser = 1 };

QLatin1StringView rootName(int hive) {
    return hive == ClassesRoot ? QLatin1StringView("HKEY_CLASSES_ROOT")
                               : QLatin1StringView("HKEY_CURRENT_USER");
}

// data holds raw bytes: text values read from a file carry a trailing NUL, and dword values are
// four bytes, lowest byte first.
struct RegValue {
    QString name; // "" = the key's default value
    int type = REG_NONE;
    QByteArray data;
};

// comments are the ";" lines found after this key's header, written back verbatim after it.
struct RegKey {
    QString path; // below the hive's root, "" = the root itself
    QList<RegValue> values;
    QList<QByteArray> comments;
};

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

/// True when path lies below ancestor ("" is the ancestor of every key).
bool isBelow(const QString &path, const QString &ancestor) {
    if (ancestor.isEmpty()) {
        return !path.isEmpty();
    }
    // The character just past the ancestor must be a backslash: "Software\App" lies below
    // "Software", but "SoftwareX" does not.
    return path.size() > ancestor.size() && path[ancestor.size()] == u'\\' &&
           sameName(QStringView(path).left(ancestor.size()), ancestor);
}

// create keeps every ancestor of a stored key stored, placed so that each key's descendants follow
// it; the root key "" may be absent and still counts as existing.
struct Hive {
    QList<QByteArray> headComments;
    QList<RegKey> keys;

    // Linear, case-insensitive search; -1 when absent.
    qsizetype find(const QString &path) const {
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (sameName(keys[i].path, path)) {
                return i;
            }
        }
        return -1;
    }
    bool exists(const QString &path) const { return path.isEmpty() || find(path) >= 0; }

    /// The key at path, created (with every missing key on the way) when needed. Returns its
    /// index; new keys go after the last descendant of their parent.
    qsizetype create(const QString &path) {
        // The root key goes first, so it is also written first.
        if (path.isEmpty()) {
            const qsizetype i = find(path);
            if (i >= 0) {
                return i;
            }
            keys.prepend(RegKey{});
            return 0;
        }
        // Each step builds on the stored spelling of the parent, so existing spellings win: with
        // "Software" stored, create("SOFTWARE\New") yields "Software\New".
        const QStringList parts = path.split(u'\\');
        QString canonical;
        qsizetype index = -1;
        for (const QString &part : parts) {
            const QString parent = canonical;
            const QString wanted = parent.isEmpty() ? part : parent + u'\\' + part;
            index = find(wanted);
            if (index < 0) {
                // A new key goes after its parent and all of its descendants. With keys [A, A\B,
                // C], creating A\D starts at 1, skips A\B and inserts at 2, before C; top-level
                // keys are appended.
                qsizetype at = keys.size();
                if (!parent.isEmpty()) {
                    at = find(parent) + 1;
                    while (at < keys.size() && isBelow(keys[at].path, parent)) {
                        ++at;
                    }
                }
                keys.insert(at, RegKey{wanted, {}, {}});
                index = at;
            }
            canonical = keys[index].path;
        }
        return index;
    }

    // The pointer is into the key's value list and is invalid after any change to that list.
    RegValue *value(qsizetype keyIndex, const QString &name) {
        for (RegValue &v : keys[keyIndex].values) {
            if (sameName(v.name, name)) {
                return &v;
            }
        }
        return nullptr;
    }

    /// Names of the direct subkeys of path, in file order.
    QStringList children(const QString &path) const {
        QStringList names;
        // Skips the parent path and its backslash, then takes the first component, so a deeper key
        // names its top ancestor once: below "A", "A\B\C" gives "B".
        const qsizetype skip = path.isEmpty() ? 0 : path.size() + 1;
        for (const RegKey &key : keys) {
            if (!isBelow(key.path, path)) {
                continue;
            }
            const QString name = key.path.mid(skip).section(u'\\', 0, 0);
            if (!names.contains(name, Qt::CaseInsensitive)) {
                names.append(name);
            }
        }
        return names;
    }

    // Removes only the descendants; the key at path itself stays.
    void removeBelow(const QString &path) {
        keys.removeIf([&](const RegKey &key) { return isBelow(key.path, path); });
    }
};

// ---- text form ------------------------------------------------------------------------------

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// trimmed() also strips CR, so CR LF and LF lines read alike.
QByteArray trimmedBytes(const QByteArray &b) {
    return b.trimmed();
}

/// Reads a quoted text starting at pos (which holds the opening quote); pos ends after the
/// closing quote. \\ and \" are escapes; any other backslash stands for itself.
bool readQuoted(const QByteArray &line, qsizetype &pos, QByteArray &out) {
    // Returns false when no closing quote follows.
    out.clear();
    ++pos;
    while (pos < line.size()) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // "a\\b" reads as a\b, while "\n" keeps both the backslash and the n.
        if (c == '\\' && pos + 1 < line.size() && (line[pos + 1] == '\\' || line[pos + 1] == '"')) {
            out += line[pos + 1];
            pos += 2;
            continue;
        }
        out += c;
        ++pos;
    }
    return false;
}

// An empty list is zero bytes; each item needs one or two hex digits, so "0a, ff" gives two bytes
// and "123" fails.
bool parseHexList(const QByteArray &text, QByteArray &out) {
    out.clear();
    const QByteArray list = text.trimmed();
    if (list.isEmpty()) {
        return true;
    }
    for (const QByteArray &item : list.split(',')) {
        const QByteArray byte = item.trimmed();
        if (byte.isEmpty() || byte.size() > 2 || !isHexDigit(byte[0]) ||
            (byte.size() == 2 && !isHexDigit(byte[1]))) {
            return false;
        }
        out += char(byte.toUInt(nullptr, 16));
    }
    return true;
}

// Accepts "@" or a quoted name, then "=", then one of four data forms; any other line fails, and
// parseHive treats the file as damaged.
bool parseValueLine(const QByteArray &line, RegValue &value) {
    qsizetype pos = 0;
    if (line.startsWith('@')) {
        value.name.clear();
        pos = 1;
    } else if (line.startsWith('"')) {
        QByteArray name;
        if (!readQuoted(line, pos, name)) {
            return false;
        }
        value.name = decodeAnsiText(name);
    } else {
        return false;
    }
    // Blanks may stand between the name and "=".
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) {
        ++pos;
    }
    if (pos >= line.size() || line[pos] != '=') {
        return false;
    }
    const QByteArray data = line.mid(pos + 1).trimmed();
    if (data.startsWith('"')) {
        qsizetype at = 0;
        QByteArray text;
        // Anything but blanks after the closing quote is rejected.
        if (!readQuoted(data, at, text) || !data.mid(at).trimmed().isEmpty()) {
            return false;
        }
        value.type = REG_SZ;
        value.data = text + '\0';
        return true;
    }
    const QByteArray lower = data.toLower();
    if (lower.startsWith("dword:")) {
        const QByteArray digits = data.mid(6).trimmed();
        // At most eight hex digits, so the number fits 32 bits: "dword:0000002a" gives 42, stored
        // as 2a 00 00 00.
        if (digits.isEmpty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(), isHexDigit)) {
            return false;
        }
        const quint32 n = digits.toUInt(nullptr, 16);
        value.type = REG_DWORD;
        value.data = QByteArray(4, '\0');
        for (int i = 0; i < 4; ++i) {
            value.data[i] = char((n >> (8 * i)) & 0xff);
        }
        return true;
    }
    if (lower.startsWith("hex:")) {
        value.type = REG_BINARY;
        return parseHexList(data.mid(4), value.data);
    }
    if (lower.startsWith("hex(")) {
        const qsizetype close = data.indexOf("):");
        const QByteArray digits = data.mid(4, close - 4);
        if (close < 0 || digits.isEmpty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(), isHexDigit)) {
            return false;
        }
        // The type is taken from the digits as given, so any type number round-trips through the
        // hex form.
        value.type = int(digits.toUInt(nullptr, 16));
        return parseHexList(data.mid(close + 2), value.data);
    }
    return false;
}

/// Parses a hive file. Returns ERROR_BADDB for anything that is not a well-formed hive of this
/// root, so that a damaged file is never taken for an empty one.
long parseHive(const QByteArray &bytes, int hive, Hive &out) {
    // Any unrecognised line aborts the whole parse, leaving out reset, so a caller never works on
    // part of a file.
    out = Hive{};
    // Split on LF alone; any CR left at a line's end is removed by the trim.
    QList<QByteArray> lines = bytes.split('\n');
    bool sawHeader = false;
    qsizetype current = -1;
    // The current key's value names, case-folded, and their places: a key of many values is
    // read in one pass.
    QHash<QString, qsizetype> valueIndex;
    const QString root = rootName(hive);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = trimmedBytes(lines[i]);
        if (line.isEmpty()) {
            continue;
        }
        if (!sawHeader) {
            // The first non-blank line must be exactly REGEDIT4 after trimming.
            if (line != "REGEDIT4") {
                return ERROR_BADDB;
            }
            sawHeader = true;
            continue;
        }
        if (line.startsWith(';')) {
            if (current < 0) {
                out.headComments.append(line);
            } else {
                out.keys[current].comments.append(line);
            }
            continue;
        }
        if (line.startsWith('[')) {
            if (!line.endsWith(']')) {
                return ERROR_BADDB;
            }
            // The header must be the root name alone or the root name, a backslash and a path.
            const QString full = decodeAnsiText(line.mid(1, line.size() - 2));
            QString path;
            if (sameName(full, root)) {
                path.clear();
            } else if (full.size() > root.size() + 1 && full[root.size()] == u'\\' &&
                       sameName(QStringView(full).left(root.size()), root)) {
                path = full.mid(root.size() + 1);
                // Empty components, as in "A\\B" or a trailing backslash, mark the file as
                // damaged.
                if (path.split(u'\\').contains(QString())) {
                    return ERROR_BADDB;
                }
            } else {
                return ERROR_BADDB;
            }
            // A repeated header reopens the same key, case-insensitively, and valueIndex is
            // rebuilt from the values that key already has.
            current = out.create(path);
            valueIndex.clear();
            const QList<RegValue> &known = out.keys[current].values;
            for (qsizetype v = 0; v < known.size(); ++v) {
                valueIndex.insert(known[v].name.toCaseFolded(), v);
            }
            continue;
        }
        // A value line before any key header is damaged input.
        if (current < 0) {
            return ERROR_BADDB;
        }
        // A trailing backslash joins the next line (trimmed) onto this one, so one value can span
        // several lines.
        while (line.endsWith('\\') && i + 1 < lines.size()) {
            line.chop(1);
            line += trimmedBytes(lines[++i]);
        }
        RegValue value;
        if (!parseValueLine(line, value)) {
            return ERROR_BADDB;
        }
        QList<RegValue> &values = out.keys[current].values;
        const QString folded = value.name.toCaseFolded();
        // A repeated value name replaces the earlier data but keeps the earlier position.
        if (const auto place = valueIndex.constFind(folded); place != valueIndex.constEnd()) {
            values[*place] = value;
        } else {
            valueIndex.insert(folded, values.size());
            values.append(value);
        }
    }
    // A file of blank lines only has no header and is read as an empty hive.
    if (!sawHeader && !bytes.trimmed().isEmpty()) {
        return ERROR_BADDB;
    }
    return ERROR_SUCCESS;
}

// Escapes backslash and quote, the inverse of readQuoted.
QByteArray quoted(const QByteArray &text) {
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

// Two lowercase hex digits per byte, comma-separated, all on one line; empty data gives an empty
// list.
QByteArray hexList(const QByteArray &data) {
    QByteArray out;
    out.reserve(data.size() * 3);
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        out += QByteArray::number(uchar(data[i]), 16).rightJustified(2, '0');
    }
    return out;
}

// Text is written as a quoted string only when the data ends in its one NUL and holds no CR or LF,
// which would split the line on reading; other text falls through to the hex(type) form. Names are
// written as UTF-8.
QByteArray valueLine(const RegValue &v) {
    QByteArray line = v.name.isEmpty() ? QByteArray("@") : quoted(v.name.toUtf8());
    line += '=';
    const QByteArray &d = v.data;
    if (v.type == REG_SZ && d.endsWith('\0') && d.indexOf('\0') == d.size() - 1 &&
        !d.contains('\r') && !d.contains('\n')) {
        line += quoted(d.left(d.size() - 1));
    } else if (v.type == REG_DWORD && d.size() == 4) {
        quint32 n = 0;
        for (int i = 0; i < 4; ++i) {
            n |= quint32(uchar(d[i])) << (8 * i);
        }
        line += "dword:" + QByteArray::number(n, 16).rightJustified(8, '0');
    } else if (v.type == REG_BINARY) {
        line += "hex:" + hexList(d);
    } else {
        line += "hex(" + QByteArray::number(quint32(v.type), 16) + "):" + hexList(d);
    }
    return line;
}

// Always CR LF, with a blank line before each key header. The root key is skipped when it has
// neither values nor comments; other keys are written even when empty, so created keys survive.
QByteArray serializeHive(const Hive &h, int hive) {
    QByteArray out = "REGEDIT4\r\n";
    for (const QByteArray &c : h.headComments) {
        out += c + "\r\n";
    }
    const QByteArray root = rootName(hive).toString().toLatin1();
    for (const RegKey &key : h.keys) {
        if (key.path.isEmpty() && key.values.isEmpty() && key.comments.isEmpty()) {
            continue;
        }
        out += "\r\n[" + root;
        if (!key.path.isEmpty()) {
            out += '\\' + key.path.toUtf8();
        }
        out += "]\r\n";
        for (const QByteArray &c : key.comments) {
            out += c + "\r\n";
        }
        for (const RegValue &v : key.values) {
            out += valueLine(v) + "\r\n";
        }
    }
    return out;
}

// ---- files -------------------------------------------------------------------------------

QString hivePath(int hive) {
    // prefixPath may raise; the empty result makes callers answer ERROR_CANTOPEN.
    try {
        return prefixPath() +
               (hive == ClassesRoot ? QStringLiteral("/system.reg") : QStringLiteral("/user.reg"));
    } catch (const RuntimeError &) {
        return {};
    }
}

long loadHive(int hive, Hive &out) {
    out = Hive{};
    const QString path = hivePath(hive);
    if (path.isEmpty()) {
        return ERROR_CANTOPEN;
    }
    // The reason of a failed open decides, not a second look at the disk: a writer creating the
    // hive for the first time may rename it into place between the two.
    const int fd = ::open(encodeHostPath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is an empty hive; any other open failure is reported as access denied.
        return errno == ENOENT ? ERROR_SUCCESS // no hive yet: an empty one
                               : ERROR_ACCESS_DENIED;
    }
    QFile file;
    // The QFile adopts fd and closes it itself from here on.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return ERROR_CANTREAD;
    }
    // Reading one byte more than the limit tells a file of exactly the limit from a larger one.
    QByteArray bytes = file.read(MaxHiveSize + 1);
    if (file.error() != QFileDevice::NoError) {
        return ERROR_CANTREAD;
    }
    if (bytes.size() > MaxHiveSize) {
        return ERROR_BADDB;
    }
    // Editors that save as "UTF-8 with BOM" put a byte-order mark before "REGEDIT4".
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes.remove(0, 3);
    }
    return parseHive(bytes, hive, out);
}

/// Runs one change of a hive under its lock: re-read, change(hive, changed), replace when
/// changed. change returns the call's result; nothing is written unless it is ERROR_SUCCESS.
template <class F> long changeHive(int hive, F &&change) {
    const QString path = hivePath(hive);
    if (path.isEmpty()) {
        return ERROR_CANTOPEN;
    }
    // Exclusive lock on <hive>.lock for the read-change-replace cycle.
    platform::FileLock lock;
    // Failing to open or take the lock refuses the change before anything is read.
    if (!lock.open(path + QStringLiteral(".lock"), platform::FileLock::Kind::SideFile) ||
        lock.acquire() != platform::FileLock::Result::Locked) {
        return ERROR_ACCESS_DENIED;
    }
    Hive h;
    // Reloading under the lock means a change another writer made since any earlier read is kept.
    if (const long rc = loadHive(hive, h); rc != ERROR_SUCCESS) {
        return rc;
    }
    bool changed = false;
    // An unchanged hive is not rewritten, so the file stays untouched.
    if (const long rc = change(h, changed); rc != ERROR_SUCCESS || !changed) {
        return rc;
    }
    // A read-only hive stays as it is, as a read-only settings file does: the replacing rename
    // would otherwise put a writable file in its place (and root may write anything).
    if (host::isReadOnly(path)) {
        return ERROR_ACCESS_DENIED;
    }
    const QByteArray bytes = serializeHive(h, hive);
    // QSaveFile writes to a temporary file and renames it over the hive only on commit.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        return ERROR_CANTWRITE;
    }
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        // After cancelWriting, commit discards the temporary file and leaves the old hive in
        // place.
        out.commit();
        return ERROR_CANTWRITE;
    }
    return out.commit() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// ---- handles -----------------------------------------------------------------------------

struct OpenKey {
    // path uses the spelling stored in the hive when the handle was made.
    int hive = CurrentUser;
    QString path;
};

struct HandleTable {
    QMutex mutex;
    QHash<HKEY, OpenKey> open;
    // Each new handle takes the next value of this counter; entries stay in open until RegCloseKey
    // removes them.
    HKEY next = 0x1000;
};

HandleTable &handles() {
    static HandleTable table;
    return table;
}

// The predefined roots resolve to their hive's root without touching the table.
bool resolve(HKEY key, OpenKey &out) {
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER) {
        out = OpenKey{key == HKEY_CLASSES_ROOT ? ClassesRoot : CurrentUser, QString()};
        return true;
    }
    HandleTable &t = handles();
    QMutexLocker locker(&t.mutex);
    const auto it = t.open.constFind(key);
    if (it == t.open.constEnd()) {
        return false;
    }
    out = *it;
    return true;
}

HKEY newHandle(HKEY base, const OpenKey &key) {
    // Opening a root through its own predefined handle returns that same handle, so it gets no
    // table entry and closing it does nothing.
    if (key.path.isEmpty() && (base == HKEY_CLASSES_ROOT || base == HKEY_CURRENT_USER)) {
        return base;
    }
    HandleTable &t = handles();
    QMutexLocker locker(&t.mutex);
    const HKEY handle = t.next;
    t.next += 4;
    t.open.insert(handle, key);
    return handle;
}

// CR, LF or NUL would break the one-line-per-value text form.
bool hasBadCharacter(const QString &name) {
    return name.contains(u'\r') || name.contains(u'\n') || name.contains(QChar(u'\0'));
}

/// The path of subKey below base, normalised; an error code for a malformed path.
long joinPath(const QString &base, const QString &subKey, QString &out) {
    // A leading backslash is refused and trailing ones are dropped: with base "Software", "App\"
    // gives "Software\App", and "" gives the base itself.
    QString sub = subKey;
    if (sub.startsWith(u'\\')) {
        return ERROR_BAD_PATHNAME;
    }
    while (sub.endsWith(u'\\')) {
        sub.chop(1);
    }
    if (sub.isEmpty()) {
        out = base;
        return ERROR_SUCCESS;
    }
    for (const QString &part : sub.split(u'\\')) {
        if (part.isEmpty()) {
            return ERROR_BAD_PATHNAME;
        }
        if (part.size() > MaxKeyNameLength || hasBadCharacter(part)) {
            return ERROR_INVALID_PARAMETER;
        }
    }
    out = base.isEmpty() ? sub : base + u'\\' + sub;
    return ERROR_SUCCESS;
}

long checkValueName(const QString &name) {
    if (name.size() > MaxValueNameLength || hasBadCharacter(name)) {
        return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

/// Loads the hive of an open key for a read; ERROR_SUCCESS when the key still exists.
long readOpenKey(HKEY key, OpenKey &k, Hive &h) {
    // Resolves the handle, loads its hive and checks that the key is still there.
    if (!resolve(key, k)) {
        return ERROR_INVALID_HANDLE;
    }
    if (const long rc = loadHive(k.hive, h); rc != ERROR_SUCCESS) {
        return rc;
    }
    return h.exists(k.path) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

/// Runs change(hive, changed) on the hive of an open key (see changeHive), once the key is
/// known to exist.
template <class F> long changeOpenKey(const OpenKey &k, F &&change) {
    // The existence check runs under the hive lock, on the freshly loaded hive.
    return changeHive(k.hive, [&](Hive &h, bool &changed) -> long {
        if (!h.exists(k.path)) {
            return ERROR_KEY_DELETED;
        }
        return change(h, changed);
    });
}

} // namespace

// Only the two predefined roots have a file; any other handle gives an empty path.
QString hiveFilePath(HKEY root) {
    if (root == HKEY_CLASSES_ROOT) {
        return hivePath(ClassesRoot);
    }
    if (root == HKEY_CURRENT_USER) {
        return hivePath(CurrentUser);
    }
    return {};
}

long RegCreateKeyA(HKEY key, const QString &subKey, HKEY *result) {
    OpenKey base;
    if (!resolve(key, base)) {
        return ERROR_INVALID_HANDLE;
    }
    if (!result) {
        return ERROR_INVALID_PARAMETER;
    }
    QString path;
    if (const long rc = joinPath(base.path, subKey, path); rc != ERROR_SUCCESS) {
        return rc;
    }
    QString canonical;
    // The change runs under the hive lock; canonical receives the stored spelling of the key.
    const long rc = changeHive(base.hive, [&](Hive &h, bool &changed) -> long {
        if (!h.exists(base.path)) {
            return ERROR_KEY_DELETED;
        }
        if (path.isEmpty()) {
            return ERROR_SUCCESS;
        }
        const qsizetype before = h.keys.size();
        canonical = h.keys[h.create(path)].path;
        // Only inserted keys count as a change, so creating an existing key writes nothing.
        changed = h.keys.size() != before;
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    *result = newHandle(key, OpenKey{base.hive, path.isEmpty() ? base.path : canonical});
    return ERROR_SUCCESS;
}

// A read without the lock; the key must exist, otherwise ERROR_FILE_NOT_FOUND.
long RegOpenKey(HKEY key, const QString &subKey, HKEY *result) {
    OpenKey base;
    if (!resolve(key, base)) {
        return ERROR_INVALID_HANDLE;
    }
    if (!result) {
        return ERROR_INVALID_PARAMETER;
    }
    QString path;
    if (const long rc = joinPath(base.path, subKey, path); rc != ERROR_SUCCESS) {
        return rc;
    }
    Hive h;
    if (const long rc = loadHive(base.hive, h); rc != ERROR_SUCCESS) {
        return rc;
    }
    if (!h.exists(base.path)) {
        return ERROR_KEY_DELETED;
    }
    if (!h.exists(path)) {
        return ERROR_FILE_NOT_FOUND;
    }
    const qsizetype i = h.find(path);
    *result = newHandle(key, OpenKey{base.hive, i >= 0 ? h.keys[i].path : path});
    return ERROR_SUCCESS;
}

long RegSetValueExA(HKEY key, const QString &name, int type, const QByteArray &data) {
    OpenKey k;
    if (!resolve(key, k)) {
        return ERROR_INVALID_HANDLE;
    }
    if (const long rc = checkValueName(name); rc != ERROR_SUCCESS) {
        return rc;
    }
    return changeOpenKey(k, [&](Hive &h, bool &changed) -> long {
        // The key is known to exist, so this only finds it, except for an unstored root, which is
        // prepended.
        const qsizetype index = h.create(k.path);
        if (RegValue *v = h.value(index, name)) {
            // Setting the same type and data counts as no change and writes nothing.
            changed = v->type != type || v->data != data;
            v->type = type;
            v->data = data;
        } else {
            h.keys[index].values.append(RegValue{name, type, data});
            changed = true;
        }
        return ERROR_SUCCESS;
    });
}

long RegQueryValueExA(HKEY key, const QString &name, int *type, QByteArray *data, quint32 *size) {
    OpenKey k;
    Hive h;
    if (const long rc = readOpenKey(key, k, h); rc != ERROR_SUCCESS) {
        return rc;
    }
    const qsizetype index = h.find(k.path);
    const RegValue *v = index >= 0 ? h.value(index, name) : nullptr;
    if (!v) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (type) {
        *type = v->type;
    }
    // size is in/out: capacity on entry, actual size on return. With a capacity of 4 and 10 bytes
    // of data, *size becomes 10, ERROR_MORE_DATA is returned and data is left as it was.
    if (size) {
        const quint32 capacity = *size;
        *size = quint32(v->data.size());
        if (data && capacity < quint32(v->data.size())) {
            return ERROR_MORE_DATA;
        }
    }
    if (data) {
        *data = v->data;
    }
    return ERROR_SUCCESS;
}

long RegDeleteValue(HKEY key, const QString &name) {
    OpenKey k;
    if (!resolve(key, k)) {
        return ERROR_INVALID_HANDLE;
    }
    // Removes every value of that name, ignoring case; when none matches, the file is left
    // unwritten.
    return changeOpenKey(k, [&](Hive &h, bool &changed) -> long {
        const qsizetype index = h.find(k.path);
        if (index < 0 || h.keys[index].values.removeIf(
                             [&](const RegValue &v) { return sameName(v.name, name); }) == 0) {
            return ERROR_FILE_NOT_FOUND;
        }
        changed = true;
        return ERROR_SUCCESS;
    });
}

long RegEnumValue(HKEY key, int index, QString *name, int *type, QByteArray *data) {
    OpenKey k;
    Hive h;
    if (const long rc = readOpenKey(key, k, h); rc != ERROR_SUCCESS) {
        return rc;
    }
    // Indexes follow file order in a freshly loaded hive, so a change between calls shifts them.
    if (index < 0) {
        return ERROR_INVALID_PARAMETER;
    }
    const qsizetype i = h.find(k.path);
    if (i < 0 || index >= h.keys[i].values.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    const RegValue &v = h.keys[i].values[index];
    if (name) {
        *name = v.name;
    }
    if (type) {
        *type = v.type;
    }
    if (data) {
        *data = v.data;
    }
    return ERROR_SUCCESS;
}

long RegEnumAllValues(HKEY key, QList<RegNamedValue> *values) {
    OpenKey k;
    Hive h;
    if (const long rc = readOpenKey(key, k, h); rc != ERROR_SUCCESS) {
        return rc;
    }
    // values is dereferenced without a check; the key's values are copied in file order.
    values->clear();
    if (const qsizetype i = h.find(k.path); i >= 0) {
        for (const RegValue &v : std::as_const(h.keys[i].values)) {
            values->append({v.name, v.type, v.data});
        }
    }
    return ERROR_SUCCESS;
}

long RegEnumKey(HKEY key, int index, QString *name) {
    OpenKey k;
    Hive h;
    if (const long rc = readOpenKey(key, k, h); rc != ERROR_SUCCESS) {
        return rc;
    }
    if (index < 0) {
        return ERROR_INVALID_PARAMETER;
    }
    // The subkey list is recomputed from the file on each call.
    const QStringList names = h.children(k.path);
    if (index >= names.size()) {
        return ERROR_NO_MORE_ITEMS;
    }
    if (name) {
        *name = names[index];
    }
    return ERROR_SUCCESS;
}

long RegDeleteKey(HKEY key, const QString &subKey) {
    OpenKey k;
    if (!resolve(key, k)) {
        return ERROR_INVALID_HANDLE;
    }
    QString path;
    if (const long rc = joinPath(k.path, subKey, path); rc != ERROR_SUCCESS) {
        return rc;
    }
    if (path.isEmpty()) {
        // The hive's root cannot be deleted.
        return ERROR_ACCESS_DENIED;
    }
    return changeOpenKey(k, [&](Hive &h, bool &changed) -> long {
        const qsizetype i = h.find(path);
        if (i < 0) {
            return ERROR_FILE_NOT_FOUND;
        }
        // A key with subkeys is refused; an empty subKey deletes the open key itself, and its
        // handle then answers ERROR_KEY_DELETED.
        if (!h.children(path).isEmpty()) {
            return ERROR_ACCESS_DENIED;
        }
        h.keys.remove(i);
        changed = true;
        return ERROR_SUCCESS;
    });
}

long RegDeleteTree(HKEY key, const QString &subKey) {
    OpenKey k;
    if (!resolve(key, k)) {
        return ERROR_INVALID_HANDLE;
    }
    QString path;
    if (const long rc = joinPath(k.path, subKey, path); rc != ERROR_SUCCESS) {
        return rc;
    }
    // With an empty subKey the open key keeps existing: its subtree and values go, but its
    // comments stay.
    const bool keepKey = path == k.path;
    return changeOpenKey(k, [&](Hive &h, bool &changed) -> long {
        // The root "" always exists, so clearing it removes every key and the root's values.
        if (!h.exists(path)) {
            return ERROR_FILE_NOT_FOUND;
        }
        const qsizetype before = h.keys.size();
        h.removeBelow(path);
        changed = h.keys.size() != before;
        const qsizetype i = h.find(path);
        if (i >= 0) {
            if (keepKey) {
                changed = changed || !h.keys[i].values.isEmpty();
                h.keys[i].values.clear();
            } else {
                h.keys.remove(i);
                changed = true;
            }
        }
        return ERROR_SUCCESS;
    });
}

long RegCloseKey(HKEY key) {
    // Closing a predefined root always succeeds; an unknown or already closed handle gives
    // ERROR_INVALID_HANDLE.
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER) {
        return ERROR_SUCCESS;
    }
    HandleTable &t = handles();
    QMutexLocker locker(&t.mutex);
    return t.open.remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

} // namespace platform
