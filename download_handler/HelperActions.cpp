// Kestrova's buttons, its timer, the engine's Listing and Status events and the filing of the
// download under a category.
#include "download_handler/Helper.h"

#include "core/WorkFolder.h"
#include "core/ZipDeclare.h"
#include "core/web_pg.h"
#include "dialogs/ExtractDialog.h"
#include "download_handler/Kestrova.h"
#include "downloads/CategoryStore.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

namespace download_handler {

using core::ZipDeclare;

namespace {

constexpr int NormalWindow = 1;
const QString Extracting = QStringLiteral("Extracting");
const QString ReadmeTxt = QStringLiteral("readme.txt");
const QString NotFiledTip =
    QStringLiteral("Only a file in its download folder is filed under a category.");

// The setup program of an extracted archive: setup.exe before install.exe; "" for none.
QString setupProgramIn(const QString &folder) {
    for (const QString &program : {QStringLiteral("setup.exe"), QStringLiteral("install.exe")}) {
        if (platform::FileExists(folder + program)) {
            return program;
        }
    }
    return {};
}

bool isExtractionError(int code) {
    return code > 0 && code != ZipEngine::NothingToDo && code != ZipEngine::SomeSkipped;
}

} // namespace

void Helper::SetBar(int value) {
    if (value <= 0) {
        ProgressGauge->hide();
        return;
    }
    ProgressGauge->show();
    ProgressGauge->setValue(value);
}

// ---- Temporary folder ---------------------------------------------------------------------------

bool Helper::tempFolderUsable() {
    const QString &folder = ZipDeclare.ProgramOptions.TempDir;
    if (!core::isProtectedFolder(folder)) {
        return true;
    }
    ask(core::tempFolderRefusalText(folder), vb::vbOKOnly | vb::vbExclamation);
    return false;
}

bool Helper::copyIntoTempFolder(QString &copy) {
    if (!tempFolderUsable()) {
        return false;
    }
    copy = inFolder(core::WorkFolder(), DownloadName);
    if (!core::isSamePath(CommandFile, copy)) {
        platform::FileCopy(CommandFile, copy);
    }
    return true;
}

// ---- Extraction --------------------------------------------------------------------------------

int Helper::extractEverything() {
    HelperXz->setFileSpecList(QStringLiteral("*.*"));
    HelperXz->setUseStoredPaths(true); // same-named files of different folders stay apart
    return runEngine([this] { return HelperXz->UnpackFiles(0); });
}

bool Helper::InstallProgram() {
    if (!tempFolderUsable()) {
        return false;
    }
    // A fresh folder of its own: no file of an earlier install mixes in.
    const QString folder = core::NewInstallFolder();
    HelperXz->setUseStoredPaths(true);
    HelperXz->setTargetFolder(folder);
    StatusPanel->setText(QStringLiteral("Extracting files to temporary Folder."));
    HelperXz->setFileSpecList(QStringLiteral("*.*"));
    const int code = runEngine([this] { return HelperXz->UnpackFiles(0); });
    platform::ChDrive(folder);
    platform::ChDir(folder);
    if (isExtractionError(code)) {
        ShowZipError(code, Extracting); // nothing is started from a failed extraction
        checkEnded();
    } else if (const QString program = setupProgramIn(folder); program.isEmpty()) {
        ask(QStringLiteral("No Installation application was Found."), vb::vbOKOnly);
    } else if (code != ZipEngine::SomeSkipped ||
               ask(QStringLiteral("Some files were skipped while extracting. Start ") + program +
                       QStringLiteral(" anyway?"),
                   vb::vbYesNo | vb::vbQuestion) == vb::vbYes) {
        startProgram(program, folder);
    }
    SetBar(0);
    processPendingMessages();
    return true;
}

// ---- Buttons -----------------------------------------------------------------------------------

void Helper::Install_Click() {
    core::ClearTempFolder(false);
    if (!InstallProgram()) {
        return; // refused: nothing was done, the window stays
    }
    SetBar(0);
    Unload();
}

void Helper::Extract_Click() {
    {
        ExtractDialog dialog(ExtractDialog::DownloadHandlerVariant{}, HelperXz);
        dialog.exec();
    }
    checkEnded();
    if (ZipDeclare.ExtractCancelled) {
        return;
    }
    const int code = extractEverything();
    SetBar(0);
    if (code > 0 && code != ZipEngine::NothingToDo) {
        ShowZipError(code, Extracting); // skipped files or an error: never "Complete"
        checkEnded();
    } else {
        ask(QStringLiteral("Extraction Complete."), vb::vbOKOnly);
    }
    Unload();
}

void Helper::RunBnwy_Click() {
    startProgram(ZipDeclare.ProgramOptions.PathOfProgram + QStringLiteral("Brannoway.EXE ") +
                     QLatin1Char('"') + CurrentPath + QLatin1Char('"'),
                 QString());
    Unload();
}

void Helper::Command1_Click() {
    StatusPanel->setText(QStringLiteral("Copying ") + DownloadName +
                         QStringLiteral(" to Temporary Folder..."));
    processPendingMessages();
    QString copy;
    if (!copyIntoTempFolder(copy)) {
        return;
    }
    StatusPanel->setText(QStringLiteral("Running ") + DownloadName + QStringLiteral("..."));
    processPendingMessages();
    startProgram(QLatin1Char('"') + copy + QLatin1Char('"'), core::WorkFolder());
    Unload();
}

void Helper::Command2_Click() {
    Unload();
}

void Helper::ViewReadme_Click() {
    core::ClearTempFolder(false);
    if (!tempFolderUsable()) {
        return;
    }
    const QString tempFolder = core::WorkFolder();
    // Written under its own name, which a Windows path may need stand-ins to spell; a name
    // without a spelling names no file here.
    const QString spelled = platform::windowsSpelling(ReadmeName);
    const QString extracted = spelled.isEmpty() ? QString() : inFolder(tempFolder, spelled);
    // Only what this view extracts is opened, never what an earlier one left behind.
    const bool leftOver = !extracted.isEmpty() && platform::FileExists(extracted);
    const QString remembered = StatusPanel->text();
    HelperXz->setUseStoredPaths(true);
    HelperXz->setTargetFolder(tempFolder);
    StatusPanel->setText(QStringLiteral("Extracting Readme to temporary Folder."));
    HelperXz->setFileSpecList(ReadmeName);
    // The readme is the one entry the listing found, named exactly: as a pattern its name could
    // also pick "readme.txt " or "README.TXT" beside it.
    HelperXz->setEntryNames({ReadmeName});
    const int code = runEngine([this] { return HelperXz->UnpackFiles(0); });
    if (code > 0) {
        ShowZipError(code, Extracting); // a readme that needs a password, a damaged one ...
        checkEnded();
    }
    if (!leftOver && !extracted.isEmpty() && platform::FileExists(extracted)) {
        QString readme = extracted;
        // A readme called readme.txt already is opened where it lies.
        if (ReadmeName.compare(ReadmeTxt, Qt::CaseInsensitive) != 0) {
            readme = inFolder(tempFolder, ReadmeTxt);
            if (platform::FileExists(readme)) {
                platform::Kill(readme); // left by an earlier view that could not be cleared
            }
            platform::Name(extracted, readme);
        }
        const long opened = core::ShellOpenFile(tempFolder, readme, this);
        checkEnded();
        if (opened <= 32 && opened != platform::se::BadFormat) {
            ask(QStringLiteral("The file ") + readme + QStringLiteral(" could not be opened."),
                vb::vbOKOnly | vb::vbExclamation);
        }
    } else if (ZipErrorText(code, Extracting, false).isEmpty()) {
        ask(QStringLiteral("The file ") + ReadmeName +
                QStringLiteral(" could not be extracted for viewing."),
            vb::vbOKOnly | vb::vbExclamation);
    }
    SetBar(0);
    ProgressGauge->hide();
    StatusPanel->setText(remembered);
}

// ---- Timer -------------------------------------------------------------------------------------

void Helper::Timer1_Timer() {
    if (FirstTick) {
        FirstTick = false;
        return;
    }
    // The frames' own visibility, so that ticks before the window is shown count alike.
    if (!EXEFrame->isHidden()) {
        if (TickCount < 5) {
            if (TickCount == 3 || TickCount == 4) {
                CategoryE->setFocus();
            }
            ++TickCount;
        }
    } else if (TickCount < 8) {
        if (TickCount == 6 || TickCount == 7) {
            CategoryZ->setFocus();
        }
        ++TickCount;
    }
    if (!AutoDecompress) {
        return;
    }
    if (ZipDeclare.SetupFound) {
        InstallProgram();
        SetBar(0);
    } else {
        HelperXz->setTargetFolder(ZipDeclare.ProgramOptions.DefaultExtractDirectory);
        const int code = extractEverything();
        if (code > 0) {
            ShowZipError(code, Extracting);
            checkEnded();
        }
    }
    endAtOnce();
}

// ---- Engine events -----------------------------------------------------------------------------

void Helper::HelperXz_Listing(const QString &FileName) {
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('\\'));
    const QString folderPart = slash < 0 ? QString() : FileName.left(slash);
    if (!folderPart.trimmed().isEmpty()) {
        return; // only the archive's root counts
    }
    const QString name = FileName.mid(slash + 1);
    const QString upper = name.trimmed().toUpper();
    if (upper == QLatin1String("SETUP.EXE") || upper == QLatin1String("INSTALL.EXE")) {
        ZipDeclare.SetupFound = true;
    } else if (upper == QLatin1String("README.TXT") || upper == QLatin1String("READ.ME") ||
               upper == QLatin1String("README.1ST") || upper == QLatin1String("FILE_ID.DIZ")) {
        ReadmeFound = true;
        ReadmeName = FileName; // the entry itself, blanks and all
    }
}

void Helper::HelperXz_Status(const QString &FileName, int Completion) {
    StatusPanel->setText(FileName);
    if (Completion >= 0 && Completion <= 100) {
        SetBar(Completion);
    }
    form_runtime::DoEvents();
}

// ---- Categories --------------------------------------------------------------------------------

void Helper::LoadCategoryInformation() {
    for (QComboBox *box : {CategoryZ, CategoryE}) {
        box->clear();
        box->clearEditText();
    }
    const QStringList items = downloads::LoadCategoryItems();
    for (QComboBox *box : {CategoryZ, CategoryE}) {
        box->addItems(items);
        box->setCurrentIndex(-1); // a list to choose from, no choice made
        box->clearEditText();
    }
}

bool Helper::liesInDownloadFolder() const {
    const auto &options = ZipDeclare.ProgramOptions;
    const QString &folder = IsZipFile ? options.ZIPFolder : options.EXEFolder;
    return !CurrentPath.isEmpty() && !folder.trimmed().isEmpty() &&
           core::isSamePath(CurrentPath, inFolder(folder, DownloadName));
}

void Helper::offerCategoryWhereFiled() {
    const bool filed = liesInDownloadFolder();
    for (QWidget *control : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(CategoryZ),
                             static_cast<QWidget *>(Label2), static_cast<QWidget *>(CategoryE)}) {
        control->setEnabled(filed);
        control->setToolTip(filed ? QString() : NotFiledTip);
    }
}

void Helper::Form_Unload() {
    // The download browser lists the download folders: a file elsewhere is never shown there,
    // and its bare name would file every later download of that name.
    if (!liesInDownloadFolder()) {
        return;
    }
    const QString text = (ZIPFrame->isHidden() ? CategoryE : CategoryZ)->currentText();
    if (text.trimmed().isEmpty()) {
        return;
    }
    SaveCategoryInfo(text);
}

void Helper::SaveCategoryInfo(const QString &CategorySelected) {
    downloads::FileUnderCategory(DownloadName, CategorySelected);
}

} // namespace download_handler
