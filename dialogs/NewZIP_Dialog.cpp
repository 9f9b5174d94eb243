/*
 * Builds the Create New ZIP File dialog, which picks a folder and a name and, on Accept, makes
 * that path the main window's open archive. Drive, Directory and File1 are chained by change
 * events, and the typed name narrows File1's pattern. Accept runs acceptName under errorNumberOf,
 * so a run-time error there stops it and comes back to Command1_Click. The main window is changed
 * only through WindowActions; state shared with the opener lives in core::ZipDeclare.
 */
#include "dialogs/NewZIP_Dialog.h"

#include "core/ArchiveTitle.h"
#include "core/ZipDeclare.h"
#include "dialogs/DialogPaths.h"
#include "dialogs/NewFolderDialog2.h"
#include "form_runtime/DirListBox.h"
#include "form_runtime/DriveListBox.h"
#include "form_runtime/FileListBox.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using core::ZipDeclare;
using form_runtime::addControl;
using platform::guarded;

namespace {
// Raised by acceptName when neither the constructor's engine nor ZipDeclare.MainXz is set.
constexpr int ObjectVariableNotSet = 91;
}

// A function-local static: one instance, made on first call and shared by every dialog.
NewZipWindowActions &NewZipWindowActions::installed() {
    static NewZipWindowActions actions;
    return actions;
}

// WindowActions is copied here, so later changes to installed() do not reach a dialog already
// made.
NewZIP_Dialog::NewZIP_Dialog(QWidget *mainWindow, const QRect &ssFrame1Twips, ZipEngine *engine)
    : FormDialog(mainWindow, ssFrame1Twips), WindowActions(NewZipWindowActions::installed()),
      m_engine(engine) {
    setObjectName(QStringLiteral("NewZIP_Dialog"));
    setWindowFlags(form_runtime::dialogFlags(true));
    setWindowTitle(QStringLiteral("Create New ZIP File"));
    setModal(true);

    Frame1 =
        addControl<QGroupBox>(this, "Frame1", {120, 60, 3135, 3660}, 0, QStringLiteral("Drive:"));

    Drive = addControl<form_runtime::DriveListBox>(Frame1, "Drive", {120, 300, 2895, 330}, 997);

    Label1 =
        addControl<QLabel>(Frame1, "Label1", {120, 720, 2400, 255}, 0, QStringLiteral("Folder:"));

    Directory =
        addControl<form_runtime::DirListBox>(Frame1, "Directory", {120, 990, 2895, 2550}, 996);

    Frame2 = addControl<QGroupBox>(this, "Frame2", {3375, 60, 3225, 780}, 0,
                                   QStringLiteral("Name of the new ZIP File:"));

    FilenameText = addControl<QLineEdit>(Frame2, "FilenameText", {120, 330, 2985, 330}, 71);

    Label2 = addControl<QLabel>(this, "Label2", {3375, 930, 3225, 255}, 0,
                                QStringLiteral("ZIP Files currently in this Folder:"));

    File1 = addControl<form_runtime::FileListBox>(this, "File1", {3375, 1200, 3225, 2520}, 72);

    NeFld = addControl<QPushButton>(this, "NeFld", {120, 3870, 1935, 405}, 995,
                                    QStringLiteral("Create New Folder"));

    Command1 = addControl<QPushButton>(this, "Command1", {3375, 3870, 1530, 405}, 70,
                                       QStringLiteral("Accept"));
    Command1->setDefault(true);

    Command2 = addControl<QPushButton>(this, "Command2", {5070, 3870, 1530, 405}, 999,
                                       QStringLiteral("Cancel"));
    setCancelButton(Command2);

    form_runtime::fixTwipsSize(this, 6720, 4410);

    connect(Drive, &form_runtime::DriveListBox::Change, this, [this] { Drive_Change(); });
    connect(Directory, &form_runtime::DirListBox::Change, this, [this] { Directory_Change(); });
    connect(FilenameText, &QLineEdit::textChanged, this, [this] { FilenameText_Change(); });
    connect(File1, &form_runtime::FileListBox::Click, this, [this] { File1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(NeFld, &QPushButton::clicked, this, [this] { NeFld_Click(); });

    Form_Load();
    form_runtime::routeWhatsThis(this);
}

NewZIP_Dialog::~NewZIP_Dialog() = default;

void NewZIP_Dialog::Form_Load() {
    placeBelowMainFrame();
    ZipDeclare.BusyAnimation = false;
    ZipDeclare.NewZipCancelled = false;
    guarded([&] { File1->setPattern(QStringLiteral("*.ZIP")); });
    const QString folder = ZipDeclare.ProgramOptions.DefaultDirectory;
    // Drive, folder and file list each get DefaultDirectory under their own guard, so one failure
    // does not stop the rest.
    guarded([&] { Drive->setDrive(folder); });
    guarded([&] { Directory->setPath(folder); });
    guarded([&] { File1->setPath(folder); });
    FilenameText->setFocus();
}

void NewZIP_Dialog::Drive_Change() {
    // Only the first two characters, the letter and colon such as "d:", become the new folder.
    guarded([&] { Directory->setPath(Drive->drive().left(2)); });
}

void NewZIP_Dialog::Directory_Change() {
    guarded([&] { File1->setPath(Directory->path()); });
}

void NewZIP_Dialog::FilenameText_Change() {
    const QString text = FilenameText->text();
    // "" or "   " gives "*.zip"; "report.old" gives "report*.zip"; "data" gives "data*.zip".
    const QString pattern = text.trimmed().isEmpty()
                                ? QStringLiteral("*.zip")
                                : text.section(QLatin1Char('.'), 0, 0) + QStringLiteral("*.zip");
    // A name that cannot be a pattern (":" or "|" typed, say) matches no ZIP file: the list
    // shows none until the name can be one again.
    if (!platform::silently([&] { File1->setPattern(pattern); })) {
        File1->clear();
    }
}

void NewZIP_Dialog::File1_Click() {
    guarded([&] {
        const QString name = File1->fileName();
        // With nothing selected the name is empty and the typed text stays.
        if (!name.isEmpty()) {
            FilenameText->setText(name);
        }
    });
}

// section keeps the whole text when it has no ".": "notes" gives "notes.zip", while ".zip" gives
// ".zip".
QString NewZIP_Dialog::zipFileName(const QString &typed) {
    return typed.section(QLatin1Char('.'), 0, 0) + QStringLiteral(".zip");
}

void NewZIP_Dialog::Command1_Click() {
    const QString typed = FilenameText->text();
    if (typed.trimmed().isEmpty()) {
        guarded([&] {
            form_runtime::MsgBox(QStringLiteral("You must enter a Filename"),
                                 vb::vbOKOnly | vb::vbInformation);
        });
        return;
    }
    // Zero covers both a closed dialog and a declined overwrite; in both the name is kept.
    const int error = platform::errorNumberOf([&] { acceptName(typed); });
    if (error == 0) {
        return;
    }
    // Every error empties the name and keeps the dialog open; only BadFileName gets a message.
    FilenameText->clear();
    if (error == platform::vberr::BadFileName) {
        guarded([&] {
            form_runtime::MsgBox(
                QStringLiteral(
                    "The Filename you have entered is invalid. Please enter another one."),
                vb::vbOKOnly | vb::vbExclamation);
        });
    }
}

void NewZIP_Dialog::acceptName(const QString &typed) {
    const QString name = zipFileName(typed);
    // Wildcards and separators make no file name: the name is never used as a pattern.
    if (!platform::isValidFileName(name) || name.contains(QLatin1Char('*')) ||
        name.contains(QLatin1Char('?'))) {
        platform::raiseError(platform::vberr::BadFileName, name);
    }
    const QString folder = Directory->path().trimmed();
    // Three characters is a drive root such as "C:\", already ending in "\": "C:\" gives
    // "C:\a.zip", "C:\Work" gives "C:\Work\a.zip".
    const QString archivePath =
        folder + (folder.size() == 3 ? QString() : QStringLiteral("\\")) + name;
    platform::toHostPath(archivePath); // raises for a drive that is not ready, a path too long

    if (platform::FileExists(archivePath)) {
        const int answer =
            form_runtime::MsgBox(QStringLiteral("This File already exists, Overwrite?"),
                                 vb::vbYesNo | vb::vbExclamation);
        if (answer != vb::vbYes) {
            // No returns without an error, so the dialog stays open with nothing changed.
            return;
        }
        // Only after Yes, and only this path; a failure raises and ends Accept before the main
        // window changes.
        dialogs::deleteFile(archivePath);
    }

    ZipEngine *engine = m_engine ? m_engine : ZipDeclare.MainXz;
    if (!engine) {
        platform::raiseError(ObjectVariableNotSet);
    }
    // Each action is optional; an unset std::function is skipped.
    if (WindowActions.clearEntryList) {
        WindowActions.clearEntryList();
    }
    // Set first, so the caption is built from the path the engine stores.
    engine->setArchivePath(archivePath);
    const QString drive = folder.left(2).toUpper();
    // Compared upper-cased, so "a:\disk" also counts; any other start switches multi-disk off.
    const bool multiDisk = drive == QLatin1String("A:") || drive == QLatin1String("B:");
    engine->setMultiVolumeMode(multiDisk);
    if (WindowActions.showMultiDisk) {
        WindowActions.showMultiDisk(multiDisk);
    }
    const QString caption = core::archiveWindowTitle(engine->ArchivePath());
    if (WindowActions.setCaption) {
        WindowActions.setCaption(caption);
    } else if (mainWindow()) {
        // Without a setCaption action the title goes on the main window's top-level window.
        mainWindow()->window()->setWindowTitle(caption);
    }
    ZipDeclare.ListedEntryCount = 0;
    ZipDeclare.ListedTotalSize = 0;
    ZipDeclare.ListedPackedSize = 0;
    Unload();
}

void NewZIP_Dialog::Command2_Click() {
    // Set before Unload so the opener sees the cancel once exec returns.
    ZipDeclare.NewZipCancelled = true;
    Unload();
}

void NewZIP_Dialog::Form_QueryUnload() {
    // Closing by the close box also counts as a cancel.
    ZipDeclare.NewZipCancelled = true;
}

void NewZIP_Dialog::Form_Unload() {
    ZipDeclare.BusyAnimation = true;
}

void NewZIP_Dialog::NeFld_Click() {
    NewFolderDialog2 prompt(this);
    // The prompt expects OldPath to end in "\", hence withBackslash.
    prompt.OldPath->setText(dialogs::withBackslash(Directory->path()));
    // A made folder is shown in Directory, whose change event then points File1 at it.
    guarded([&] { prompt.exec(); });
}
