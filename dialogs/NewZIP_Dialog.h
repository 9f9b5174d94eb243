#pragma once

#include "form_runtime/DialogSupport.h"

#include <QRect>
#include <QString>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ZipEngine;

namespace form_runtime {
class DirListBox;
class DriveListBox;
class FileListBox;
} // namespace form_runtime

/**
 * What an accepted NewZIP_Dialog changes in the main window besides the engine. The main window
 * installs its actions once (NewZipWindowActions::installed() = {...}); a dialog copies the
 * installed ones when it is made, and the opener may replace them in WindowActions before exec().
 */
struct NewZipWindowActions {
    /// Empties the entry list ListView1.
    std::function<void()> clearEntryList;
    /// Shows the multi-disk state: icon resource 102 (on) or 101 (off) in Multi_icon, and the tick
    /// of the "Multidisk Mode" menu item MNUmultidisk_m (26).
    std::function<void(bool on)> showMultiDisk;
    /// Sets the window caption; when empty the dialog sets the main window's title itself.
    std::function<void(const QString &caption)> setCaption;

    /// The actions the main window installed.
    static NewZipWindowActions &installed();
};

/**
 * The new-archive dialog ("Create New ZIP File"): asks for the folder and the name of a new ZIP
 * file and, on Accept, makes that path the open archive of the main window. The file itself is
 * written by the first add.
 *
 * Load: opens on the drive and folder of the option DefaultDirectory; File1 lists the ZIP files
 * there; sets ZipDeclare.BusyAnimation and NewZipCancelled false. Typing a name narrows File1 to
 * the ZIP files whose names begin with the text before its first "."; a click in File1 copies
 * the file's name into FilenameText.
 *
 * Accept:
 * 1. an empty (or all-blank) name: "You must enter a Filename" (information icon); stays;
 * 2. the file name is the text before its first "." followed by ".zip" (report.old.zip ->
 *    report.zip, DATA.ZIP -> DATA.zip); the path is the folder shown + "\" (none at a drive
 *    root) + that name;
 * 3. when that file exists: "This File already exists, Overwrite?" (Yes/No, exclamation); No
 *    stays with nothing changed, Yes deletes exactly that file;
 * 4. the main window's list is emptied, the engine's ArchivePath set to the path, multi-disk mode
 *    switched on for a folder on A: or B: and off otherwise (engine's MultiVolumeMode and
 *    showMultiDisk), the caption set to "Brannoway - " + ArchivePath upper-cased, and
 *    ListedEntryCount, ListedTotalSize, ListedPackedSize set to 0; the dialog closes.
 * A name that cannot be a file name (wildcards, "\", ":" ...) shows "The Filename you have
 * entered is invalid. Please enter another one." (exclamation); any other run-time error of
 * Accept ends it silently. Both empty FilenameText and keep the dialog open.
 *
 * Cancel, Esc and the close box set NewZipCancelled true and change nothing in the main window.
 * Every way of closing sets BusyAnimation true. "Create New Folder" opens NewFolderDialog2.
 *
 * Use (the opener sets NewZipCancelled false first and brackets always-on-top):
 * @code
 *   core::ZipDeclare.NewZipCancelled = false;
 *   NewZIP_Dialog dialog(this);
 *   dialog.exec();
 *   if (!core::ZipDeclare.NewZipCancelled) { AddSelect choice(this); choice.exec(); ... }
 * @endcode
 * mainWindow null: ZipDeclare.Mainform; ssFrame1Twips empty: the main window's "SSFrame1";
 * engine null: ZipDeclare.MainXz. Placement as Filebox.
 */
class NewZIP_Dialog : public form_runtime::FormDialog {
    Q_OBJECT
public:
    explicit NewZIP_Dialog(QWidget *mainWindow = nullptr, const QRect &ssFrame1Twips = {},
                           ZipEngine *engine = nullptr);
    ~NewZIP_Dialog() override;

    QGroupBox *Frame1 = nullptr;
    form_runtime::DriveListBox *Drive = nullptr;
    QLabel *Label1 = nullptr;
    form_runtime::DirListBox *Directory = nullptr;
    QGroupBox *Frame2 = nullptr;
    QLineEdit *FilenameText = nullptr;
    QLabel *Label2 = nullptr;
    form_runtime::FileListBox *File1 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *NeFld = nullptr;

    /// The main window's side of Accept (copied from NewZipWindowActions::installed()).
    NewZipWindowActions WindowActions;

    void Form_Load();
    void Drive_Change();
    void Directory_Change();
    void FilenameText_Change();
    void File1_Click();
    void Command1_Click();
    void Command2_Click();
    void NeFld_Click();

    /// The name Accept makes of a typed one: the text before its first "." followed by ".zip".
    static QString zipFileName(const QString &typed);

protected:
    void Form_Unload() override;
    void Form_QueryUnload() override;

private:
    void acceptName(const QString &typed);

    ZipEngine *m_engine = nullptr;
};
