/*
 * A modal folder chooser that hands its result back through shared ZipDeclare fields rather than a
 * return value. Form_Load clears AddFolderCancelled and AddFolderPath, copies the
 * IncludeDirectories option into AddFolderIncludeSubs and the check box, and turns BusyAnimation
 * off; Form_Unload turns it back on. Changing the drive list moves the folder list, whose changes
 * refresh the Folder label. OK stores the folder with a trailing backslash and closes only after
 * the user confirms; Cancel and Form_QueryUnload set AddFolderCancelled.
 */
#include "dialogs/AddDirectory.h"

#include "core/ZipDeclare.h"
#include "dialogs/DialogPaths.h"
#include "form_runtime/DirListBox.h"
#include "form_runtime/DriveListBox.h"
#include "form_runtime/MsgBox.h"
#include "platform/Guard.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

using core::ZipDeclare;
using form_runtime::addControl;
using platform::guarded;

AddDirectory::AddDirectory(QWidget *mainWindow, const QRect &ssFrame1Twips)
    : FormDialog(mainWindow, ssFrame1Twips) {
    setObjectName(QStringLiteral("AddDirectory"));
    setWindowFlags(form_runtime::dialogFlags(true));
    setWindowTitle(QStringLiteral("Add whole Folder"));
    setModal(true);

    Frame1 =
        addControl<QGroupBox>(this, "Frame1", {120, 60, 4320, 3360}, 58, QStringLiteral("Drive:"));

    Drive = addControl<form_runtime::DriveListBox>(Frame1, "Drive", {120, 300, 4080, 330}, 59);

    Label1 =
        addControl<QLabel>(Frame1, "Label1", {120, 720, 2400, 255}, 58, QStringLiteral("Folder:"));

    Directory =
        addControl<form_runtime::DirListBox>(Frame1, "Directory", {120, 990, 4080, 2250}, 60);

    IncldSub = addControl<QCheckBox>(this, "IncldSub", {165, 3510, 3000, 300}, 61,
                                     QStringLiteral("Include Sub-folders"));

    Folder = addControl<QLabel>(this, "Folder", {120, 3885, 4320, 375}, 62);
    Folder->setTextFormat(Qt::PlainText);
    Folder->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Folder->setLineWidth(2);
    Folder->setIndent(4);

    OkButton = addControl<QPushButton>(this, "OkButton", {1860, 4395, 1215, 405}, 63,
                                       QStringLiteral("OK"));
    OkButton->setDefault(true);

    CancelButton = addControl<QPushButton>(this, "CancelButton", {3225, 4395, 1215, 405}, 999,
                                           QStringLiteral("Cancel"));
    setCancelButton(CancelButton);

    // Fixes the window at 4560 by 4935 twips.
    form_runtime::fixTwipsSize(this, 4560, 4935);

    connect(Drive, &form_runtime::DriveListBox::Change, this, [this] { Drive_Change(); });
    connect(Directory, &form_runtime::DirListBox::Change, this, [this] { Directory_Change(); });
    connect(IncldSub, &QCheckBox::clicked, this, [this] { IncldSub_Click(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OKbutton_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { Cancelbutton_Click(); });

    Form_Load();
    form_runtime::routeWhatsThis(this);
}

AddDirectory::~AddDirectory() = default;

void AddDirectory::showFolder() {
    // The label shows the trimmed path, while the tooltip keeps the path untrimmed.
    Folder->setText(QStringLiteral("Folder to be added: ") + Directory->path().trimmed());
    Folder->setToolTip(Directory->path());
}

void AddDirectory::Form_Load() {
    placeBelowMainFrame();
    ZipDeclare.BusyAnimation = false;
    showFolder();
    ZipDeclare.AddFolderCancelled = false;
    ZipDeclare.AddFolderPath.clear();
    // Starts on drive c:. A failure there is reported by guarded, and the list keeps whatever
    // drive it had.
    guarded([&] { Drive->setDrive(QStringLiteral("c:")); });
    const bool includeSubs = ZipDeclare.ProgramOptions.IncludeDirectories;
    IncldSub->setChecked(includeSubs);
    ZipDeclare.AddFolderIncludeSubs = includeSubs;
}

void AddDirectory::Drive_Change() {
    // Only the first two characters of the drive text become the folder list's path.
    guarded([&] { Directory->setPath(Drive->drive().left(2)); });
}

void AddDirectory::Directory_Change() {
    showFolder();
}

void AddDirectory::IncldSub_Click() {
    ZipDeclare.AddFolderIncludeSubs = IncldSub->isChecked();
}

void AddDirectory::OKbutton_Click() {
    // After withBackslash, a path of three characters is taken for a drive root, and the check
    // below uses that to warn about the whole disk.
    ZipDeclare.AddFolderPath = dialogs::withBackslash(Directory->path());
    const QString path = ZipDeclare.AddFolderPath;
    // answer starts at vbNo, so a MsgBox that throws leaves the dialog open.
    int answer = vb::vbNo;
    guarded([&] {
        if (path.size() == 3) {
            answer = form_runtime::MsgBox(
                QStringLiteral("Whole Disk ") + path.left(2).toUpper() +
                    QStringLiteral(" will be added to the archive are you sure you want to do "
                                   "this?"),
                vb::vbYesNo);
        } else {
            answer = form_runtime::MsgBox(
                QStringLiteral("The whole Folder of ") + path +
                    QStringLiteral(" will be added to the archive are you sure you want to do "
                                   "this?"),
                vb::vbYesNo);
        }
    });
    // On No the dialog stays open, but AddFolderPath has already been set to the chosen folder.
    if (answer == vb::vbYes) {
        ZipDeclare.AddFolderCancelled = false;
        Unload();
    }
}

void AddDirectory::Cancelbutton_Click() {
    ZipDeclare.AddFolderCancelled = true;
    Unload();
}

void AddDirectory::Form_QueryUnload() {
    // Marks the dialog as cancelled whenever the window is about to close through this handler.
    ZipDeclare.AddFolderCancelled = true;
}

void AddDirectory::Form_Unload() {
    ZipDeclare.BusyAnimation = true;
}
