// The drop timer: dropped files, files named on the command line, and the extraction that
// "/EXTRACT" asked for, each taken once the window is idle.
#include "archive_window/Mainform.h"

#include "core/OLEDragandDrop.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "platform/Guard.h"
#include "zip_engine/ZipEngine.h"

#include <QLabel>
#include <QToolButton>

using platform::guarded;

// Runs on every tick of the drop timer. The three jobs are taken in this order: dropped files,
// files from the command line, then the "/EXTRACT" extraction. A job that re-enables the window at
// its end lets the next job run in the same tick.
void Mainform::DropHandler_Timer() {
    auto &zd = core::ZipDeclare;
    // A locked window (a command is running) takes nothing.
    if (!NewZip_button->isEnabled()) {
        return;
    }
    if (zd.FilesDropped) {
        // The flag is cleared before the handler runs, so a handler that fails inside guarded is
        // not retried on every later tick.
        zd.FilesDropped = false;
        guarded([&] { HandleDroppedFiles(); });
    }
    if (!CommandLineFiles.isEmpty()) {
        guarded([&] { AddCommandLineFiles(); });
    }
    // The extraction waits until the window is shown. Until then the flag stays set, and a later
    // tick takes it.
    if (ExtractOnStart && isVisible()) {
        ExtractOnStart = false;
        // Lets queued events run many times over before the extraction starts.
        for (int i = 0; i < 4000; ++i) {
            processPendingMessages();
        }
        guarded([&] { Extract(); });
    }
}

// A password that is not ready returns before the window is locked. The engine's hidden and
// sub-folder switches follow the program options only for this add, and are set back to false
// afterwards with an empty spec list, so a later add does not inherit them.
void Mainform::HandleDroppedFiles() {
    auto &zd = core::ZipDeclare;
    const auto &options = zd.ProgramOptions;
    const auto &drop = core::OLEDragandDrop;
    if (!core::PasswordReadyForAdding()) {
        return;
    }
    EnableControls(false);
    // Runs before packing, so a 0-byte file or a bare empty archive at the path is replaced by the
    // new archive.
    guarded([&] { EmptyArchiveDelete(); });
    MainXz->setAddHiddenFiles(options.IncludeHidden);
    MainXz->setSubfolderSwitchA(options.IncludeDirectories);
    MainXz->setUseStoredPaths(options.IncludeDirectories);
    MainXz->setSubfolderSwitchB(options.IncludeDirectories);
    StatusPanel->setText(QStringLiteral(" Preparing to add Dropped files..."));
    // One engine call per dropped file, in drop order; only the last code is reported.
    int code = 0;
    const QStringList files = drop.DroppedFiles;
    // The smaller of the two counts keeps at() inside the list. For example, a count of 5 with 3
    // names packs 3.
    const int count = std::min<int>(drop.DroppedFileCount, int(files.size()));
    for (int i = 0; i < count; ++i) {
        MainXz->setFileSpecList(files.at(i));
        // Reset on each round, so a file whose call fails inside guarded leaves 0 rather than the
        // previous file's code.
        code = 0;
        guarded([&] { code = MainXz->PackFiles(0); });
    }
    addTail(code, AddKind::Files);
    MainXz->setAddHiddenFiles(false);
    MainXz->setSubfolderSwitchA(false);
    MainXz->setUseStoredPaths(false);
    MainXz->setSubfolderSwitchB(false);
    MainXz->setFileSpecList(QString());
    EnableControls(true);
}

void Mainform::AddCommandLineFiles() {
    auto &zd = core::ZipDeclare;
    // The list is dropped when no password is ready, so the drop timer does not try it again on
    // every tick.
    if (!core::PasswordReadyForAdding()) {
        CommandLineFiles.clear();
        return;
    }
    EnableControls(false);
    processPendingMessages();
    guarded([&] {
        form_runtime::MsgBox(
            QStringLiteral(
                "You must create a new ZIP file to before the Dropped files can be added."),
            vb::vbInformation);
    });
    // Cleared first, so only a cancel in this dialog stops the add.
    zd.NewZipCancelled = false;
    guarded([&] { bracketed([&] { showNewZipDialog(); }); });
    if (zd.NewZipCancelled) {
        CommandLineFiles.clear();
        EnableControls(true);
        return;
    }
    MainXz->setFileSpecList(CommandLineFiles);
    // Cleared once the engine holds the list, so the drop timer never adds the same files again.
    CommandLineFiles.clear();
    StatusPanel->setText(QStringLiteral(" Preparing to add Dropped files..."));
    guarded([&] { EmptyArchiveDelete(); });
    int code = 0;
    guarded([&] { code = MainXz->PackFiles(0); });
    addTail(code, AddKind::Files);
    EnableControls(true);
}
