#pragma once

#include "form_runtime/DialogSupport.h"

#include <QRect>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace form_runtime {
class DirListBox;
class DriveListBox;
} // namespace form_runtime

/**
 * The add-whole-folder dialog ("Add whole Folder"): which folder, or which whole drive, to add
 * to the open archive, and whether its sub-folders are included this time. It always starts on
 * drive c: (at that drive's current folder), with "Include Sub-folders" taken from the option
 * IncludeDirectories (which the dialog never changes).
 *
 * Results in core::ZipDeclare:
 * - AddFolderPath: the folder shown with one "\" at its end ("D:\" for a whole drive); emptied
 *   when the dialog opens and set on every OK, also when the user then declines.
 * - AddFolderCancelled: false when it opens and after a confirmed OK; true after Cancel, Esc or
 *   the close box.
 * - AddFolderIncludeSubs: the check box.
 * - BusyAnimation: false while the dialog is open, true once it has closed (whichever way).
 *
 * OK asks "Whole Disk D: will be added to the archive are you sure you want to do this?" for a
 * drive root and "The whole Folder of <path> will be added to the archive are you sure you want
 * to do this?" otherwise (Yes/No); No keeps the dialog open.
 *
 * Every step reports a run-time error through ReportError and goes on with its next statement.
 *
 * Use: `AddDirectory dialog(this); dialog.exec();` then read AddFolderCancelled and, when it is
 * false, AddFolderPath and AddFolderIncludeSubs. mainWindow null: ZipDeclare.Mainform;
 * ssFrame1Twips empty: the main window's "SSFrame1". Placement as Filebox.
 */
class AddDirectory : public form_runtime::FormDialog {
    Q_OBJECT
public:
    explicit AddDirectory(QWidget *mainWindow = nullptr, const QRect &ssFrame1Twips = {});
    ~AddDirectory() override;

    QGroupBox *Frame1 = nullptr;
    form_runtime::DriveListBox *Drive = nullptr;
    QLabel *Label1 = nullptr;
    form_runtime::DirListBox *Directory = nullptr;
    QCheckBox *IncldSub = nullptr;
    QLabel *Folder = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

    void Form_Load();
    void Drive_Change();
    void Directory_Change();
    void IncldSub_Click();
    void OKbutton_Click();
    void Cancelbutton_Click();

protected:
    void Form_Unload() override;
    void Form_QueryUnload() override;

private:
    void showFolder();
};
