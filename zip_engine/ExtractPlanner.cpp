#include "zip_engine/ExtractPlanner.h"

#include "zip_engine/ZipEngine.h"

#include "platform/WinPath.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_engine::detail {

namespace {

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
    m_goodDirs.insert(target);
}

int ExtractPlanner::makeDirs(const QString &rel, bool includeLast) {
    const QStringList parts = rel.split(QLatin1Char('/'));
    QString path = m_target;
    const int n = includeLast ? int(parts.size()) : int(parts.size()) - 1;
    for (int i = 0; i < n; ++i) {
        path += QLatin1Char('/') + parts[i];
        if (m_goodDirs.contains(path)) {
            continue;
        }
        bool isDir = false;
        bool exists = false;
        const QByteArray p = platform::encodeHostPath(path);
        if (isSymlinkOrOther(p, isDir, exists)) {
            return ZipEngine::UnsafeName; // never descend through a link
        }
        if (exists && !isDir) {
            return ZipEngine::UnableToOpen;
        }
        if (!exists) {
            if (::mkdir(p.constData(), 0777) == 0) {
                m_freshDirs.insert(path);
            } else if (errno != EEXIST) {
                return ZipEngine::UnableToOpen;
            }
        }
        m_goodDirs.insert(path);
    }
    return -1;
}

// The file of an entry inside the target ("/" form, relative, a host path), empty when its name
// is unsafe.
QString ExtractPlanner::relativeOut(const Entry &e) const {
    const QString rel = safeHostPath(m_idx.name(e));
    return m_useStoredPaths || rel.isEmpty() ? rel : rel.section(QLatin1Char('/'), -1);
}

bool ExtractPlanner::seenBefore(const ExtractPlan &p) {
    const QString key = p.out.toCaseFolded();
    const size_t h = qHash(key);
    const auto it = m_written.constFind(h);
    if (it == m_written.constEnd()) {
        m_written.insert(h, p.entry);
        return false;
    }
    const QString earlier = m_target + QLatin1Char('/') + relativeOut(m_idx.entries[*it]);
    if (earlier.toCaseFolded() == key) {
        return true;
    }
    if (m_writtenCollisions.contains(key)) {
        return true;
    }
    m_writtenCollisions.insert(key);
    return false;
}

ExtractPlan ExtractPlanner::plan(quint32 i) {
    const Entry &e = m_idx.entries[i];
    ExtractPlan p;
    p.entry = i;
    p.dir = e.isDir();
    if (!m_extract) {
        return p;
    }
    const QString rel = safeHostPath(m_idx.name(e));
    if (rel.isEmpty()) {
        p.skip = ZipEngine::UnsafeName;
    } else if (p.dir) {
        if (m_useStoredPaths) {
            p.skip = makeDirs(rel, true);
        }
    } else {
        const QString flat = m_useStoredPaths ? rel : rel.section(QLatin1Char('/'), -1);
        p.skip = makeDirs(flat, false);
        if (p.skip < 0) {
            p.out = m_target + QLatin1Char('/') + flat;
            if (seenBefore(p)) {
                p.skip = ZipEngine::UnsafeName;
                p.out.clear();
                return p;
            }
            const int slash = int(p.out.lastIndexOf(QLatin1Char('/')));
            if (m_freshDirs.contains(QStringView(p.out).left(slash).toString())) {
                return p;
            }
            bool isDir = false;
            bool exists = false;
            const QByteArray op = platform::encodeHostPath(p.out);
            isSymlinkOrOther(op, isDir, exists);
            if (isDir) {
                p.skip = ZipEngine::UnableToOpen;
            } else if (exists) {
                ::unlink(op.constData());
            }
        }
    }
    return p;
}

} // namespace zip_engine::detail
