#pragma once

#include "form_runtime/DialogSupport.h"

#include <QRect>

class QGroupBox;
class QLabel;
class QPushButton;
class ZipEngine;

namespace form_runtime {
class DirListBox;
class DriveListBox;
} // namespace form_runtime

/**
 * The extraction-folder dialog ("Extract to..."): asks for the folder to extract into.
 *
 * Load: preset to the engine's TargetFolder, or to the option DefaultExtractDirectory when that
 * is empty or lies in a work folder of the temporary folder (core::isInWorkFolder: left there
 * by a view or an install; its files are deleted by the next view, install or start): the drive
 * list shows the preset's drive, then the folder list the preset itself (a preset that no longer
 * exists is reported and the lists show the drive's current folder; with neither set, or both in
 * a work folder, the lists stay on the current folder).
 *
 * Results: OK writes the folder list's path, trimmed, into the engine's TargetFolder (no "\"
 * appended: a drive root keeps its own, any other folder has none) and sets
 * core::ZipDeclare.ExtractCancelled false; a folder in a work folder is refused instead with the
 * box "The folder <folder> lies in a work folder of the temporary folder, whose files are
 * deleted. Choose another folder to extract to." (exclamation) and the dialog stays open. Cancel, Esc and
 * the close box set ExtractCancelled true and leave TargetFolder alone. The dialog does not reset
 * ExtractCancelled when it opens.
 *
 * "New Folder" opens NewFolderDialog over this dialog with its OldPath set to the folder shown
 * (with one "\" at its end); the new folder is then the one shown here.
 *
 * Every step reports a run-time error through ReportError and goes on with its next statement;
 * a drive that is not ready is reported and the folder list keeps its folder.
 *
 * Use (inside the opener's always-on-top bracket):
 * @code
 *   ExtractDialog dialog(this);          // this: the main window
 *   dialog.exec();
 *   if (!core::ZipDeclare.ExtractCancelled) ... MainXz->TargetFolder() holds the folder ...
 * @endcode
 * mainWindow null: ZipDeclare.Mainform; ssFrame1Twips empty: the main window's "SSFrame1";
 * engine null: ZipDeclare.MainXz. Placement as Filebox (form_runtime::placeBelowFrame).
 *
 * The download handler's variant (DownloadHandlerVariant) is a window of its own: centred on
 * the screen, shown in the task bar, without the title bar's What's This button and without
 * help topics. Its load makes the preset folder the current drive and folder and writes it into
 * the engine's TargetFolder when that was empty (or in a work folder); when the preset
 * folder is missing, the dialog still opens, on the nearest folder above it that exists (or the
 * current folder), and nothing is reported. OK, Cancel and New Folder are the same.
 */
class ExtractDialog : public form_runtime::FormDialog {
    Q_OBJECT
public:
    /// Selects the download handler's variant.
    struct DownloadHandlerVariant {};

    explicit ExtractDialog(QWidget *mainWindow = nullptr, const QRect &ssFrame1Twips = {},
                           ZipEngine *engine = nullptr);
    /// The download handler's variant, working on engine.
    ExtractDialog(DownloadHandlerVariant, ZipEngine *engine);
    ~ExtractDialog() override;

    QGroupBox *Frame1 = nullptr;
    form_runtime::DriveListBox *extractdrive = nullptr;
    QLabel *Label1 = nullptr;
    form_runtime::DirListBox *ExtractDirListBox = nullptr;
    QPushButton *OKbutton = nullptr;
    QPushButton *Cancelbutton = nullptr;
    QPushButton *NewFolder = nullptr;

    void Form_Load();
    void extractdrive_Change();
    void OKbutton_Click();
    void Cancelbutton_Click();
    void NewFolder_Click();

protected:
    void Form_QueryUnload() override;

private:
    ZipEngine *engine() const;
    void build();
    /// The preset folder: TargetFolder, or DefaultExtractDirectory when that is empty or lies in
    /// a work folder; empty when that lies in a work folder too.
    QString presetFolder() const;
    void loadCentredOnScreen();

    ZipEngine *m_engine = nullptr;
    bool m_downloadHandler = false;
};
