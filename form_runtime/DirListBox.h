#pragma once

/// @file
/// VB's folder list control on Windows paths.

#include <QListWidget>
#include <QString>
#include <QStringList>

namespace form_runtime {

/**
 * The folder list of VB's DirListBox: the drive root and every folder down to Path (shown as
 * open folders, each indented one step further), then Path's sub-folders (closed folders,
 * one step further in), in case-insensitive name order. Hidden folders (names beginning with
 * ".") are not listed, nor names that a Windows path cannot hold.
 *
 * Indexes follow VB: -1 is Path itself, -2 its parent and so on up to the root; 0 to
 * listCount()-1 are the sub-folders. list(i) is the full Windows path of entry i. listIndex()
 * is the highlighted entry, -1 after every change of Path. A click highlights an entry (Click);
 * a double-click makes it the Path (Change). The list starts on the current folder of the
 * current drive.
 */
class DirListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirListBox(QWidget *parent = nullptr);

    /// The folder shown, a full Windows path spelt as on disk ("C:\", "C:\Data\Sub").
    QString path() const { return m_path; }
    /**
     * Shows another folder: a full path, "x:" (the current folder of drive x), or a path
     * relative to the current Path ("..", "sub"). Raises 52 (bad name), 68 (drive not mapped
     * or without medium), 76 (no such folder); Path is unchanged then. Raises Change when the
     * folder differs; setting the same folder reads its sub-folders again.
     */
    void setPath(const QString &path);

    /// Number of sub-folders.
    int listCount() const { return int(m_subfolders.size()); }
    /// Full path of entry index (-depth..listCount()-1), "" outside.
    QString list(int index) const;
    int listIndex() const;
    /// Highlights an entry (raises 380 outside -depth..listCount()-1) and raises Click.
    void setListIndex(int index);

    /// Reads the sub-folders again (a folder made or removed meanwhile). Never raises: a folder
    /// that went away shows no sub-folders.
    void refresh();

signals:
    /// Path changed.
    void Change();
    /// The highlighted entry changed (mouse, keys or setListIndex()).
    void Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void enter(int row);
    int rowOf(int index) const { return index + int(m_ancestors.size()); }

    QString m_path;
    QStringList m_ancestors; // root first, m_path last
    QStringList m_subfolders;
    bool m_rebuilding = false;
};

} // namespace form_runtime
