/*
 * Decides where each archive entry is extracted under a target folder and creates the folders it
 * needs. plan() checks every step of an entry's path with lstat, refuses links and names already
 * taken, and creates missing folders, recording those it made. It remembers each file path by the
 * hash of its case-folded form, so a later entry whose name differs only in case is skipped.
 * Entries whose file already exists are written to a staging file, which commit() renames over the
 * target. discard() undoes a plan: it removes the file written and the folders made for it.
 */
#include "zip_engine/ExtractPlanner.h"

#include "zip_engine/ScratchFiles.h"
#include "zip_engine/ZipCodes.h"

#include "platform/WinPath.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_engine::detail {

namespace {

// Returns true only for a link; any lstat failure, not only a missing path, reads as "does not
// exist".
bool isSymlinkOrOther(const QByteArray &path, bool &isDir, bool &exists) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        exists = false;
        isDir = false;
        return false;
    }
    exists = true;
    isDir = S_ISDIR(st.st_mode);
    return S_ISLNK(st.st_mode);
}

// The file of an entry's name inside the target (see safeRelativePath) as a host path: the file
// is named with the UTF-8 of the entry's name.
QString safeHostPath(const QString &name) {
    const QString rel = safeRelativePath(name);
    return rel.isEmpty() ? rel : platform::hostNameOfText(rel);
}

} // namespace

ExtractPlanner::ExtractPlanner(const ArchiveIndex &idx, const QString &target, bool extract,
                               bool useStoredPaths)
    : m_idx(idx), m_target(target), m_extract(extract), m_useStoredPaths(useStoredPaths) {
    // The target is taken as checked, so makeDirs only examines the folders below it.
    m_goodDirs.insert(target);
}

// Returns -1 when every folder exists or was made, otherwise a ZipCodes value. Without includeLast
// the last part is the file's name: "a/b/c.txt" makes target/a and target/a/b.
int ExtractPlanner::makeDirs(const QString &rel, bool includeLast, ExtractPlan &p) {
    const QStringList parts = rel.split(QLatin1Char('/'));
    QString path = m_target;
    const int n = includeLast ? int(parts.size()) : int(parts.size()) - 1;
    for (int i = 0; i < n; ++i) {
        path += QLatin1Char('/') + parts[i];
        if (m_goodDirs.contains(path)) {
            continue;
        }
        const QString folded = path.toCaseFolded();
        if (wroteFile(folded)) {
            return ZipCodes::UnsafeName; // an earlier entry's file (or link) has this name
        }
        bool isDir = false;
        bool exists = false;
        const QByteArray native = platform::encodeHostPath(path);
        if (isSymlinkOrOther(native, isDir, exists)) {
            return ZipCodes::UnsafeName; // never descend through a link
        }
        if (exists && !isDir) {
            return ZipCodes::UnableToOpen;
        }
        if (!exists) {
            if (::mkdir(native.constData(), 0777) == 0) {
                m_freshDirs.insert(path);
                p.madeDirs << path;
            } else if (errno != EEXIST) {
                return ZipCodes::UnableToOpen;
            }
        }
        m_goodDirs.insert(path);
        m_entryDirs.insert(folded);
    }
    return -1;
}

// The file of an entry inside the target ("/" form, relative, a host path), empty when its name
// is unsafe.
QString ExtractPlanner::relativeOut(const Entry &e) const {
    const QString rel = safeHostPath(m_idx.name(e));
    return m_useStoredPaths || rel.isEmpty() ? rel : rel.section(QLatin1Char('/'), -1);
}

// m_written maps a hash to one entry, so the earlier path is rebuilt and compared; a name whose
// hash was already taken by another name is found in m_writtenCollisions instead.
bool ExtractPlanner::wroteFile(const QString &folded) const {
    const auto it = m_written.constFind(qHash(folded));
    if (it == m_written.constEnd()) {
        return false;
    }
    const QString earlier = m_target + QLatin1Char('/') + relativeOut(m_idx.entries[*it]);
    return earlier.toCaseFolded() == folded || m_writtenCollisions.contains(folded);
}

bool ExtractPlanner::seenBefore(const ExtractPlan &p) {
    const QString key = p.out.toCaseFolded();
    if (wroteFile(key)) {
        return true;
    }
    const size_t h = qHash(key);
    // The hash is held by a different name, so this exact name is kept apart to be found later.
    if (m_written.contains(h)) {
        m_writtenCollisions.insert(key);
    } else {
        m_written.insert(h, p.entry);
    }
    return false;
}

ExtractPlan ExtractPlanner::plan(quint32 i) {
    const Entry &e = m_idx.entries[i];
    ExtractPlan p;
    p.entry = i;
    p.dir = e.isDir();
    // When not extracting, only the entry and its folder flag are filled in.
    if (!m_extract) {
        return p;
    }
    const QString rel = safeHostPath(m_idx.name(e));
    if (rel.isEmpty()) {
        p.skip = ZipCodes::UnsafeName;
        return p;
    }
    if (p.dir) {
        if (m_useStoredPaths) {
            p.skip = makeDirs(rel, true, p);
        }
        return p;
    }
    const QString flat = m_useStoredPaths ? rel : rel.section(QLatin1Char('/'), -1);
    p.skip = makeDirs(flat, false, p);
    if (p.skip >= 0) {
        return p;
    }
    p.out = m_target + QLatin1Char('/') + flat;
    // The first of two entries of one name stays, whether they are files or file and folder.
    if (m_entryDirs.contains(p.out.toCaseFolded()) || seenBefore(p)) {
        p.skip = ZipCodes::UnsafeName;
        p.out.clear();
        return p;
    }
    p.write = p.out;
    const int slash = int(p.out.lastIndexOf(QLatin1Char('/')));
    const QString folder = p.out.left(slash);
    // A folder made by this planner holds nothing earlier, so the lstat below is not needed.
    if (m_freshDirs.contains(folder)) {
        return p;
    }
    bool isDir = false;
    bool exists = false;
    // A link at the name has exists set and isDir clear, so it is handled like a file: the staging
    // file's rename replaces the link itself.
    isSymlinkOrOther(platform::encodeHostPath(p.out), isDir, exists);
    if (isDir) {
        p.skip = ZipCodes::UnableToOpen;
        p.write.clear();
    } else if (exists) {
        p.write = stagingPath(folder);
    }
    return p;
}

int ExtractPlanner::commit(ExtractPlan &p) {
    int err = 0;
    // After a failed rename, the staging file is removed and errno is returned. The result is 0
    // otherwise.
    if (p.write != p.out && ::rename(platform::encodeHostPath(p.write).constData(),
                                     platform::encodeHostPath(p.out).constData()) != 0) {
        err = errno;
        ::unlink(platform::encodeHostPath(p.write).constData());
    }
    // Clearing write means a later discard() leaves the committed file alone.
    p.write.clear();
    return err;
}

void ExtractPlanner::discard(ExtractPlan &p, bool removeFile) {
    if (removeFile && !p.write.isEmpty()) {
        ::unlink(platform::encodeHostPath(p.write).constData());
    }
    p.write.clear();
    // Folders are removed deepest first, since a parent is only empty once its children are gone.
    for (qsizetype k = p.madeDirs.size() - 1; k >= 0; --k) {
        ::rmdir(platform::encodeHostPath(p.madeDirs[k]).constData()); // only when empty
    }
    p.madeDirs.clear();
}

} // namespace zip_engine::detail
