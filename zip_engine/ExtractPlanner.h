#pragma once

// Extraction's planner: where each entry goes inside the target folder. Not part of the public
// interface.

#include "zip_engine/EngineInternal.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zip_engine::detail {

/// What to do with one entry.
struct ExtractPlan {
    quint32 entry = 0;
    QString out; ///< the file to write (host path); empty: test only, or a folder
    /// Where the entry's data is written: `out` itself where nothing was in its place when it was
    /// planned, otherwise a scratch name beside it that replaces `out` only in the entry's turn
    /// (ExtractPlanner::commit()), so that a file the entry replaces stays until then. Empty
    /// when nothing is written, and once the file is in place.
    QString write;
    QStringList madeDirs; ///< folders made for this entry, outermost first
    int skip = -1;        ///< the SkippingFile reason when the entry is left out, or -1
    bool dir = false;
};

/// Plans the entries of one extraction, in archive order, a window ahead of the entries being
/// written: safe names (an unsafe one is skipped), folders made (never through a link), a name
/// met a second time left out (the first file stays), and so is a file where an earlier entry
/// has its folder or a folder where an earlier entry has its file (names without case, as
/// Windows compares them). Without `extract` (a test) plans only say which entries are folders.
class ExtractPlanner {
public:
    ExtractPlanner(const ArchiveIndex &idx, const QString &target, bool extract,
                   bool useStoredPaths);

    ExtractPlan plan(quint32 entry);

    /// Puts the file written for `p` under its name, in the entry's turn: 0, or the errno of the
    /// rename (the written file is then removed). `p.write` is emptied.
    static int commit(ExtractPlan &p);
    /// Removes what was written and made for `p`, an entry that is not to be extracted after all:
    /// its file (`removeFile`) and the folders made for it that are empty.
    static void discard(ExtractPlan &p, bool removeFile);

private:
    int makeDirs(const QString &rel, bool includeLast, ExtractPlan &p);
    QString relativeOut(const Entry &e) const;
    bool wroteFile(const QString &folded) const;
    bool seenBefore(const ExtractPlan &p);

    const ArchiveIndex &m_idx;
    QString m_target;
    bool m_extract;
    bool m_useStoredPaths;
    QSet<QString> m_goodDirs;
    /// Folders this extraction created: nothing was in them before, so a file planned there
    /// needs no look at what is in its place.
    QSet<QString> m_freshDirs;
    /// Folders the entries go into, made or found, by their case-folded path: no later file may
    /// take one's name.
    QSet<QString> m_entryDirs;
    /// Files written, by a hash of their case-folded path (Windows names are one file in any
    /// case) -> the entry; a hit is confirmed by the entry's own path.
    QHash<size_t, quint32> m_written;
    QSet<QString> m_writtenCollisions;
};

} // namespace zip_engine::detail
