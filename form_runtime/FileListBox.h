#pragma once

/// @file
/// VB's file list control on Windows paths.

#include <QListWidget>
#include <QString>
#include <QStringList>

namespace form_runtime {

/**
 * The file list of VB's FileListBox: the files of Path whose names match Pattern, in
 * case-insensitive name order, without folders and without names a Windows path cannot hold.
 *
 * Pattern: Windows wildcards, several separated by ";" ("*.txt;*.doc", blanks around each
 * ignored); "" and "*.*" list every file. A pattern with a character no file name may hold
 * (< > " | : \ / or a control character) raises 380 and changes nothing.
 *
 * Attributes (VB's Archive, Hidden, Normal, ReadOnly, System; defaults True, False, True, True,
 * False): a hidden file (name beginning with ".") is listed only when Hidden is True, a system
 * file only when System is True; of the others, a file is listed when one of its attributes is
 * wanted: archive with Archive, read-only with ReadOnly, none of them with Normal. (Every file
 * here carries the archive attribute.) Changing one reads the list again.
 *
 * Selection (MultiSelect, 0 to 2 as in VB): 0 one file; 1 each click selects or deselects one
 * file; 2 extended (Shift and Ctrl). selected(i) tells whether entry i is selected; listIndex()
 * is the entry with the focus (-1 none); fileName() is the name at listIndex().
 *
 * Name set: setNameSet() lists exactly the files of Path whose names are in the set (compared
 * without regard to case, as Windows compares file names), in place of Pattern; a name is
 * taken whole, whatever it holds (a ";" that would split a pattern list, say). Setting Pattern
 * or an empty set ends it.
 *
 * The list is read when Path, Pattern or the name set is set, by refresh() and when an attribute
 * changes; a file made meanwhile shows after refresh(). Reading clears the selection. The list
 * starts on the current folder of the current drive with Pattern "*.*".
 */
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent = nullptr);

    /// The folder listed, a full Windows path spelt as on disk.
    QString path() const { return m_path; }
    /**
     * Lists another folder: a full path, "x:" (the current folder of drive x), or a path relative
     * to the current Path. Raises 52 (bad name), 68 (drive not mapped or without medium), 76
     * (no such folder); nothing changes then. PathChange when the folder differs; the list is
     * read again in any case.
     */
    void setPath(const QString &path);

    QString pattern() const { return m_pattern; }
    /// Sets Pattern (raises 380 for an invalid one) and reads the list; PatternChange when it
    /// differs.
    void setPattern(const QString &pattern);

    /// The names listed in place of Pattern; empty when Pattern applies.
    QStringList nameSet() const { return m_nameSet; }
    /// Lists exactly the files named in names (see the class comment) and reads the list; an
    /// empty list makes Pattern apply again.
    void setNameSet(const QStringList &names);

    bool archive() const { return m_archive; }
    bool hidden() const { return m_hidden; }
    bool normal() const { return m_normal; }
    bool readOnly() const { return m_readOnly; }
    bool system() const { return m_system; }
    void setArchive(bool on);
    void setHidden(bool on);
    void setNormal(bool on);
    void setReadOnly(bool on);
    void setSystem(bool on);

    int multiSelect() const { return m_multiSelect; }
    /// 0 single, 1 simple, 2 extended; raises 380 otherwise. Clears the selection.
    void setMultiSelect(int mode);

    int listCount() const { return count(); }
    /// File name of entry index, "" outside the list.
    QString list(int index) const;
    int listIndex() const { return currentRow(); }
    /// Moves the focus to entry index (-1: none) and, with MultiSelect 0, selects it; raises
    /// Click. Raises 380 outside -1..listCount()-1.
    void setListIndex(int index);
    /// Whether entry index is selected (false outside the list).
    bool selected(int index) const;
    /// Selects or deselects entry index (raises 381 outside the list).
    void setSelected(int index, bool on);

    /// The name at listIndex(), "" when none.
    QString fileName() const;
    /**
     * VB's FileName assignment: a folder part ("C:\DL\", "C:x") sets Path; a name with
     * wildcards sets Pattern; a plain name selects that file when it is listed.
     */
    void setFileName(const QString &fileName);

    /// Reads the folder again. Raises 76 when it went away (the list is then empty).
    void refresh();

signals:
    void Click();
    void DblClick();
    void PathChange();
    void PatternChange();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool wanted(const QString &name, bool hiddenName) const;

    QString m_path;
    QString m_pattern = QStringLiteral("*.*");
    QStringList m_nameSet;
    bool m_archive = true;
    bool m_hidden = false;
    bool m_normal = true;
    bool m_readOnly = true;
    bool m_system = false;
    int m_multiSelect = 0;
};

} // namespace form_runtime
