#pragma once

// PackFiles' first phase: the files and folders that the lines of a FileSpecList name, with the
// add switches applied. Not part of the public interface.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <sys/stat.h>
#include <vector>

namespace zip_engine::detail {

/// A file or folder to add.
struct AddItem {
    QString host;
    QString stored; ///< "/" form; folders end in "/"
    bool dir = false;
    qint64 size = 0;
    qint64 mtime = 0;
    quint32 mode = 0;
};

/// Collects what the lines of a FileSpecList name: files by name, folders (everything in them),
/// wildcard patterns of one folder; recursing into sub-folders with switch A, folder entries
/// with switch B and stored paths. The archive itself (by identity) is never collected. Each
/// stored name is taken once (case-insensitively); what cannot be taken is reported through
/// `skip` (the name in Windows form and the SkippingFile reason) and counted in result().
class FileCollector {
public:
    struct Switches {
        bool useStoredPaths = false;
        bool subfolderA = false;
        bool subfolderB = false;
        bool addHidden = false;
    };
    using SkipEvent = std::function<void(const QString &name, int reason)>;

    FileCollector(const QString &archiveHost, const Switches &switches, SkipEvent skip);

    /// Collects what one line names.
    void addLine(const QString &line);

    std::vector<AddItem> &items() { return m_items; }
    /// Ok, or the worst of the codes of what was skipped.
    qint16 result() const { return m_result; }
    /// The archive itself was named and left out.
    bool leftOutArchive() const { return m_leftOutArchive; }
    /// Two different files were given one stored name.
    bool repeated() const { return m_repeated; }

private:
    void add(AddItem it);
    void skipped(const QString &win, int reason);
    bool fileItem(const QString &hostPath, const QString &win, const QString &stored,
                  const struct stat *known);
    void dirItem(const QString &hostPath, const QString &stored, int dirFd);
    void collect(const QString &folderHost, const QString &folderWin, const QString &folderStored,
                 const QString &pattern, bool recurse, bool withEntry);

    Switches m_switches;
    SkipEvent m_skip;
    QString m_archiveCanon;
    struct stat m_archiveStat {};
    bool m_archiveExists = false;
    std::vector<AddItem> m_items;
    QHash<QString, size_t> m_byStored; ///< case-folded stored name -> item
    qint16 m_result = 0;
    bool m_leftOutArchive = false;
    bool m_repeated = false;
};

} // namespace zip_engine::detail
