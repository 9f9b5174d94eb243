/*
 * Maps Windows-style paths onto host paths and back, keeping drive mappings, the current drive and
 * per-drive current folders in one process-wide State under a recursive mutex. normalise turns a
 * given path into a full "X:\" path, checking characters, device names and length. resolveOnHost
 * then walks that path under the drive's host root, matching each name exactly or else ignoring
 * case. toWindowsPath goes the other way through the longest drive root holding a host path. Host
 * bytes that are not UTF-8, and characters a Windows name cannot hold, travel as characters offset
 * from StandInBase, which the encode, decode and spelling functions convert.
 */
#include "platform/WinPath.h"

#include "platform/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRecursiveMutex>
#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace platform {

namespace {

// Longest full path normalise accepts, counted in UTF-16 units including the "X:\" part.
constexpr int MaxPathLength = 259;

// One mapped drive as saved in drives.ini. A capacity of 0 means none was given.
struct DriveEntry {
    QString root; // as stored: absolute, or relative to the prefix
    bool removable = false;
    qint64 capacity = 0;
};

// The loaded flags make loadDrives and initCurrent do their work once, until setPrefixPath clears
// them. prefixCreated stays false while mkpath fails, so creation is retried.
struct State {
    // Recursive because locked functions call others that lock again, e.g. normalise calls
    // initCurrent, which calls toWindowsPath.
    QRecursiveMutex mutex;
    QString prefixOverride;
    QString prefix;
    bool prefixCreated = false;
    bool drivesLoaded = false;
    QMap<QChar, DriveEntry> drives;
    bool currentLoaded = false;
    QChar currentDrive;
    QMap<QChar, QString> currentFolders;
};

// A function-local static, built on first use.
State &state() {
    static State s;
    return s;
}

// A and B are always removable, whether mapped or not.
bool isRemovableLetter(QChar letter) {
    return letter == u'A' || letter == u'B';
}

bool isAsciiLetter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

QString joinHost(const QString &folder, const QString &name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString drivesFile() {
    return prefixPath() + QStringLiteral("/drives.ini");
}

// A relative root lies under the prefix: the default C root "drive_c" becomes "<prefix>/drive_c".
QString absoluteRoot(const DriveEntry &entry) {
    if (entry.root.isEmpty()) {
        return {};
    }
    if (QDir::isAbsolutePath(entry.root)) {
        return QDir::cleanPath(entry.root);
    }
    return QDir::cleanPath(prefixPath() + u'/' + entry.root);
}

// Rewrites the whole file from the map, one group per letter holding root, removable and capacity.
void saveDrives() {
    State &s = state();
    QSettings ini(drivesFile(), QSettings::IniFormat);
    ini.clear();
    for (auto it = s.drives.cbegin(); it != s.drives.cend(); ++it) {
        ini.beginGroup(QString(it.key()));
        ini.setValue(QStringLiteral("root"), it->root);
        ini.setValue(QStringLiteral("removable"), it->removable);
        ini.setValue(QStringLiteral("capacity"), it->capacity);
        ini.endGroup();
    }
    ini.sync();
}

// Without drives.ini, this maps C to drive_c in the prefix and Z to the host root, then saves
// them. Otherwise it reads each single-letter group, upper-cased, and drops other groups and
// entries with an empty root.
void loadDrives() {
    State &s = state();
    if (s.drivesLoaded) {
        return;
    }
    s.drivesLoaded = true;
    s.drives.clear();
    const QString file = drivesFile();
    if (!QFileInfo::exists(file)) {
        s.drives.insert(u'C', DriveEntry{QStringLiteral("drive_c"), false, 0});
        s.drives.insert(u'Z', DriveEntry{QStringLiteral("/"), false, 0});
        saveDrives();
        return;
    }
    QSettings ini(file, QSettings::IniFormat);
    const QStringList groups = ini.childGroups();
    for (const QString &group : groups) {
        if (group.size() != 1 || !isAsciiLetter(group[0])) {
            continue;
        }
        const QChar letter = group[0].toUpper();
        ini.beginGroup(group);
        DriveEntry entry;
        entry.root = ini.value(QStringLiteral("root")).toString();
        entry.removable =
            isRemovableLetter(letter) || ini.value(QStringLiteral("removable"), false).toBool();
        entry.capacity = ini.value(QStringLiteral("capacity"), 0).toLongLong();
        // Zero or below means no capacity was stored: A and B then get FloppyCapacity, and other
        // letters stay 0.
        if (entry.capacity <= 0) {
            entry.capacity = isRemovableLetter(letter) ? FloppyCapacity : 0;
        }
        ini.endGroup();
        if (!entry.root.isEmpty()) {
            s.drives.insert(letter, entry);
        }
    }
}

// Backslash and slash are not listed, since callers split on them or check them separately.
bool isBadCharacter(QChar c) {
    if (c.unicode() < 32) {
        return true;
    }
    switch (c.unicode()) {
    case '<':
    case '>':
    case '"':
    case '|':
    case '?':
    case '*':
    case ':':
        return true;
    default:
        return false;
    }
}

// Only the part before the first dot counts, with trailing blanks removed. So "con.txt" and "Nul "
// are device names, while "COM0" and "CONSOLE" are not.
bool isDeviceName(const QString &component) {
    QString base = component.section(u'.', 0, 0);
    while (base.endsWith(u' ')) {
        base.chop(1);
    }
    base = base.toUpper();
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"),
                                      QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (fixed.contains(base)) {
        return true;
    }
    if (base.size() == 4 &&
        (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        return base[3] >= u'1' && base[3] <= u'9';
    }
    return false;
}

constexpr char16_t StandInBase = 0xF000;
// The stand-ins of the bytes 0x80 to 0xFF.
constexpr char16_t FirstByteStandIn = StandInBase + 0x80;
constexpr char16_t LastByteStandIn = StandInBase + 0xFF;

// Characters a Windows name cannot hold anywhere, and so get a stand-in wherever they are.
bool needsStandIn(char32_t c) {
    return (c >= 1 && c < 32) || c == u'"' || c == u'*' || c == u':' || c == u'<' || c == u'>' ||
           c == u'?' || c == u'|' || c == u'\\';
}

bool isByteStandIn(char32_t c) {
    return c >= FirstByteStandIn && c <= LastByteStandIn;
}

// The stand-in of a character (not of a byte).
bool isCharacterStandIn(char32_t u) {
    // Below FirstByteStandIn, only offsets of characters needsStandIn marks, of dot and of blank
    // count. So StandInBase+':' counts, and StandInBase+'A' does not.
    if (u < StandInBase || u >= FirstByteStandIn) {
        return false;
    }
    const char32_t original = u - StandInBase;
    return needsStandIn(original) || original == u'.' || original == u' ';
}

bool isStandIn(QChar c) {
    return isCharacterStandIn(c.unicode()) || isByteStandIn(c.unicode());
}

// Length of the well-formed UTF-8 sequence at bytes[i] (1 to 4), 0 when it is not one.
int utf8SequenceLength(QByteArrayView bytes, qsizetype i, char32_t *codePoint) {
    // Example: C3 A9 has lead C3, giving length 2. c starts as 0xC3 & 0x1F = 3, then becomes (3 <<
    // 6) | (0xA9 & 0x3F) = 0xE9, so U+00E9 is returned with length 2.
    const auto at = [&](qsizetype k) { return uchar(bytes[k]); };
    const uchar lead = at(i);
    int length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    // Continuation bytes, C0, C1 and F5 to FF as leads all reach the else and give 0; C0 and C1
    // could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    // This also rejects a sequence running past the end, so the loop below never reads out of
    // range.
    if (i + length > bytes.size() || at(i + 1) < low || at(i + 1) > high) {
        return 0;
    }
    char32_t c = lead & (0xFF >> (length + 1));
    for (int k = 1; k < length; ++k) {
        const uchar next = at(i + k);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (next & 0x3F);
    }
    *codePoint = c;
    return length;
}

// Windows drops trailing dots and blanks of a component ("readme." is "readme").
QString trimComponent(QString component) {
    // Input made only of dots and blanks becomes empty, and normalise skips it.
    while (!component.isEmpty() && (component.endsWith(u'.') || component.endsWith(u' '))) {
        component.chop(1);
    }
    return component;
}

void initCurrent();

// A drive without a ChDir has its root as current folder, e.g. "D:\".
QString currentFolderOf(QChar letter) {
    State &s = state();
    initCurrent();
    return s.currentFolders.value(letter, QString(letter) + QStringLiteral(":\\"));
}

// Builds the normalised full path; when allowWildcards, the last component may hold * and ?.
QString normalise(const QString &winPath, bool allowWildcards) {
    State &s = state();
    QMutexLocker lock(&s.mutex);
    QString path = winPath;
    path.replace(u'/', u'\\');
    // Paths starting with two backslashes are refused.
    if (path.startsWith(QLatin1String("\\\\"))) {
        raiseError(vberr::BadFileName, winPath);
    }
    QString base;
    QString rest;
    // Four forms: "X:\..." starts at the root of X, unchecked against the map here. "X:name"
    // starts at X's current folder, and X must be mapped. "\..." starts at the root of the current
    // drive. Anything else starts at the current folder.
    if (path.size() >= 2 && path[1] == u':') {
        if (!isAsciiLetter(path[0])) {
            raiseError(vberr::BadFileName, winPath);
        }
        const QChar letter = path[0].toUpper();
        rest = path.mid(2);
        if (rest.startsWith(u'\\')) {
            base = QString(letter) + QStringLiteral(":\\");
        } else {
            loadDrives();
            if (!driveInfo(letter)) {
                raiseError(vberr::DeviceUnavailable, winPath);
            }
            base = currentFolderOf(letter);
        }
    } else if (path.startsWith(u'\\')) {
        initCurrent();
        base = QString(s.currentDrive) + QStringLiteral(":\\");
        rest = path;
    } else {
        initCurrent();
        base = currentFolderOf(s.currentDrive);
        rest = path;
    }
    // mid(3) drops "X:\". For example, base "C:\A\B" and rest "..\c" give [A, B], then [A], then
    // [A, c], so the result is "C:\A\c". A ".." at the root is ignored.
    QStringList components = base.mid(3).split(u'\\', Qt::SkipEmptyParts);
    const QStringList given = rest.split(u'\\', Qt::SkipEmptyParts);
    for (int i = 0; i < given.size(); ++i) {
        const QString &raw = given[i];
        if (raw == QLatin1String(".")) {
            continue;
        }
        if (raw == QLatin1String("..")) {
            if (!components.isEmpty()) {
                components.removeLast();
            }
            continue;
        }
        const bool last = i == given.size() - 1;
        // Trailing dots and blanks are kept only on a wildcard last component, so a pattern like
        // "*." survives. A name such as "..." trims to empty and is skipped.
        const QString component = (allowWildcards && last) ? raw : trimComponent(raw);
        if (component.isEmpty()) {
            continue;
        }
        for (QChar c : component) {
            if (allowWildcards && last && (c == u'*' || c == u'?')) {
                continue;
            }
            if (isBadCharacter(c)) {
                raiseError(vberr::BadFileName, winPath);
            }
        }
        if (isDeviceName(component)) {
            raiseError(vberr::BadFileName, winPath);
        }
        components.append(component);
    }
    const QString full = base.left(3) + components.join(u'\\');
    if (full.size() > MaxPathLength) {
        raiseError(vberr::PathNotFound, winPath);
    }
    return full;
}

QString resolveOnHost(const QString &fullPath) {
    // Expects a full path from normalise: letter, colon, backslash.
    const QChar letter = fullPath[0];
    const std::optional<DriveInfo> info = driveInfo(letter);
    if (!info) {
        raiseError(vberr::DeviceUnavailable, fullPath);
    }
    // A mapped drive whose root is not an existing folder raises DiskNotReady when removable,
    // otherwise DeviceUnavailable.
    if (!info->ready) {
        raiseError(info->removable ? vberr::DiskNotReady : vberr::DeviceUnavailable, fullPath);
    }
    QString current = info->hostRoot;
    bool missing = false;
    const QStringList components = fullPath.mid(3).split(u'\\', Qt::SkipEmptyParts);
    for (const QString &spelled : components) {
        const QString component = hostSpelling(spelled);
        if (component == QLatin1String(".") || component == QLatin1String("..")) {
            // Stand-ins for dots never climb out of a folder.
            raiseError(vberr::BadFileName, fullPath);
        }
        const QString exact = joinHost(current, component);
        // Once a name is not found, the remaining names are appended as given, with no further
        // lookups.
        if (missing) {
            current = exact;
            continue;
        }
        if (host::entryState(exact).exists) {
            current = exact;
            continue;
        }
        // The exact spelling is tried first, then a case-insensitive match in the folder, so
        // "readme.txt" finds an existing "README.TXT".
        const QString match = host::findEntryIgnoringCase(current, component);
        if (match.isEmpty()) {
            missing = true;
            current = exact;
        } else {
            current = joinHost(current, match);
        }
    }
    return current;
}

void initCurrent() {
    State &s = state();
    if (s.currentLoaded) {
        return;
    }
    s.currentLoaded = true;
    s.currentDrive = u'C';
    // Starts on C. If the host working folder maps to a drive, that drive becomes current, with
    // the working folder as its current folder.
    const QString here = toWindowsPath(host::workingFolder());
    if (!here.isEmpty()) {
        s.currentDrive = here[0];
        s.currentFolders.insert(here[0], here);
    }
}

// Host path with its existing part made canonical (symbolic links resolved).
QString canonicalForm(const QString &absolute) {
    // Strips names from the end until one is reached on the host. With only "/a" present, "/a/b/c"
    // canonicalises "/a" and appends "/b/c". If no slash is left to strip at, or canonicalPath
    // gives empty, the path is returned unchanged.
    QString existing = absolute;
    QString tail;
    while (!existing.isEmpty() && !host::entryState(existing).reached) {
        const int slash = existing.lastIndexOf(u'/');
        if (slash <= 0) {
            return absolute;
        }
        tail = existing.mid(slash) + tail;
        existing = existing.left(slash);
    }
    const QString canonical = host::canonicalPath(existing);
    return canonical.isEmpty() ? absolute : QDir::cleanPath(canonical + tail);
}

bool rootContains(const QString &root, const QString &path) {
    // "/" holds every absolute path. Any other root holds itself and what follows it after a
    // slash, so "/a" holds "/a/b" but not "/ab".
    if (root == QLatin1String("/")) {
        return path.startsWith(u'/');
    }
    return path == root || path.startsWith(root + u'/');
}

} // namespace

QString defaultPrefixPath() {
    // A relative XDG_DATA_HOME does not count, as the XDG Base Directory rules say; nor does a
    // HOME that is unset or relative, which would put the machine in whatever folder is current.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(data)) {
        return QDir::cleanPath(data + QStringLiteral("/brannoway"));
    }
    const QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(home)) {
        // Empty means no default, which prefixPath turns into an error.
        return {};
    }
    return QDir::cleanPath(home + QStringLiteral("/.local/share/brannoway"));
}

bool prefixKnown() {
    State &s = state();
    QMutexLocker lock(&s.mutex);
    // Asks the same sources prefixPath reads, without creating folders or raising.
    return !s.prefix.isEmpty() || !s.prefixOverride.isEmpty() ||
           !qEnvironmentVariable("BRANNOWAY_PREFIX").isEmpty() || !defaultPrefixPath().isEmpty();
}

QString prefixPath() {
    State &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.prefix.isEmpty()) {
        // The override comes first, then BRANNOWAY_PREFIX, then defaultPrefixPath. A relative
        // value is resolved against the process's current folder on first call and then cached.
        QString prefix = s.prefixOverride;
        if (prefix.isEmpty()) {
            prefix = qEnvironmentVariable("BRANNOWAY_PREFIX");
        }
        s.prefix = prefix.isEmpty() ? defaultPrefixPath()
                                    : QDir::cleanPath(QDir::current().absoluteFilePath(prefix));
        if (s.prefix.isEmpty()) {
            raiseError(vberr::PathNotFound,
                       QStringLiteral("no prefix: set BRANNOWAY_PREFIX or HOME"));
        }
    }
    if (!s.prefixCreated) {
        // If mkpath fails, the next call tries again.
        s.prefixCreated = QDir().mkpath(s.prefix + QStringLiteral("/drive_c/WINDOWS/SYSTEM"));
    }
    return s.prefix;
}

void setPrefixPath(const QString &hostPath) {
    State &s = state();
    QMutexLocker lock(&s.mutex);
    // Clears everything built from the old prefix, so it is read again on next use. currentDrive
    // is set again by initCurrent once currentLoaded is false.
    s.prefixOverride = hostPath;
    s.prefix.clear();
    s.prefixCreated = false;
    s.drivesLoaded = false;
    s.drives.clear();
    s.currentLoaded = false;
    s.currentFolders.clear();
}

QList<DriveInfo> drives() {
    State &s = state();
    QMutexLocker lock(&s.mutex);
    loadDrives();
    QList<DriveInfo> result;
    for (auto it = s.drives.cbegin(); it != s.drives.cend(); ++it) {
        // driveInfo has a value for every letter in the map, so the dereference holds.
        result.append(*driveInfo(it.key()));
    }
    return result;
}

std::optional<DriveInfo> driveInfo(QChar letter) {
    State &s = state();
    QMutexLocker lock(&s.mutex);
    loadDrives();
    letter = letter.toUpper();
    const auto it = s.drives.constFind(letter);
    if (it == s.drives.cend()) {
        // Unmapped A and B still yield a removable, not-ready drive with no root, so they raise
        // DiskNotReady rather than DeviceUnavailable.
        if (isRemovableLetter(letter)) {
            return DriveInfo{letter, QString(), true, false, FloppyCapacity};
        }
        return std::nullopt;
    }
    const QString root = absoluteRoot(*it);
    // ready is true only while the root is an existing folder.
    return DriveInfo{letter, root, it->removable, host::entryState(root).folder, it->capacity};
}

void mapDrive(QChar letter, const QString &hostRoot, bool removable, qint64 capacity) {
    State &s = state();
    QMutexLocker lock(&s.mutex);
    if (!isAsciiLetter(letter) || hostRoot.isEmpty()) {
        raiseError(vberr::InvalidProcedureCall, hostRoot);
    }
    loadDrives();
    letter = letter.toUpper();
    DriveEntry entry;
    // Relative roots are kept as given and resolved under the prefix when read. Any earlier
    // mapping of the letter is replaced and saved at once.
    entry.root = QDir::isAbsolutePath(hostRoot) ? QDir::cleanPath(hostRoot) : hostRoot;
    entry.removable = removable || isRemovableLetter(letter);
    entry.capacity = capacity > 0 ? capacity : (isRemovableLetter(letter) ? FloppyCapacity : 0);
    s.drives.insert(letter, entry);
    saveDrives();
}

void unmapDrive(QChar letter) {
    State &s = state();
    QMutexLocker lock(&s.mutex);
    loadDrives();
    letter = letter.toUpper();
    if (s.drives.remove(letter) > 0) {
        saveDrives();
    }
    // The letter's current folder is dropped even when it had no mapping.
    s.currentFolders.remove(letter);
}

qint64 volumeCapacity(const QString &winPath) {
    // Relative paths use the current drive. A fixed drive mapped without a capacity gives 0.
    const QString full = fullWindowsPath(winPath);
    const std::optional<DriveInfo> info = driveInfo(full[0]);
    if (!info) {
        raiseError(vberr::DeviceUnavailable, winPath);
    }
    return info->capacity;
}

QString toHostPath(const QString &winPath) {
    return resolveOnHost(normalise(winPath, false));
}

QString toWindowsPath(const QString &hostPath) {
    if (hostPath.isEmpty()) {
        return {};
    }
    State &s = state();
    QMutexLocker lock(&s.mutex);
    loadDrives();
    const QString absolute = QDir::cleanPath(
        QDir::isAbsolutePath(hostPath) ? hostPath : host::workingFolder() + u'/' + hostPath);
    const QString canonical = canonicalForm(absolute);
    QChar bestLetter;
    QString bestRest;
    qsizetype bestLength = -1;
    for (auto it = s.drives.cbegin(); it != s.drives.cend(); ++it) {
        const QString root = absoluteRoot(*it);
        // Both the root and its canonical form are tried against both the path and its canonical
        // form, so links on either side still match. The longest root wins: with C at "/p/drive_c"
        // and Z at "/", the path "/p/drive_c/x" gives "C:\x".
        const QString roots[] = {root, canonicalForm(root)};
        const QString paths[] = {absolute, canonical};
        for (const QString &r : roots) {
            for (const QString &p : paths) {
                if (rootContains(r, p) && r.size() > bestLength) {
                    bestLength = r.size();
                    bestLetter = it.key();
                    bestRest = r == QLatin1String("/") ? p.mid(1) : p.mid(r.size() + 1);
                }
            }
        }
    }
    if (bestLength < 0) {
        return {};
    }
    QStringList names = bestRest.split(u'/', Qt::SkipEmptyParts);
    for (QString &name : names) {
        // Read again as the host reads the name, so that a stand-in character the text holds
        // itself is the name's bytes, not the character it stands for.
        name = windowsSpelling(decodeHostPath(encodeHostPath(name)));
        // A name windowsSpelling cannot spell makes the whole result empty.
        if (name.isEmpty()) {
            return {};
        }
    }
    return QString(bestLetter) + QStringLiteral(":\\") + names.join(u'\\');
}

QString decodeHostPath(QByteArrayView bytes) {
    // The common case, checked by Qt's fast decoder: UTF-8 without U+FFFD (which may stand for
    // bytes it could not read) and without private-use characters of the stand-ins' block.
    QString text = QString::fromUtf8(bytes);
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.unicode() == 0xFFFD || (c.unicode() & 0xFF00) == StandInBase;
        })) {
        return text;
    }
    // Byte by byte: ASCII is kept, and each byte outside well-formed UTF-8 becomes StandInBase
    // plus the byte, e.g. 0xFF becomes U+F0FF.
    text.clear();
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar byte = uchar(bytes[i]);
        if (byte < 0x80) {
            text += QChar(byte);
            ++i;
            continue;
        }
        char32_t c = 0;
        const int length = utf8SequenceLength(bytes, i, &c);
        if (length == 0) {
            text += QChar(char16_t(StandInBase + byte));
            ++i;
            continue;
        }
        if (isCharacterStandIn(c) || isByteStandIn(c)) {
            for (int k = 0; k < length; ++k) {
                text += QChar(char16_t(StandInBase + uchar(bytes[i + k])));
            }
        } else {
            const char32_t one[1] = {c};
            text += QString::fromUcs4(one, 1);
        }
        i += length;
    }
    return text;
}

QByteArray encodeHostPath(const QString &hostPath) {
    if (std::none_of(hostPath.cbegin(), hostPath.cend(),
                     [](QChar c) { return isByteStandIn(c.unicode()); })) {
        return hostPath.toUtf8();
    }
    QByteArray bytes;
    bytes.reserve(hostPath.size() + 8);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= hostPath.size(); ++i) {
        if (i < hostPath.size() && !isByteStandIn(hostPath[i].unicode())) {
            continue;
        }
        bytes += QStringView(hostPath).mid(runStart, i - runStart).toUtf8();
        if (i < hostPath.size()) {
            bytes += char(hostPath[i].unicode() - StandInBase);
        }
        runStart = i + 1;
    }
    return bytes;
}

QString hostNameOfText(const QString &text) {
    return decodeHostPath(text.toUtf8());
}

QString hostPathOfUrl(const QUrl &url) {
    // The path is taken percent-encoded, then turned into raw bytes, so bytes that are not UTF-8
    // reach decodeHostPath intact.
    return decodeHostPath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString windowsSpelling(const QString &hostName) {
    QString spelled;
    spelled.reserve(hostName.size());
    qsizetype keep = hostName.size();
    while (keep > 0 && (hostName[keep - 1] == u'.' || hostName[keep - 1] == u' ')) {
        --keep;
    }
    for (qsizetype i = 0; i < hostName.size(); ++i) {
        const QChar c = hostName[i];
        if (isCharacterStandIn(c.unicode())) {
            return {};
        }
        spelled += (i >= keep || needsStandIn(c.unicode()))
                       ? QChar(char16_t(StandInBase + c.unicode()))
                       : c;
    }
    return spelled;
}

QString hostSpelling(const QString &text) {
    if (std::none_of(text.cbegin(), text.cend(),
                     [](QChar c) { return isCharacterStandIn(c.unicode()); })) {
        return text;
    }
    QString host = text;
    for (QChar &c : host) {
        if (isCharacterStandIn(c.unicode())) {
            c = QChar(char16_t(c.unicode() - StandInBase));
        }
    }
    return host;
}

bool hasStandIns(const QString &text) {
    return std::any_of(text.begin(), text.end(), isStandIn);
}

QString windowsSpellingOfPath(const QString &storedPath) {
    // Only "X:\..." paths are respelled. ".", ".." and empty names pass through unchanged. If any
    // other name cannot be spelled, the whole input is returned as given.
    if (storedPath.size() < 3 || driveLetterOf(storedPath).isNull() || storedPath[2] != u'\\') {
        return storedPath;
    }
    QStringList names = storedPath.mid(3).split(u'\\');
    for (QString &name : names) {
        if (name == QLatin1String(".") || name == QLatin1String("..")) {
            continue;
        }
        const QString spelled = windowsSpelling(name);
        if (spelled.isEmpty() && !name.isEmpty()) {
            return storedPath;
        }
        name = spelled;
    }
    return storedPath.left(3) + names.join(u'\\');
}

QString fullWindowsPath(const QString &winPath) {
    return normalise(winPath, false);
}

QString fullWindowsPattern(const QString &winPath) {
    return normalise(winPath, true);
}

QChar driveLetterOf(const QString &winPath) {
    if (winPath.size() >= 2 && winPath[1] == u':' && isAsciiLetter(winPath[0])) {
        return winPath[0].toUpper();
    }
    return {};
}

bool isDriveRoot(const QString &winPath) {
    return winPath.size() == 3 && !driveLetterOf(winPath).isNull() && winPath[2] == u'\\';
}

bool isValidFileName(const QString &name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return false;
    }
    for (QChar c : name) {
        // Separators are refused here, since this checks one name, not a path.
        if (isBadCharacter(c) || c == u'\\' || c == u'/') {
            return false;
        }
    }
    return !isDeviceName(name);
}

bool fitsHostNameLength(const QString &name) {
    return encodeHostPath(hostSpelling(name)).size() <= MaxHostNameBytes;
}

void ChDrive(const QString &drive) {
    if (drive.isEmpty()) {
        return;
    }
    // Only the first character counts, so "d:\x" selects D.
    const QChar letter = drive[0].toUpper();
    if (!isAsciiLetter(letter)) {
        raiseError(vberr::InvalidProcedureCall, drive);
    }
    State &s = state();
    QMutexLocker lock(&s.mutex);
    const std::optional<DriveInfo> info = driveInfo(letter);
    if (!info) {
        raiseError(vberr::DeviceUnavailable, drive);
    }
    if (!info->ready) {
        raiseError(info->removable ? vberr::DiskNotReady : vberr::DeviceUnavailable, drive);
    }
    initCurrent();
    // Current folders are kept per drive and stay as they were.
    s.currentDrive = letter;
}

void ChDir(const QString &path) {
    if (path.isEmpty()) {
        raiseError(vberr::InvalidProcedureCall);
    }
    // The folder must exist on the host. It becomes the current folder of its own drive only, and
    // the current drive is unchanged.
    const QString full = fullWindowsPath(path);
    const QString host = resolveOnHost(full);
    if (!host::entryState(host).folder) {
        raiseError(vberr::PathNotFound, path);
    }
    State &s = state();
    QMutexLocker lock(&s.mutex);
    initCurrent();
    s.currentFolders.insert(full[0], full);
}

QString CurDir(const QString &drive) {
    State &s = state();
    QMutexLocker lock(&s.mutex);
    initCurrent();
    // An empty argument means the current drive. An unmapped letter other than A or B raises
    // DeviceUnavailable.
    const QChar letter = drive.isEmpty() ? s.currentDrive : drive[0].toUpper();
    if (!isAsciiLetter(letter) || !driveInfo(letter)) {
        raiseError(vberr::DeviceUnavailable, drive);
    }
    return currentFolderOf(letter);
}

} // namespace platform
