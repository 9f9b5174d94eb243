/*
 * Carries out Windows-style file statements on host paths. Each one resolves its Windows path to a
 * host path, checks that the folder that should hold it exists, and turns host errno values into
 * VB error numbers through raiseError. Folder searches build a SearchSpec and filter the folder's
 * Windows-spelled names with VB's inclusive attribute rule, sorted case-insensitively. The
 * remaining matches of the last search are kept in one process-wide, mutex-guarded state so that a
 * later Dir() without arguments can continue it. Copies are written to a temporary file beside the
 * destination and renamed into place at the end.
 */
#include "platform/FileSystem.h"

#include "platform/HostFile.h"
#include "platform/RuntimeError.h"
#include "platform/UniqueFd.h"
#include "platform/WinPath.h"

#include <QMutex>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Holds the state of the last Dir(pathname): active after a search that found something, with
// pending holding the names not yet returned. The mutex serialises both Dir overloads.
struct DirSearch {
    QMutex mutex;
    bool active = false;
    QStringList pending;
};

DirSearch &dirSearch() {
    static DirSearch search;
    return search;
}

QByteArray native(const QString &hostPath) {
    return encodeHostPath(hostPath);
}

bool hostExists(const QString &hostPath) {
    struct stat st;
    // lstat does not follow a final symlink, so a dangling link still counts as existing.
    return ::lstat(native(hostPath).constData(), &st) == 0;
}

bool hostIsDir(const QString &hostPath) {
    return host::entryState(hostPath).folder;
}

QString hostParent(const QString &hostPath) {
    const int slash = hostPath.lastIndexOf(u'/');
    // /home/x gives /home. Both /x and a path with no slash give /.
    return slash <= 0 ? QStringLiteral("/") : hostPath.left(slash);
}

QString hostName(const QString &hostPath) {
    return hostPath.mid(hostPath.lastIndexOf(u'/') + 1);
}

[[noreturn]] void raiseErrno(int err, int fallback, const QString &detail) {
    raiseError(host::errorNumberFromErrno(err, fallback), detail);
}

// Resolves path; raises 76 when the folder that should hold it is missing.
QString existingParentOrRaise(const QString &winPath, QString *full = nullptr) {
    const QString f = fullWindowsPath(winPath);
    if (full) {
        *full = f;
    }
    const QString hostPath = toHostPath(f);
    // A drive root has no holding folder to check.
    if (!isDriveRoot(f) && !hostIsDir(hostParent(hostPath))) {
        raiseError(vberr::PathNotFound, winPath);
    }
    return hostPath;
}

bool isDotEntry(const QString &name) {
    return name == QLatin1String(".") || name == QLatin1String("..");
}

int attributesOf(const QString &hostPath, const QString &name) {
    const host::EntryState entry = host::entryState(hostPath);
    // Every non-folder counts as vbArchive. A name starting with a dot, other than . and .., also
    // gets vbHidden.
    int attributes = entry.folder ? vbDirectory : vbArchive;
    if (name.startsWith(u'.') && !isDotEntry(name)) {
        attributes |= vbHidden;
    }
    if (entry.readOnly) {
        attributes |= vbReadOnly;
    }
    return attributes;
}

bool nameLess(const QString &a, const QString &b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    // Case-insensitive order with a case-sensitive tie-break, so "AB" and "ab" keep a fixed order,
    // with AB first because 'A' < 'a'.
    return c != 0 ? c < 0 : a < b;
}

// An entry of a host folder: its Windows spelling and its host name.
struct Entry {
    QString name;
    QString host;
};

// The entries of a folder that have a Windows spelling, in case-insensitive order of it.
QList<Entry> sortedEntries(const QString &hostFolder) {
    const QStringList hostNames = host::entryNames(hostFolder);
    QList<Entry> entries;
    entries.reserve(hostNames.size());
    for (const QString &host : hostNames) {
        // Host names for which windowsSpelling gives an empty string never appear in any listing.
        QString name = windowsSpelling(host);
        if (!name.isEmpty()) {
            entries.append(Entry{std::move(name), host});
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return nameLess(a.name, b.name); });
    return entries;
}

bool hasWildcard(const QString &text) {
    return text.contains(u'*') || text.contains(u'?');
}

// Folder and pattern of a search specification.
struct SearchSpec {
    QString folder;     // full Windows path of the folder
    QString hostFolder; // its host path
    QString pattern;    // name pattern ("*" for every name), or the one name asked for
    bool exact = false; // pattern is a name without wildcards: it names one entry
};

SearchSpec searchSpec(const QString &pathname) {
    SearchSpec spec;
    // An empty path, a path ending in a separator, or a bare drive such as "C:" lists the whole
    // folder with the pattern "*".
    const bool folderOnly = pathname.isEmpty() || pathname.endsWith(u'\\') ||
                            pathname.endsWith(u'/') ||
                            (pathname.size() == 2 && pathname[1] == u':');
    if (folderOnly) {
        spec.folder = fullWindowsPath(pathname);
        spec.pattern = QStringLiteral("*");
    } else {
        QString last = pathname;
        last.replace(u'/', u'\\');
        last = last.mid(last.lastIndexOf(u'\\') + 1);
        // A drive prefix is removed from the last part, so "C:*.txt" is tested as *.txt.
        if (last.size() >= 2 && last[1] == u':') {
            last = last.mid(2);
        }
        // A name without wildcards is one name, trimmed as Windows trims it.
        spec.exact = !hasWildcard(last);
        // A name without wildcards is resolved as a path and trimmed by fullWindowsPath. A pattern
        // keeps its wildcards through fullWindowsPattern.
        const QString full = spec.exact ? fullWindowsPath(pathname) : fullWindowsPattern(pathname);
        if (isDriveRoot(full)) {
            spec.folder = full;
            spec.pattern = QStringLiteral("*");
            spec.exact = false;
        } else {
            const int slash = full.lastIndexOf(u'\\');
            spec.folder = slash == 2 ? full.left(3) : full.left(slash);
            spec.pattern = full.mid(slash + 1);
        }
    }
    spec.hostFolder = toHostPath(spec.folder);
    return spec;
}

// The entry an exact search names: the host name the path lookup resolves (the exact spelling
// first, then the first that differs only in case).
QList<Entry> exactEntry(const SearchSpec &spec) {
    const QString wanted = hostSpelling(spec.pattern);
    const QString folder =
        spec.hostFolder.endsWith(u'/') ? spec.hostFolder : spec.hostFolder + u'/';
    QString host;
    // The exact spelling is tried first, so when two names differ only in case, the one that was
    // asked for is found.
    if (hostExists(folder + wanted)) {
        host = wanted;
    } else {
        host = host::findEntryIgnoringCase(spec.hostFolder, wanted);
    }
    const QString name = windowsSpelling(host);
    if (host.isEmpty() || name.isEmpty()) {
        return {};
    }
    return {Entry{name, host}};
}

// Entries of a folder that a search with attributes returns (VB's inclusive attribute rule).
// A list pattern (";" separated, for the file list controls) only where listPattern.
QList<Entry> matchingEntries(const SearchSpec &spec, int attributes, bool withDots,
                             bool foldersOnly, bool filesOnly, bool listPattern = false) {
    QList<Entry> result;
    if (!hostIsDir(spec.hostFolder)) {
        return result;
    }
    auto matches = [&](const QString &name) {
        return listPattern ? matchesPattern(name, spec.pattern)
                           : matchesWildcard(name, spec.pattern);
    };
    // . and .. come first, and only when the search uses wildcards, asks for folders, lies outside
    // a drive root and the pattern matches them.
    if (withDots && !spec.exact && (attributes & vbDirectory) && !isDriveRoot(spec.folder)) {
        for (const QString &dot : {QStringLiteral("."), QStringLiteral("..")}) {
            if (matches(dot)) {
                result.append(Entry{dot, dot});
            }
        }
    }
    // An exact search looks up one name instead of listing the folder, and skips the pattern test.
    const QList<Entry> entries = spec.exact ? exactEntry(spec) : sortedEntries(spec.hostFolder);
    for (const Entry &entry : entries) {
        if (!spec.exact && !matches(entry.name)) {
            continue;
        }
        const QString hostPath =
            spec.hostFolder + (spec.hostFolder.endsWith(u'/') ? "" : "/") + entry.host;
        const int a = attributesOf(hostPath, entry.host);
        // This is the inclusive rule: plain files always pass, while folders and hidden entries
        // pass only when their bit is asked for. The read-only bit never filters.
        if ((a & vbDirectory) && !(attributes & vbDirectory)) {
            continue;
        }
        if ((a & vbHidden) && !(attributes & vbHidden)) {
            continue;
        }
        if (foldersOnly && !(a & vbDirectory)) {
            continue;
        }
        if (filesOnly && (a & vbDirectory)) {
            continue;
        }
        result.append(entry);
    }
    return result;
}

QStringList namesOf(const QList<Entry> &entries) {
    QStringList names;
    names.reserve(entries.size());
    for (const Entry &entry : entries) {
        names.append(entry.name);
    }
    return names;
}

QString joinHost(const QString &folder, const QString &name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

void checkCapacity(const QString &fullDestination, qint64 adding, qint64 replacing) {
    // Only drives with a positive capacity are checked. The test is used minus replaced plus
    // added: 900 used, 100 replaced and 300 added against a capacity of 1000 gives 1100, which
    // raises DiskFull.
    const std::optional<DriveInfo> info = driveInfo(fullDestination[0]);
    if (!info || info->capacity <= 0) {
        return;
    }
    if (host::usedBytes(info->hostRoot) - replacing + adding > info->capacity) {
        raiseError(vberr::DiskFull, fullDestination);
    }
}

// Copies a host file to destination through a temporary file beside it, keeping the
// modification time and permission bits; an existing destination is replaced only at the end.
void copyHostFile(const QString &source, const QString &destination, const QString &detail) {
    const UniqueFd inFile(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
    const int in = inFile.get();
    if (in < 0) {
        raiseErrno(errno, vberr::FileNotFound, detail);
    }
    struct stat st;
    if (::fstat(in, &st) != 0) {
        raiseErrno(errno, vberr::PathFileAccessError, detail);
    }
    // The name is eight random hex digits in the destination's own folder, so the final rename
    // stays within one host folder.
    const QString temporary =
        joinHost(hostParent(destination),
                 QStringLiteral(".~copy%1.tmp")
                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    const QByteArray temporaryName = native(temporary);
    UniqueFd outFile(::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                            (st.st_mode & 07777) | S_IWUSR));
    const int out = outFile.get();
    if (out < 0) {
        raiseErrno(errno, vberr::PathFileAccessError, detail);
    }
    // Every failure after the temporary exists closes and removes it before raising.
    auto fail = [&](int err) {
        outFile.reset();
        ::unlink(temporaryName.constData());
        raiseErrno(err, vberr::DeviceIOError, detail);
    };
    ByteCopier copier;
    // got starts at 1 only to enter the loop, which ends when copy returns 0. A negative result
    // raises through fail.
    for (qint64 got = 1; got > 0;) {
        got = copier.copy(in, -1, out, 1 << 20);
        if (got < 0) {
            fail(copier.error());
        }
    }
    // EPERM from fchmod is tolerated, and the copy then keeps the mode it was created with.
    if (::fchmod(out, st.st_mode & 07777) != 0 && errno != EPERM) {
        fail(errno);
    }
    // Access and modification times are taken from the source. A failure to set them is not
    // reported.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    // EINVAL and EROFS from fdatasync are tolerated; they are what it reports when the descriptor
    // does not support syncing.
    if (::fdatasync(out) != 0 && errno != EINVAL && errno != EROFS) {
        fail(errno);
    }
    if (const int err = outFile.close(); err != 0) {
        ::unlink(temporaryName.constData());
        raiseErrno(err, vberr::DeviceIOError, detail);
    }
    // An existing destination is replaced only here, in one rename, after the data is complete and
    // synced.
    if (::rename(temporaryName.constData(), native(destination).constData()) != 0) {
        const int err = errno;
        ::unlink(temporaryName.constData());
        raiseErrno(err, vberr::PathFileAccessError, detail);
    }
}

} // namespace

QString Dir(const QString &pathname, int attributes) {
    DirSearch &search = dirSearch();
    QMutexLocker lock(&search.mutex);
    // Every new search cancels the previous one, even when it then finds nothing or raises.
    search.active = false;
    search.pending.clear();
    // The pathname is still resolved through searchSpec, but no volume name is returned.
    if (attributes == vbVolume) {
        searchSpec(pathname);
        return {};
    }
    const SearchSpec spec = searchSpec(pathname);
    search.pending = namesOf(matchingEntries(spec, attributes, true, false, false));
    if (search.pending.isEmpty()) {
        return {};
    }
    search.active = true;
    return search.pending.takeFirst();
}

QString Dir() {
    DirSearch &search = dirSearch();
    QMutexLocker lock(&search.mutex);
    if (!search.active) {
        raiseError(vberr::InvalidProcedureCall, QStringLiteral("Dir"));
    }
    // The last name is returned while active is still true. The next call returns empty and ends
    // the search, and any call after that raises.
    if (search.pending.isEmpty()) {
        search.active = false;
        return {};
    }
    return search.pending.takeFirst();
}

void MkDir(const QString &path) {
    QString full;
    const QString hostPath = existingParentOrRaise(path, &full);
    // Creating a drive root or a name that already exists raises PathFileAccessError.
    if (isDriveRoot(full) || hostExists(hostPath)) {
        raiseError(vberr::PathFileAccessError, path);
    }
    // The mode 0777 is reduced by the process umask.
    if (::mkdir(native(hostPath).constData(), 0777) != 0) {
        raiseErrno(errno, vberr::PathNotFound, path);
    }
}

void RmDir(const QString &path) {
    QString full;
    const QString hostPath = existingParentOrRaise(path, &full);
    if (isDriveRoot(full)) {
        raiseError(vberr::PathFileAccessError, path);
    }
    if (!hostExists(hostPath)) {
        raiseError(vberr::PathNotFound, path);
    }
    if (!hostIsDir(hostPath)) {
        raiseError(vberr::PathFileAccessError, path);
    }
    if (::rmdir(native(hostPath).constData()) != 0) {
        const int err = errno;
        // POSIX allows EEXIST for a folder that is not empty, so it is reported the same way as
        // ENOTEMPTY.
        raiseErrno(err == EEXIST ? ENOTEMPTY : err, vberr::PathNotFound, path);
    }
}

void Kill(const QString &pattern) {
    // A pattern that names only a folder matches no file. It is resolved first, then raises
    // FileNotFound.
    if (pattern.isEmpty() || pattern.endsWith(u'\\') || pattern.endsWith(u'/')) {
        fullWindowsPath(pattern);
        raiseError(vberr::FileNotFound, pattern);
    }
    const SearchSpec spec = searchSpec(pattern);
    if (isDriveRoot(fullWindowsPattern(pattern))) {
        raiseError(vberr::FileNotFound, pattern);
    }
    if (!hostIsDir(spec.hostFolder)) {
        raiseError(vberr::PathNotFound, pattern);
    }
    // vbNormal asks for neither folders nor hidden entries, and filesOnly is set, so only visible
    // files are deleted.
    const QList<Entry> entries = matchingEntries(spec, vbNormal, false, false, true);
    if (entries.isEmpty()) {
        raiseError(vberr::FileNotFound, pattern);
    }
    // Files are removed in listing order. A read-only match raises at its turn, and the matches
    // before it are already gone.
    for (const Entry &entry : entries) {
        const QString hostPath = joinHost(spec.hostFolder, entry.host);
        if (host::hasReadOnlyBit(hostPath)) {
            raiseError(vberr::PathFileAccessError, pattern);
        }
        if (::unlink(native(hostPath).constData()) != 0) {
            raiseErrno(errno, vberr::FileNotFound, pattern);
        }
    }
}

void FileCopy(const QString &source, const QString &destination) {
    const QString from = existingParentOrRaise(source);
    if (!hostExists(from) || hostIsDir(from)) {
        raiseError(vberr::FileNotFound, source);
    }
    QString fullTo;
    const QString to = existingParentOrRaise(destination, &fullTo);
    qint64 replacing = 0;
    if (hostExists(to)) {
        if (hostIsDir(to)) {
            raiseError(vberr::PathFileAccessError, destination);
        }
        // Copying a file onto itself, even through another spelling, raises PermissionDenied
        // before anything is written.
        if (host::sameFile(from, to)) {
            raiseError(vberr::PermissionDenied, destination);
        }
        if (host::hasReadOnlyBit(to)) {
            raiseError(vberr::PathFileAccessError, destination);
        }
        // The size of the replaced file is subtracted in the capacity check, since the copy frees
        // it.
        replacing = host::entryState(to).size;
    }
    checkCapacity(fullTo, host::entryState(from).size, replacing);
    copyHostFile(from, to, destination);
}

void Name(const QString &oldPath, const QString &newPath) {
    QString fullOld;
    const QString from = existingParentOrRaise(oldPath, &fullOld);
    if (isDriveRoot(fullOld) || !hostExists(from)) {
        raiseError(vberr::FileNotFound, oldPath);
    }
    const QString fullNew = fullWindowsPath(newPath);
    // The first character of a full Windows path is its drive letter. Different letters raise
    // RenameAcrossDrives.
    if (fullNew[0] != fullOld[0]) {
        raiseError(vberr::RenameAcrossDrives, newPath);
    }
    QString to = existingParentOrRaise(fullNew);
    if (isDriveRoot(fullNew)) {
        raiseError(vberr::FileAlreadyExists, newPath);
    }
    if (hostExists(to)) {
        // An existing target is accepted only as a change of case of the same object, such as
        // renaming a.txt to A.txt when both resolve to one file.
        const bool caseOnly = fullOld.compare(fullNew, Qt::CaseInsensitive) == 0;
        if (!caseOnly || !host::sameFile(from, to)) {
            raiseError(vberr::FileAlreadyExists, newPath);
        }
        // A change of case only: the resolved path is the old object; rename to the spelling
        // given.
        to = joinHost(hostParent(to), fullNew.mid(fullNew.lastIndexOf(u'\\') + 1));
        if (to == from) {
            return;
        }
    }
    // A folder cannot move into itself or below itself. The added slashes keep /a/bc from counting
    // as inside /a/b.
    if (hostIsDir(from) && (to + u'/').startsWith(from + u'/')) {
        raiseError(vberr::PathFileAccessError, newPath);
    }
    // RENAME_NOREPLACE also refuses a target that appeared after the existence check above.
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(),
                    RENAME_NOREPLACE) == 0) {
        return;
    }
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // The host file system cannot refuse to replace; the existence test above stands.
        if (::rename(native(from).constData(), native(to).constData()) == 0) {
            return;
        }
        err = errno;
    }
    if (err == EXDEV && !hostIsDir(from)) {
        // One drive may span several host file systems (Z:): move the file by copying.
        copyHostFile(from, to, newPath);
        if (::unlink(native(from).constData()) != 0) {
            raiseErrno(errno, vberr::PathFileAccessError, oldPath);
        }
        return;
    }
    // A folder cannot be copied across host file systems, so it is reported as EBUSY.
    if (err == EXDEV) {
        err = EBUSY;
    }
    raiseErrno(err, vberr::FileNotFound, newPath);
}

qint64 FileLen(const QString &path) {
    const host::EntryState entry = host::entryState(existingParentOrRaise(path));
    // An entry that was not reached, or that is a folder, raises FileNotFound.
    if (!entry.reached || entry.folder) {
        raiseError(vberr::FileNotFound, path);
    }
    return entry.size;
}

QDateTime FileDateTime(const QString &path) {
    const host::EntryState entry = host::entryState(existingParentOrRaise(path));
    if (!entry.reached) {
        raiseError(vberr::FileNotFound, path);
    }
    return QDateTime::fromMSecsSinceEpoch(entry.modifiedMs);
}

int GetAttr(const QString &path) {
    QString full;
    const QString hostPath = existingParentOrRaise(path, &full);
    if (!host::entryState(hostPath).reached) {
        raiseError(vberr::FileNotFound, path);
    }
    // A drive root reports vbDirectory alone, with no hidden or read-only bits.
    if (isDriveRoot(full)) {
        return vbDirectory;
    }
    return attributesOf(hostPath, hostName(hostPath));
}

bool FileExists(const QString &path) {
    if (path.isEmpty()) {
        return false;
    }
    // Errors raised while the path is converted are answered as false rather than passed on.
    try {
        return host::entryState(toHostPath(path)).file;
    } catch (const RuntimeError &) {
        return false;
    }
}

bool FolderExists(const QString &path) {
    if (path.isEmpty()) {
        return false;
    }
    try {
        return hostIsDir(toHostPath(path));
    } catch (const RuntimeError &) {
        return false;
    }
}

PathKind pathKind(const QString &path) {
    if (path.isEmpty()) {
        return PathKind::Missing;
    }
    try {
        const host::EntryState entry = host::entryState(toHostPath(path));
        if (!entry.reached) {
            return PathKind::Missing;
        }
        if (entry.folder) {
            return PathKind::Folder;
        }
        // An entry that is reached but is neither a folder nor a file is Other.
        return entry.file ? PathKind::File : PathKind::Other;
    } catch (const RuntimeError &) {
        return PathKind::Missing;
    }
}

bool matchesPattern(const QString &name, const QString &pattern) {
    // Items are trimmed and empty ones skipped. "*.txt; *.md" matches readme.md, and a pattern
    // with no items, such as "" or " ; ", matches every name.
    const QStringList items = pattern.split(u';');
    bool any = false;
    for (const QString &raw : items) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) {
            continue;
        }
        any = true;
        if (matchesWildcard(name, item)) {
            return true;
        }
    }
    return !any;
}

QStringList listFolder(const QString &winFolder, const QString &pattern, int attributes) {
    SearchSpec spec;
    spec.folder = fullWindowsPath(winFolder);
    spec.hostFolder = toHostPath(spec.folder);
    spec.pattern = pattern;
    if (!hostIsDir(spec.hostFolder)) {
        raiseError(vberr::PathNotFound, winFolder);
    }
    const bool folders = (attributes & vbDirectory) != 0;
    // A listing holds either folders or files, never both. The vbDirectory bit picks which, and .
    // and .. are never listed.
    return namesOf(matchingEntries(spec, attributes, false, folders, !folders, true));
}

bool isValidPattern(const QString &pattern) {
    for (QChar c : pattern) {
        if (c == u'*' || c == u'?' || c == u';') {
            continue;
        }
        // Wildcards and the ';' separator pass. A control character or any of <>"|:\/ makes the
        // pattern invalid, so a pattern can never contain a path separator.
        if (c.unicode() < 32 || QStringLiteral("<>\"|:\\/").contains(c)) {
            return false;
        }
    }
    return true;
}

} // namespace platform
