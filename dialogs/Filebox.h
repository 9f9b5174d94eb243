#pragma once

#include "form_runtime/DialogSupport.h"

#include <QRect>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace form_runtime {
class DirListBox;
class DriveListBox;
class FileListBox;
} // namespace form_runtime

/**
 * The file picker: one modal dialog for three jobs, chosen by its opener through
 * core::ZipDeclare before it is made:
 *
 * - add mode (neither flag set): returns the chosen files in FileboxFileList;
 * - update mode (FileboxUpdateMode): the same, with the update captions and help topics;
 * - delete mode (FileboxDeleteMode, which wins over the update flag): deletes the chosen files
 *   from the disk itself and stays open, so that the user can delete several times; it can also
 *   remove the folder shown once it is empty ("Delete this Folder and Return").
 *
 * Results in core::ZipDeclare:
 * - FileboxFileList: full paths, each "folder prefix" + file name. Add and a double-click put a
 *   carriage return (character 13) after every path, the last one included; "Add all of Type"
 *   puts one between paths and none after the last. Emptied when the dialog is made.
 * - FileboxCancelled: true after Cancel, Esc or the close box; false when the dialog is made.
 * - BusyAnimation: false while the dialog is open; when it closes true in add and update mode
 *   (their openers run busy) and false in delete mode.
 * - FileboxDeleteMode and FileboxUpdateMode are both false once it has closed.
 *
 * The open archive (ZipDeclare.MainXz's ArchivePath, compared upper-cased on the whole path, and
 * also when another spelling names the same file) is never deleted: a warning is shown for it
 * and the other files are still deleted.
 *
 * Use (the opener brackets it with its always-on-top switch):
 * @code
 *   core::ZipDeclare.FileboxUpdateMode = true;   // or FileboxDeleteMode, or neither
 *   Filebox box(this);                           // this: the main window
 *   box.exec();
 *   if (!core::ZipDeclare.FileboxCancelled) use(core::ZipDeclare.FileboxFileList);
 * @endcode
 *
 * Placement: the main window's Top + SSFrame1's top + 600 twips, the main window's Left +
 * SSFrame1's left (form_runtime::placeBelowFrame). ssFrame1Twips empty: taken from the main
 * window's child named "SSFrame1". mainWindow null: ZipDeclare.Mainform.
 *
 * Errors: each step reports run-time errors through ReportError as the form's procedures do:
 * Add, Delete, the double-click, Cancel and the folder change end at the first error (a file that
 * cannot be deleted stops the deletion there and the list is not read again); the load and
 * unload steps go on with their next statement. An unavailable drive asks "Device x: is
 * unavailable." with Retry and Cancel (Cancel goes back to drive c:); an invalid typed pattern
 * shows "File Pattern Invalid" and empties the pattern box.
 */
class Filebox : public form_runtime::FormDialog {
    Q_OBJECT
public:
    explicit Filebox(QWidget *mainWindow = nullptr, const QRect &ssFrame1Twips = {});
    ~Filebox() override;

    // ---- Controls --------------------------------------------------------------------------
    QGroupBox *Frame2 = nullptr;
    form_runtime::DriveListBox *Drive1 = nullptr;
    QLabel *Label1 = nullptr;
    form_runtime::DirListBox *Dir1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QComboBox *FilePattern = nullptr;
    QLabel *Label2 = nullptr;
    form_runtime::FileListBox *FilesBox = nullptr;
    QPushButton *add_btn = nullptr;
    QPushButton *Add_ALL = nullptr;
    QPushButton *Cancel = nullptr;
    QPushButton *DFold = nullptr;

    // ---- Functions -------------------------------------------------------------------------
    /**
     * True when the folder holds anything: a path ending in "\" (a drive root) is true at once;
     * otherwise every entry of path + "\*.*" is listed (folders, hidden and system entries
     * included, pending window messages processed after each) and any name other than "", "."
     * and ".." makes it true. A folder that cannot be listed is reported and counts as not
     * empty, so that it is never offered for removal.
     */
    bool ContainsFiles(const QString &path);
    /// Number of selected entries of FilesBox.
    int NumFilesSelected() const;
    /// The folder shown in Dir1, trimmed, with exactly one "\" at its end.
    QString folderPrefix() const { return m_prefix; }
    /// True in delete mode (fixed when the dialog was made).
    bool deleteMode() const { return m_deleteMode; }

    // ---- Event procedures ------------------------------------------------------------------
    void Form_Load();
    void Drive1_Change();
    void Dir1_Change();
    void FilePattern_Change();
    void FilePattern_Click();
    void add_btn_Click();
    void Add_ALL_Click();
    void FilesBox_DblClick();
    void Cancel_Click();
    void DFold_Click();

protected:
    void Form_Unload() override;
    void Form_QueryUnload() override;

private:
    void applyPattern(bool typed);
    void deleteEntries(bool selectedOnly, bool evaluateFolderButton);
    void evaluateFolderButton();
    void collectInto(QString &list, bool selectedOnly) const;

    bool m_deleteMode = false;
    QString m_prefix;
};
