#include "zip_engine/ExtractPlanner.h"

#include "zip_engine/ZipEngine.h"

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
        const QString folded = path.toCaseFolded();
        if (wroteFile(folded)) {
            return ZipEngine::UnsafeName; // an earlier entry's file (or link) has this name
        }
        bool isDir = false;
        bool exists = false;
        const QByteArray p = QFile::encodeName(path);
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
        m_entryDirs.insert(folded);
    }
    return -1;
}

// The file of an entry inside the target ("/" form, relative), empty when its name is unsafe.
QString ExtractPlanner::relativeOut(const Entry &e) const {
    const QString rel = safeRelativePath(m_idx.name(e));
    return m_useStoredPaths || rel.isEmpty() ? rel : rel.section(QLatin1Char('/'), -1);
}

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
    if (!m_extract) {
        return p;
    }
    const QString rel = safeRelativePath(m_idx.name(e));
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
            // The first of two entries of one name stays, files or file and folder.
            if (m_entryDirs.contains(p.out.toCaseFolded()) || seenBefore(p)) {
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
            const QByteArray op = QFile::encodeName(p.out);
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
