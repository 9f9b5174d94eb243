// Adding and updating picked files, the empty-archive delete and the closing steps of every add.
#include "archive_window/Mainform.h"

#include "core/ZipDeclare.h"
#include "dialogs/DialogPaths.h"
#include "dialogs/Filebox.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "zip_engine/ZipEngine.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using platform::guarded;

namespace {

const QString CompletionA = QStringLiteral(
    "Add operation completed. You can test the archive by closing it first and then selecting "
    "the test option from the File menu.");
const QString CompletionB = QStringLiteral(
    "Add operation completed. Because you are in Multidisk-Mode, you can only test the archive "
    "by closing it first and then selecting the test option from the File menu.");

// True when the engine reads the file as a well-formed archive holding no entry at all and no
// comment (the comment is the user's text, and the engine adds to such an archive as it is). A
// second engine object is used so that no Listing event reaches the window's list.
bool isBareEmptyArchive(const QString &path, bool multiVolume) {
    ZipEngine probe;
    probe.setArchivePath(path);
    probe.setMultiVolumeMode(multiVolume);
    int entries = 0;
    QObject::connect(&probe, &ZipEngine::Listing, &probe, [&entries] { ++entries; });
    return probe.EnumerateEntries() == ZipEngine::Ok && entries == 0 &&
           probe.ArchiveComment().isEmpty();
}

} // namespace

void Mainform::showFilebox() {
    guarded([&] {
        bracketed([&] {
            Filebox picker(this);
            picker.exec();
        });
    });
}

QString Mainform::pickFilesForAdding() {
    auto &zd = core::ZipDeclare;
    showFilebox();
    if (zd.FileboxCancelled || zd.FileboxFileList.isEmpty()) {
        EnableControls(true);
        return {};
    }
    return zd.FileboxFileList;
}

void Mainform::Add_file_procedure() {
    if (!core::PasswordReadyForAdding()) {
        return;
    }
    EnableControls(false);
    const QString list = pickFilesForAdding();
    if (list.isEmpty()) {
        return;
    }
    MainXz->setFileSpecList(list);
    StatusPanel->setText(QStringLiteral(" Preparing to add ") +
                         QString::number(core::CountFiles(list)) + QStringLiteral(" files..."));
    guarded([&] { EmptyArchiveDelete(); });
    int code = 0;
    guarded([&] { code = MainXz->PackFiles(0); });
    addTail(code, AddKind::Files);
    EnableControls(true);
}

void Mainform::MNUadd_Click() {
    if (!AddFile_button->isEnabled()) {
        return;
    }
    Add_file_procedure();
}

void Mainform::AddFile_button_Click() {
    if (toolButtonStarts(AddFile_button)) {
        Add_file_procedure();
    }
}

void Mainform::MNUUpdate_Click() {
    auto &zd = core::ZipDeclare;
    if (!core::PasswordReadyForAdding()) {
        return;
    }
    EnableControls(false);
    zd.FileboxUpdateMode = true;
    const QString list = pickFilesForAdding();
    if (list.isEmpty()) {
        return;
    }
    MainXz->setFileSpecList(list);
    StatusText = QStringLiteral("Preparing to update ") + QString::number(core::CountFiles(list)) +
                 QStringLiteral(" files...");
    StatusPanel->setText(StatusText);
    int code = 0;
    guarded([&] { code = MainXz->PackFiles(0); });
    if (code > 0) {
        guarded([&] { core::ShowZipError(code, QStringLiteral("updating")); });
    }
    reportUpToDateSkips();
    hideGauges();
    StatusText = QStringLiteral("Finished updating files, updating list...");
    StatusPanel->setText(StatusText);
    guarded([&] { ListZipContents(QStringLiteral("listing"), code); });
    ShowZipSummary();
    EnableControls(true);
}

void Mainform::Delete_Click() {
    // The picker deletes the chosen files from the disk itself; the window stays as it is.
    core::ZipDeclare.FileboxDeleteMode = true;
    showFilebox();
}

void Mainform::EmptyArchiveDelete() {
    if (core::ZipDeclare.ListedEntryCount != 0) {
        return;
    }
    const QString path = MainXz->ArchivePath();
    // The path names one file; a wildcard in it must never widen the test or the delete.
    if (path.trimmed().isEmpty() || path.contains(QLatin1Char('*')) ||
        path.contains(QLatin1Char('?'))) {
        return;
    }
    // A normal file of exactly that path (hidden files and folders do not count).
    if (platform::Dir(path, platform::vbNormal).isEmpty()) {
        return;
    }
    // A 0-byte file (the empty document a desktop makes as a new file) is no archive yet: the
    // add makes one in its place. Anything else the engine cannot read as an empty archive (a
    // damaged archive, a file opened by mistake, an archive whose entries were not listed), and
    // an empty archive that holds a comment, is left alone.
    if (!isEmptyFile(path) && !isBareEmptyArchive(path, MainXz->MultiVolumeMode())) {
        return;
    }
    dialogs::deleteFile(path);
}

void Mainform::addTail(int code, AddKind kind, bool reportCode) {
    const bool whole = kind != AddKind::Files;
    if (code > 0 && reportCode) {
        guarded([&] { core::ShowZipError(code, QStringLiteral("adding")); });
    }
    reportUpToDateSkips();
    const bool multi = MainXz->MultiVolumeMode();
    if (code == 0 && multi) {
        guarded([&] { form_runtime::MsgBox(whole ? CompletionB : CompletionA, vb::vbOKOnly); });
    }
    hideGauges();
    QString finish;
    switch (kind) {
    case AddKind::Files:
        finish = QStringLiteral(" Finished adding files, updating list.");
        break;
    case AddKind::Folder:
        finish = QStringLiteral(" Finished adding Folder, updating list.");
        break;
    case AddKind::Disk:
        finish = QStringLiteral(" Finished adding Disk, updating list.");
        break;
    }
    StatusPanel->setText(finish);
    if (whole) {
        StatusText = finish;
        processPendingMessages();
    }
    guarded([&] { ListZipContents(QStringLiteral("listing"), code); });
    if (whole) {
        processPendingMessages();
    }
    ShowZipSummary();
}
