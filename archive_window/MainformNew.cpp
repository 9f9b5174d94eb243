// The New command: name a new archive, choose how to fill it, and run that add.
#include "archive_window/Mainform.h"

#include "core/ZipDeclare.h"
#include "dialogs/AddSelect.h"
#include "dialogs/NewZIP_Dialog.h"
#include "form_runtime/DialogSupport.h"
#include "form_runtime/Runtime.h"
#include "platform/Guard.h"
#include "zip_engine/ZipEngine.h"

#include <QPushButton>
#include <QToolButton>

using platform::guarded;

void Mainform::showNewZipDialog() {
    NewZIP_Dialog dialog(this, {}, MainXz);
    // The dialog lives only while this window shows it, so the actions may refer to it.
    dialog.WindowActions.clearEntryList = [this] { ListView1Items->clear(); };
    dialog.WindowActions.showMultiDisk = [this](bool on) { setMultiDiskLook(on); };
    dialog.WindowActions.setCaption = [this](const QString &caption) { setWindowTitle(caption); };
    dialog.exec();
}

namespace {

void runChosenAdd(Mainform &w) {
    const int choice = core::ZipDeclare.AddMethodChoice;
    if (choice == 1) {
        guarded([&] { w.Add_file_procedure(); });
    } else if (choice == 2) {
        guarded([&] { w.Add_directory(); });
    }
}

void showAddSelect(Mainform &w) {
    AddSelect dialog(&w);
    dialog.exec();
}

} // namespace

void Mainform::finishNewArchive() {
    const QString archive = MainXz->ArchivePath();
    if (!archive.isEmpty()) {
        UpdateFileHistory(archive);
    }
    EnableControls(true);
    ShowZipSummary();
}

void Mainform::Newfilee_Click() {
    auto &zd = core::ZipDeclare;
    zd.NewZipCancelled = false;
    guarded([&] { bracketed([&] { showNewZipDialog(); }); });
    if (!zd.NewZipCancelled) {
        guarded([&] { bracketed([&] { showAddSelect(*this); }); });
        runChosenAdd(*this);
    }
    finishNewArchive();
}

void Mainform::NewZip_Button_Click() {
    auto &zd = core::ZipDeclare;
    Command1->setFocus();
    if (WhatsThisClicked(NewZip_button)) {
        return;
    }
    zd.NewZipCancelled = false;
    processPendingMessages();
    // One always-on-top bracket around both dialogs and the add.
    bracketed([&] {
        guarded([&] { showNewZipDialog(); });
        if (!zd.NewZipCancelled) {
            guarded([&] { showAddSelect(*this); });
            runChosenAdd(*this);
        }
    });
    finishNewArchive();
}
