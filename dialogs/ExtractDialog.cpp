/*
 * Builds the "Extract to..." dialog in two forms that share build() and differ only in their load.
 * The main window's form sits below its frame and only presets the lists. The download handler's
 * form is centred on the screen, may write the preset into the engine's TargetFolder, and climbs
 * to the nearest existing folder. Both take the preset from presetFolder, which never yields a
 * folder inside a work folder. OK stores the chosen folder in the engine (MainXz unless one was
 * passed) and clears ZipDeclare.ExtractCancelled; Cancel and Form_QueryUnload set it.
 */
#include "dialogs/ExtractDialog.h"

#include "core/WorkFolder.h"
#include "core/ZipDeclare.h"
#include "dialogs/DialogPaths.h"
#include "dialogs/NewFolderDialog.h"
#include "form_runtime/DirListBox.h"
#include "form_runtime/DriveListBox.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

using core::ZipDeclare;
using form_runtime::addControl;
using platform::guarded;

namespace {
// Raised by engine() when neither a passed engine nor ZipDeclare.MainXz exists.
constexpr int ObjectVariableNotSet = 91;
}

ExtractDialog::ExtractDialog(QWidget *mainWindow, const QRect &ssFrame1Twips, ZipEngine *engine)
    : FormDialog(mainWindow, ssFrame1Twips), m_engine(engine) {
    setWindowFlags(form_runtime::dialogFlags(true));
    build();
    Form_Load();
    form_runtime::routeWhatsThis(this);
}

ExtractDialog::ExtractDialog(DownloadHandlerVariant, ZipEngine *engine)
    : FormDialog(nullptr), m_engine(engine), m_downloadHandler(true) {
    // A window of its own, so that the task bar shows it; no help topics.
    setParent(nullptr, form_runtime::dialogFlags(false));
    build();
    // Runs after build() so every control exists; help topic 0 on each one removes the topics
    // build() assigned.
    for (QWidget *control : findChildren<QWidget *>()) {
        form_runtime::setHelpContextID(control, 0);
    }
    Form_Load();
}

void ExtractDialog::build() {
    setObjectName(QStringLiteral("ExtractDialog"));
    setWindowTitle(QStringLiteral("Extract to..."));
    setModal(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(grey);
    setAutoFillBackground(true);

    Frame1 =
        addControl<QGroupBox>(this, "Frame1", {120, 60, 3960, 3570}, 0, QStringLiteral("Drive:"));

    extractdrive =
        addControl<form_runtime::DriveListBox>(Frame1, "extractdrive", {120, 300, 3720, 330}, 997);

    Label1 = addControl<QLabel>(Frame1, "Label1", {120, 720, 2400, 255}, 0,
                                QStringLiteral("Directory:"));

    ExtractDirListBox = addControl<form_runtime::DirListBox>(Frame1, "ExtractDirListBox",
                                                             {120, 990, 3720, 2460}, 996);

    OKbutton =
        addControl<QPushButton>(this, "OKbutton", {120, 3780, 1215, 405}, 0, QStringLiteral("OK"));
    OKbutton->setDefault(true);

    NewFolder = addControl<QPushButton>(this, "NewFolder", {1492, 3780, 1215, 405}, 995,
                                        QStringLiteral("New Folder"));

    Cancelbutton = addControl<QPushButton>(this, "Cancelbutton", {2865, 3780, 1215, 405}, 999,
                                           QStringLiteral("Cancel"));
    setCancelButton(Cancelbutton);

    form_runtime::fixTwipsSize(this, 4200, 4320);

    connect(extractdrive, &form_runtime::DriveListBox::Change, this,
            [this] { extractdrive_Change(); });
    connect(OKbutton, &QPushButton::clicked, this, [this] { OKbutton_Click(); });
    connect(Cancelbutton, &QPushButton::clicked, this, [this] { Cancelbutton_Click(); });
    connect(NewFolder, &QPushButton::clicked, this, [this] { NewFolder_Click(); });
}

ExtractDialog::~ExtractDialog() = default;

ZipEngine *ExtractDialog::engine() const {
    // Prefers the engine passed in. Every caller wraps this call in guarded, so a missing engine
    // is reported and that step is left out.
    ZipEngine *engine = m_engine ? m_engine : ZipDeclare.MainXz;
    if (!engine) {
        platform::raiseError(ObjectVariableNotSet);
    }
    return engine;
}

QString ExtractDialog::presetFolder() const {
    QString preset;
    // Guarded: with no engine the preset stays empty and the default extract folder is used
    // instead.
    guarded([&] { preset = engine()->TargetFolder(); });
    // A work folder (where a view or an install extracts) is emptied by the next view, install
    // or start: never offer it, nor a folder inside it, as a place to extract to.
    if (preset.isEmpty() || core::isInWorkFolder(preset)) {
        preset = ZipDeclare.ProgramOptions.DefaultExtractDirectory;
    }
    // Checked again because the default folder may itself lie in a work folder; the empty result
    // then leaves the lists where they are.
    return core::isInWorkFolder(preset) ? QString() : preset;
}

void ExtractDialog::Form_Load() {
    if (m_downloadHandler) {
        loadCentredOnScreen();
        return;
    }
    placeBelowMainFrame();
    const QString preset = presetFolder();
    if (preset.trimmed().isEmpty()) {
        return; // nothing to preset: the lists stay on the current folder
    }
    // Drive first, then folder, each guarded on its own, so a drive that fails still lets the
    // folder list try the preset.
    guarded([&] { extractdrive->setDrive(preset); });
    guarded([&] { ExtractDirListBox->setPath(preset); });
}

void ExtractDialog::loadCentredOnScreen() {
    form_runtime::centreOnScreen(this);
    const QString preset = presetFolder();
    guarded([&] {
        // The preset equals TargetFolder unless that was empty or in a work folder, so the engine
        // is written only in those two cases.
        if (engine()->TargetFolder() != preset) {
            engine()->setTargetFolder(preset);
        }
    });
    QString shown = preset;
    if (!shown.trimmed().isEmpty()) {
        // Errors here are swallowed, not reported, so this variant opens quietly.
        platform::silently([&] { platform::ChDrive(shown); });
        platform::silently([&] { platform::ChDir(shown); });
    }
    // A folder that is missing (never made yet, or removed) opens the dialog all the same, as
    // near to it as the disk allows.
    while (!shown.isEmpty() && !platform::FolderExists(shown)) {
        const QString parent = core::GetFolderPart(
            shown.endsWith(QLatin1Char('\\')) ? shown.left(shown.size() - 1) : shown);
        shown = parent.size() == 2 ? parent + QLatin1Char('\\') : parent;
    }
    if (shown.isEmpty()) {
        platform::silently([&] { shown = platform::CurDir(); });
    }
    guarded([&] { extractdrive->setDrive(shown); });
    guarded([&] { ExtractDirListBox->setPath(shown); });
}

void ExtractDialog::extractdrive_Change() {
    // The drive's first two characters, its letter and colon, are handed to the folder list.
    guarded([&] { ExtractDirListBox->setPath(extractdrive->drive().left(2)); });
}

void ExtractDialog::OKbutton_Click() {
    const QString folder = ExtractDirListBox->path().trimmed();
    // Refused before anything is written, so TargetFolder and ExtractCancelled keep their values
    // and the dialog stays open.
    if (core::isInWorkFolder(folder)) {
        guarded([&] {
            form_runtime::MsgBox(QStringLiteral("The folder ") + folder +
                                     QStringLiteral(" lies in a work folder of the temporary "
                                                    "folder, whose files are deleted. Choose "
                                                    "another folder to extract to."),
                                 vb::vbOKOnly | vb::vbExclamation);
        });
        return;
    }
    guarded([&] { engine()->setTargetFolder(folder); });
    // Cleared even when writing TargetFolder failed and was reported.
    ZipDeclare.ExtractCancelled = false;
    Unload();
}

void ExtractDialog::Cancelbutton_Click() {
    ZipDeclare.ExtractCancelled = true;
    Unload();
}

void ExtractDialog::Form_QueryUnload() {
    ZipDeclare.ExtractCancelled = true;
}

void ExtractDialog::NewFolder_Click() {
    NewFolderDialog prompt(this);
    // Prefilled with the shown folder plus one "\": "C:\Data" becomes "C:\Data\", while "D:\"
    // stays "D:\".
    prompt.OldPath->setText(dialogs::withBackslash(ExtractDirListBox->path()));
    guarded([&] { prompt.exec(); });
}
