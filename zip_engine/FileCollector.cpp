#include "zip_engine/FileCollector.h"

#include "platform/FileSystem.h"
#include "platform/FolderReader.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "zip_engine/ArchiveFile.h"
#include "zip_engine/EngineInternal.h"
#include "zip_engine/ZipEngine.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zip_engine::detail {

namespace {

bool hasWildcard(const QString &s) {
    return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
}

/// Path of win relative to base ("C:\" or "C:\X\"), "/" separators; empty when outside.
QString relativeTo(const QString &win, const QString &base) {
    QString b = base;
    if (!b.endsWith(QLatin1Char('\\'))) {
        b += QLatin1Char('\\');
    }
    if (!win.startsWith(b, Qt::CaseInsensitive)) {
        return {};
    }
    // Entry names hold the host's names, never the stand-ins of names Windows cannot spell.
    return platform::hostSpelling(win.mid(b.size()).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

/// An entry of a folder being collected.
struct Found {
    QString name;
    struct stat st;
    bool dir;
    int skip; ///< SkippingFile reason, or -1
};

/// The entries of `folder` worth looking at (hidden ones with `addHidden` only), each looked at
/// relative to the folder (fstatat); links to folders are left out.
std::vector<Found> readFolder(platform::host::FolderReader &folder, bool addHidden) {
    const int dfd = folder.fd();
    std::vector<Found> found;
    while (folder.next()) {
        const char *n = folder.rawName();
        if (n[0] == '.' && !addHidden) {
            continue;
        }
        Found f;
        f.name = folder.name();
        f.dir = false;
        f.skip = -1;
        if (::fstatat(dfd, n, &f.st, 0) != 0) {
            // A dangling link is named like a file that is not there; a name the folder's
            // permissions hide (read but no search permission) like one that cannot be opened.
            f.skip = errno == EACCES ? ZipEngine::UnableToOpen : ZipEngine::FileNotFound;
            f.dir = folder.type() == DT_DIR;
        } else if (S_ISDIR(f.st.st_mode)) {
            bool link = folder.type() == DT_LNK;
            struct stat lst;
            if (folder.type() == DT_UNKNOWN && ::fstatat(dfd, n, &lst, AT_SYMLINK_NOFOLLOW) == 0) {
                link = S_ISLNK(lst.st_mode);
            }
            if (link) {
                continue; // links to folders are not descended
            }
            f.dir = true;
        } else if (!S_ISREG(f.st.st_mode)) {
            f.skip = ZipEngine::UnableToOpen; // a named pipe, a socket, a device
        }
        found.push_back(std::move(f));
    }
    // Names in case-insensitive order, folders after files.
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        if (a.dir != b.dir) {
            return !a.dir;
        }
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return found;
}

} // namespace

FileCollector::FileCollector(const QString &archiveHost, const Switches &switches, SkipEvent skip)
    : m_switches(switches), m_skip(std::move(skip)),
      m_archiveCanon(QFileInfo(followLinks(archiveHost)).absoluteFilePath()) {
    // The archive itself, by identity (stat once), so that it is never added to itself.
    m_archiveExists =
        ::stat(platform::encodeHostPath(archiveHost).constData(), &m_archiveStat) == 0;
}

void FileCollector::skipped(const QString &win, int reason) {
    m_skip(win, reason);
    m_result = worse(m_result, reason == ZipEngine::UnableToOpen ? ZipEngine::CannotAccess
                                                                 : ZipEngine::SomeSkipped);
}

void FileCollector::add(AddItem it) {
    const QString key = records::listedName(it.stored).toCaseFolded();
    if (const auto found = m_byStored.constFind(key); found != m_byStored.constEnd()) {
        if (!it.dir && m_items[*found].host != it.host) {
            m_repeated = true;
        }
        return;
    }
    m_byStored.insert(key, m_items.size());
    m_items.push_back(std::move(it));
}

bool FileCollector::fileItem(const QString &hostPath, const QString &win, const QString &stored,
                             const struct stat *known) {
    struct stat st;
    if (known) {
        st = *known;
    } else if (::stat(platform::encodeHostPath(hostPath).constData(), &st) != 0) {
        // Behind a folder that cannot be read, a file is there for all we know.
        skipped(win, errno == EACCES ? ZipEngine::UnableToOpen : ZipEngine::FileNotFound);
        return false;
    }
    if ((m_archiveExists && st.st_dev == m_archiveStat.st_dev &&
         st.st_ino == m_archiveStat.st_ino) ||
        (!m_archiveExists && !known && QFileInfo(hostPath).absoluteFilePath() == m_archiveCanon)) {
        m_leftOutArchive = true;
        return false;
    }
    // Only regular files have contents to add: a named pipe, socket or device is not read.
    if (!known && (!S_ISREG(st.st_mode) ||
                   ::access(platform::encodeHostPath(hostPath).constData(), R_OK) != 0)) {
        skipped(win, ZipEngine::UnableToOpen);
        return false;
    }
    AddItem it;
    it.host = hostPath;
    it.stored = stored;
    it.size = qint64(st.st_size);
    it.mtime = qint64(st.st_mtim.tv_sec);
    it.mode = st.st_mode;
    add(std::move(it));
    return true;
}

void FileCollector::dirItem(const QString &hostPath, const QString &stored, int dirFd) {
    if (!m_switches.useStoredPaths || !m_switches.subfolderB || stored.isEmpty()) {
        return;
    }
    struct stat st;
    if (::fstat(dirFd, &st) != 0) {
        return;
    }
    AddItem it;
    it.host = hostPath;
    it.stored = stored + QLatin1Char('/');
    it.dir = true;
    it.mtime = qint64(st.st_mtim.tv_sec);
    it.mode = st.st_mode;
    add(std::move(it));
}

// Files of one folder matching pattern; recursing into sub-folders with switch A; with
// `withEntry` the folder's own entry first (switch B). The folder is
// read once (readdir) and each name looked at relative to it (fstatat): no path walk per file.
// Names in case-insensitive order, folders after files. Only regular files and folders are
// taken; devices, pipes and sockets are reported, links to files are followed, links to folders
// not descended. A folder that cannot be read is reported (its path ending in "\") with nothing
// of it taken, not even its entry: an empty folder entry would say it holds nothing.
void FileCollector::collect(const QString &folderHost, const QString &folderWin,
                            const QString &folderStored, const QString &pattern, bool recurse,
                            bool withEntry) {
    platform::host::FolderReader folder(folderHost);
    if (!folder.isOpen()) {
        const QString win =
            folderWin.endsWith(QLatin1Char('\\')) ? folderWin : folderWin + QLatin1Char('\\');
        skipped(win, folder.error() == ENOENT ? ZipEngine::FileNotFound : ZipEngine::UnableToOpen);
        return;
    }
    const int dfd = folder.fd();
    if (withEntry) {
        dirItem(folderHost, folderStored, dfd);
    }
    const std::vector<Found> found = readFolder(folder, m_switches.addHidden);
    const QString hostPrefix =
        folderHost.endsWith(QLatin1Char('/')) ? folderHost : folderHost + QLatin1Char('/');
    const QString winPrefix =
        folderWin.endsWith(QLatin1Char('\\')) ? folderWin : folderWin + QLatin1Char('\\');
    const QString storedPrefix =
        folderStored.isEmpty() ? QString() : folderStored + QLatin1Char('/');
    for (const Found &f : found) {
        const QString win = winPrefix + f.name;
        const QString stored = storedPrefix + f.name;
        if (f.dir) {
            if (!recurse) {
                continue;
            }
            if (f.skip >= 0) {
                skipped(win + QLatin1Char('\\'), f.skip);
            } else {
                collect(hostPrefix + f.name, win, stored, pattern, true, true);
            }
            continue;
        }
        if (!platform::matchesWildcard(f.name, pattern)) {
            continue;
        }
        if (f.skip >= 0) {
            skipped(win, f.skip);
            continue;
        }
        if (::faccessat(dfd, platform::encodeHostPath(f.name).constData(), R_OK, 0) != 0) {
            skipped(win, ZipEngine::UnableToOpen);
            continue;
        }
        fileItem(hostPrefix + f.name, win, m_switches.useStoredPaths ? stored : f.name, &f.st);
    }
}

void FileCollector::addLine(const QString &line) {
    QString full;
    QString base;
    try {
        const bool relative = !(line.size() >= 2 && line.at(1) == QLatin1Char(':')) &&
                              !line.startsWith(QLatin1Char('\\')) &&
                              !line.startsWith(QLatin1Char('/'));
        full = hasWildcard(line.section(QLatin1Char('\\'), -1)) ? platform::fullWindowsPattern(line)
                                                                : platform::fullWindowsPath(line);
        base = full.left(3);
        if (relative) {
            const QString cur = platform::CurDir();
            if (!relativeTo(full, cur).isEmpty() || full.compare(cur, Qt::CaseInsensitive) == 0) {
                base = cur;
            }
        }
    } catch (const platform::RuntimeError &) {
        skipped(line, ZipEngine::FileNotFound);
        return;
    }
    const QString last = full.section(QLatin1Char('\\'), -1);
    if (hasWildcard(last)) {
        QString folderWin = full.left(full.size() - last.size());
        if (folderWin.size() > 3 && folderWin.endsWith(QLatin1Char('\\'))) {
            folderWin.chop(1);
        }
        QString folderHost;
        try {
            folderHost = platform::toHostPath(folderWin);
        } catch (const platform::RuntimeError &) {
            skipped(full, ZipEngine::FileNotFound);
            return;
        }
        struct stat st;
        const bool there = ::stat(platform::encodeHostPath(folderHost).constData(), &st) == 0;
        if (!there || !S_ISDIR(st.st_mode)) {
            // A folder behind one that cannot be read may well be there.
            const bool hidden = !there && errno == EACCES;
            skipped(full, hidden ? ZipEngine::UnableToOpen : ZipEngine::FileNotFound);
            return;
        }
        collect(folderHost, folderWin,
                m_switches.useStoredPaths ? relativeTo(folderWin, base) : QString(), last,
                m_switches.subfolderA, false);
        return;
    }
    QString hostPath;
    try {
        hostPath = platform::toHostPath(full);
    } catch (const platform::RuntimeError &) {
        skipped(full, ZipEngine::FileNotFound);
        return;
    }
    const QString stored = relativeTo(full, base);
    if (platform::host::entryState(hostPath).folder) {
        collect(hostPath, full, m_switches.useStoredPaths ? stored : QString(), QStringLiteral("*"),
                m_switches.subfolderA, true);
    } else {
        fileItem(hostPath, full,
                 m_switches.useStoredPaths && !stored.isEmpty() ? stored
                                                                : QFileInfo(hostPath).fileName(),
                 nullptr);
    }
}

} // namespace zip_engine::detail
