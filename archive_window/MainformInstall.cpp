// Installing the application an archive holds: the whole archive is extracted into a fresh
// install folder of the program's work folder in the temporary folder and its setup program is
// started there.
#include "archive_window/Mainform.h"

#include "core/ZipDeclare.h"
#include "core/web_pg.h"
#include "form_runtime/DialogSupport.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using platform::guarded;

namespace {

// The setup program of an extracted archive: setup.exe wins over install.exe; "" for none.
QString setupProgramIn(const QString &folder) {
    QString program;
    if (platform::FileExists(folder + QStringLiteral("install.exe"))) {
        program = QStringLiteral("install.exe");
    }
    if (platform::FileExists(folder + QStringLiteral("setup.exe"))) {
        program = QStringLiteral("setup.exe");
    }
    return program;
}

// Whether the extraction went far enough to look for the setup program: a failure is reported
// here and starts nothing; skipped entries (40) ask the user once a program was found.
bool extractionFailed(int code) {
    if (code <= 0 || code == ZipEngine::SomeSkipped || code == ZipEngine::NothingToDo) {
        return false;
    }
    guarded([&] { core::ShowZipError(code, QStringLiteral("extracting")); });
    return true;
}

} // namespace

void Mainform::Install_Button_Click() {
    Command1->setFocus();
    if (WhatsThisClicked(Install_Button)) {
        return;
    }
    installApplication();
}

void Mainform::MNUInstall_Click() {
    // The menu locks the window as the button does: the extraction's events process messages,
    // and no second command may start another method on the running engine.
    installApplication();
}

void Mainform::installApplication() {
    EnableControls(false);
    QString folder;
    // A temporary folder that may not be used gets no install folder; and with nowhere fresh
    // to extract to, extracting elsewhere would mix files or litter a folder of the user's.
    if (!core::ClearTempFolder(true) || !guarded([&] { folder = core::NewInstallFolder(); })) {
        ShowZipSummary();
        EnableControls(true);
        return;
    }
    MainXz->setUseStoredPaths(true);
    MainXz->setTargetFolder(folder);
    StatusPanel->setText(QStringLiteral("Extracting files to temporary Folder."));
    MainXz->setFileSpecList(QStringLiteral("*.*"));
    int code = 0;
    guarded([&] { code = MainXz->UnpackFiles(0); });
    guarded([&] { platform::ChDrive(folder); });
    guarded([&] { platform::ChDir(folder); });
    if (!extractionFailed(code)) {
        const QString program = setupProgramIn(folder);
        int answer = vb::vbYes;
        if (program.isEmpty()) {
            guarded([&] {
                form_runtime::MsgBox(QStringLiteral("No Installation application was Found."),
                                     vb::vbOKOnly);
            });
        } else {
            if (code == ZipEngine::SomeSkipped) {
                guarded([&] {
                    answer = form_runtime::MsgBox(
                        QStringLiteral("Some files were skipped while extracting. Start ") +
                            program + QStringLiteral(" anyway?"),
                        vb::vbYesNo | vb::vbQuestion);
                });
            }
            if (answer == vb::vbYes) {
                // A Windows program where no Wine is installed: the offer to open the folder.
                guarded([&] { core::startProgram(program, folder, this, 1); });
            }
        }
    }
    // The total gauge goes too, as after every other command: a full gauge would stay behind.
    hideGauges();
    ShowZipSummary();
    processPendingMessages();
    EnableControls(true);
}
