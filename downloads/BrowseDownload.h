#pragma once

#include "form_runtime/DialogSupport.h"

#include <QRect>
#include <QString>

class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace form_runtime {
class FileListBox;
}

/**
 * The download browser ("Browse Downloaded Files"): lists the downloads of one of the two
 * download folders that Kestrova fills, ZipDeclare.ProgramOptions.ZIPFolder (*.zip) or
 * EXEFolder (*.exe), optionally only those filed under one category, and works on the one
 * selected.
 *
 * - Open (ZIP mode; also a double click): hands back ZIPFolder + the name in
 *   core::ZipDeclare.DownloadedZipToOpen and closes; the opener opens it. Every other way of
 *   closing leaves DownloadedZipToOpen empty.
 * - Run (EXE mode; also a double click): after a question, empties the program's work folder in
 *   the temporary folder (core::ClearTempFolder), copies the program there and starts it
 *   (core::startProgram: a Windows program where no Wine is installed gets the offer to open
 *   its folder), then closes. A failed copy is reported and nothing is started. A temporary
 *   folder that may not be used is refused (the message says so) and the browser stays open.
 * - Rename: asks RenameDLG for a new name, renames the file and, only when that succeeded,
 *   carries its category to the new name.
 * - Delete (also the Delete key): after a question, deletes the file and, only when that
 *   succeeded, drops its category.
 * - Categorize: opens the categorize dialog for the file.
 * Rename and Delete refuse the archive that the main window has open (recognised by identity:
 * another spelling of the same file counts). Each command does nothing while no file is
 * selected. After a rename, delete or categorization the category filter is reset (no choice)
 * and the list shows every file of the type.
 *
 * The category filter lists exactly the files whose names the store files under the chosen
 * category, in the shown folder, whatever their extension or the characters they hold.
 *
 * Every step is guarded: a failure (a download folder that is missing, a file that cannot be
 * copied, started, renamed or deleted, a store that cannot be read) is reported through
 * ReportError, and the procedure goes on with its next step. A missing download folder shows an
 * empty list.
 *
 * Placed below the main window's SSFrame1 (form_runtime::placeBelowFrame); mainWindow null means
 * ZipDeclare.Mainform, an empty ssFrame1Twips the window's child "SSFrame1".
 */
class BrowseDownload : public form_runtime::FormDialog {
    Q_OBJECT
public:
    explicit BrowseDownload(QWidget *mainWindow = nullptr, const QRect &ssFrame1Twips = {});
    ~BrowseDownload() override;

    QGroupBox *FileFrame = nullptr;
    form_runtime::FileListBox *DLFiles = nullptr;
    QGroupBox *Frame1 = nullptr;
    QRadioButton *ZIPOp = nullptr;
    QRadioButton *EXEOp = nullptr;
    QGroupBox *Frame2 = nullptr;
    QComboBox *Category = nullptr;
    QPushButton *DefaultB = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *ReCategorize = nullptr;
    QPushButton *DelButton = nullptr;
    QPushButton *Command1 = nullptr;

    /// True while the ZIP download folder is shown.
    bool ShowingZipFiles = true;
    /// The bare name of the file last selected, exactly as the list shows it (never trimmed:
    /// every command acts on that file).
    QString SelectedFileName;

    void Form_Load();
    void LoadCategoryInformation();
    void ZIPOp_Click();
    void EXEOp_Click();
    void Category_Click();
    void ShowFilesInCategory(const QString &category);
    void DLFiles_Click();
    int NumFilesSelected() const;
    void DefaultB_Click();
    void DLFiles_DblClick();
    void Command2_Click();
    void DelButton_Click();
    void DLFiles_KeyDown(int keyCode);
    void ReCategorize_Click();
    void Command1_Click();

protected:
    void Form_QueryUnload() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The download folder of the type shown.
    QString shownFolder() const;
    /// Points the list at the shown folder and reads it; a missing folder is reported and
    /// leaves the list empty.
    void refreshList();
    void showType(bool zip);
    void setCommandsEnabled(bool enabled);
    /// True (after telling the user with refusal) when name is the archive the main window has
    /// open.
    bool refuseOpenArchive(const QString &name, const QString &refusal) const;
    void runProgram(const QString &name);
    void resetFilter();
};
