/*
 * A modal dialog that lists the downloads of one folder and runs Open/Run, Rename, Delete and
 * Categorize on the file selected in it. The constructor builds the controls in twips, wires each
 * signal to its handler and ends with Form_Load. Two pieces of state drive everything:
 * ShowingZipFiles picks the folder and the extension, and SelectedFileName, set by DLFiles_Click,
 * is the file every command acts on. The filter (pattern or exact name set) must be set on DLFiles
 * before refreshList reads the folder. Results go out through core::ZipDeclare:
 * DownloadedZipToOpen goes to the opener, and RenameFileName goes to RenameDLG and Categorize and
 * comes back from RenameDLG.
 */
#include "downloads/BrowseDownload.h"

#include "core/WorkFolder.h"
#include "core/ZipDeclare.h"
#include "core/web_pg.h"
#include "dialogs/DialogPaths.h"
#include "downloads/Categorize.h"
#include "downloads/CategoryStore.h"
#include "downloads/RenameDLG.h"
#include "form_runtime/FileListBox.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "zip_engine/ZipEngine.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

using core::ZipDeclare;
using form_runtime::addControl;
using platform::guarded;

namespace {

// The key code that eventFilter passes to DLFiles_KeyDown when the Delete key is pressed in the
// list.
constexpr int DeleteKeyCode = 46;
// The window mode passed to core::startProgram for the started program.
constexpr int NormalWindow = 1;

// The category entry that stands for no filter; it is added to the combo's items and compared
// through downloads::SameCategory.
const QString AllFiles = QStringLiteral("All Files");

// Builds the full path of a file: the folder goes through dialogs::withBackslash and the bare name
// is appended unchanged, so leading spaces in the name are kept.
QString join(const QString &folder, const QString &name) {
    return dialogs::withBackslash(folder) + name;
}

} // namespace

BrowseDownload::BrowseDownload(QWidget *mainWindow, const QRect &ssFrame1Twips)
    : FormDialog(mainWindow, ssFrame1Twips) {
    setObjectName(QStringLiteral("BrowseDownload"));
    setWindowFlags(form_runtime::dialogFlags(false));
    setWindowTitle(QStringLiteral("Browse Downloaded Files"));
    setModal(true);

    FileFrame = addControl<QGroupBox>(this, "FileFrame", {120, 60, 3975, 4215}, 0,
                                      QStringLiteral("Downloaded ZIP Files"));
    DLFiles =
        addControl<form_runtime::FileListBox>(FileFrame, "DLFiles", {120, 285, 3735, 3810}, 0);

    Frame1 = addControl<QGroupBox>(this, "Frame1", {4215, 60, 2535, 945}, 0,
                                   QStringLiteral("Type of Files"));
    ZIPOp = addControl<QRadioButton>(Frame1, "ZIPOp", {180, 285, 2175, 255}, 0,
                                     QStringLiteral("ZIP Files"));
    EXEOp = addControl<QRadioButton>(Frame1, "EXEOp", {180, 585, 2175, 255}, 0,
                                     QStringLiteral("EXE Files"));
    // Matches ShowingZipFiles, which starts as true, so the checked option and the list agree on
    // the first load.
    ZIPOp->setChecked(true);

    Frame2 = addControl<QGroupBox>(this, "Frame2", {4215, 1095, 2535, 780}, 0,
                                   QStringLiteral("Category"));
    Category = addControl<QComboBox>(Frame2, "Category", {120, 315, 2295, 315}, 0);

    DefaultB = addControl<QPushButton>(this, "DefaultB", {4215, 2010, 2535, 390}, 0,
                                       QStringLiteral("Open"));
    DefaultB->setDefault(true);
    QFont bold = DefaultB->font();
    bold.setBold(true);
    DefaultB->setFont(bold);
    Command2 = addControl<QPushButton>(this, "Command2", {4215, 2475, 2535, 390}, 0,
                                       QStringLiteral("Rename"));
    ReCategorize = addControl<QPushButton>(this, "ReCategorize", {4215, 2940, 2535, 390}, 0,
                                           QStringLiteral("Categorize"));
    DelButton = addControl<QPushButton>(this, "DelButton", {4215, 3405, 2535, 390}, 0,
                                        QStringLiteral("Delete"));
    Command1 = addControl<QPushButton>(this, "Command1", {4215, 3885, 2535, 390}, 0,
                                       QStringLiteral("Cancel"));
    setCancelButton(Command1);
    // The commands stay disabled until DLFiles_Click finds a selected entry; Cancel is not in that
    // set and is always enabled.
    setCommandsEnabled(false);
    form_runtime::fixTwipsSize(this, 6870, 4395);

    connect(ZIPOp, &QRadioButton::clicked, this, [this] { ZIPOp_Click(); });
    connect(EXEOp, &QRadioButton::clicked, this, [this] { EXEOp_Click(); });
    connect(Category, &QComboBox::activated, this, [this] { Category_Click(); });
    connect(DLFiles, &form_runtime::FileListBox::Click, this, [this] { DLFiles_Click(); });
    connect(DLFiles, &form_runtime::FileListBox::DblClick, this, [this] { DLFiles_DblClick(); });
    connect(DefaultB, &QPushButton::clicked, this, [this] { DefaultB_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(ReCategorize, &QPushButton::clicked, this, [this] { ReCategorize_Click(); });
    connect(DelButton, &QPushButton::clicked, this, [this] { DelButton_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // Lets eventFilter see key presses in the list, so the Delete key can delete the selected
    // file.
    DLFiles->installEventFilter(this);

    // Runs last because it fills and reads controls that must already exist and be connected.
    Form_Load();
}

BrowseDownload::~BrowseDownload() = default;

void BrowseDownload::Form_Load() {
    LoadCategoryInformation();
    placeBelowMainFrame();
    ShowingZipFiles = true;
    // The pattern is set before refreshList so the first read of the folder already shows only
    // *.zip. A failing setPattern is reported and loading goes on.
    guarded([&] { DLFiles->setPattern(QStringLiteral("*.zip")); });
    refreshList();
    DefaultB->setText(QStringLiteral("Open"));
    FileFrame->setTitle(QStringLiteral("Downloaded ZIP Files"));
    SelectedFileName.clear();
}

void BrowseDownload::LoadCategoryInformation() {
    // The list is loaded with "All Files" added to the categories from the store.
    QStringList items = downloads::LoadCategoryItems({AllFiles});
    // The list is sorted, "All Files" with the rest.
    std::stable_sort(items.begin(), items.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    Category->clear();
    Category->addItems(items);
    // No entry is chosen, so currentText() is empty and ShowFilesInCategory treats it as no
    // filter.
    Category->setCurrentIndex(-1);
}

QString BrowseDownload::shownFolder() const {
    const auto &options = ZipDeclare.ProgramOptions;
    return ShowingZipFiles ? options.ZIPFolder : options.EXEFolder;
}

void BrowseDownload::refreshList() {
    // guarded returns false when the call failed (for example, a missing folder). Clearing the
    // list then keeps entries from the previously shown folder from remaining.
    if (!guarded([&] { DLFiles->setPath(shownFolder()); })) {
        DLFiles->clear(); // never the files of the other folder
    }
}

void BrowseDownload::setCommandsEnabled(bool enabled) {
    for (QPushButton *button : {DelButton, DefaultB, Command2, ReCategorize}) {
        button->setEnabled(enabled);
    }
}

void BrowseDownload::showType(bool zip) {
    ShowingZipFiles = zip;
    // ShowingZipFiles is set first because ShowFilesInCategory chooses ".ZIP" or ".EXE" from it. A
    // chosen category then replaces this pattern with its own filter.
    guarded([&] { DLFiles->setPattern(zip ? QStringLiteral("*.zip") : QStringLiteral("*.exe")); });
    if (!Category->currentText().isEmpty()) {
        ShowFilesInCategory(Category->currentText());
    }
    refreshList();
    DefaultB->setText(zip ? QStringLiteral("Open") : QStringLiteral("Run"));
    FileFrame->setTitle(zip ? QStringLiteral("Downloaded ZIP Files")
                            : QStringLiteral("Downloaded EXE Files"));
    // The previous selection belonged to the old list, so the commands wait for a new click.
    setCommandsEnabled(false);
}

void BrowseDownload::ZIPOp_Click() {
    if (!ZIPOp->isChecked()) {
        ShowingZipFiles = false;
        return;
    }
    showType(true);
}

void BrowseDownload::EXEOp_Click() {
    if (!EXEOp->isChecked()) {
        ShowingZipFiles = true;
        return;
    }
    showType(false);
}

void BrowseDownload::ShowFilesInCategory(const QString &category) {
    const QString extension = ShowingZipFiles ? QStringLiteral(".ZIP") : QStringLiteral(".EXE");
    const QString everything = QStringLiteral("*") + extension;
    // A blank choice or "All Files" shows every file of the type. In ZIP mode the pattern is
    // "*.ZIP".
    if (category.trimmed().isEmpty() || downloads::SameCategory(category, AllFiles)) {
        guarded([&] { DLFiles->setPattern(everything); });
        return;
    }
    QStringList names;
    // Collects every stored name filed under the category, compared through SameCategory. For
    // example, the rows a.zip/Games and b.exe/Games give {a.zip, b.exe} for "Games", whatever the
    // mode.
    for (const downloads::CategoryRow &row : std::as_const(downloads::CategoryTable)) {
        if (downloads::SameCategory(row.Category, category)) {
            names.append(row.FileName);
        }
    }
    // Empty names are removed so they cannot produce an empty-name filter. If nothing is left, the
    // whole type is shown instead of an empty list.
    names.removeAll(QString());
    if (names.isEmpty()) {
        guarded([&] { DLFiles->setPattern(everything); });
        return;
    }
    // The exact names, not a pattern: a name may hold ";" or other characters a pattern splits.
    DLFiles->setNameSet(names);
}

void BrowseDownload::Category_Click() {
    // ShowFilesInCategory only sets the filter; refreshList then reads the folder with it.
    ShowFilesInCategory(Category->currentText());
    refreshList();
}

void BrowseDownload::DLFiles_Click() {
    // If several entries are selected, the last one in list order becomes SelectedFileName. With
    // none selected, the old name stays, but the commands are disabled.
    for (int i = 0; i < DLFiles->listCount(); ++i) {
        if (DLFiles->selected(i)) {
            SelectedFileName = DLFiles->list(i); // the file itself: " a.zip" is not "a.zip"
        }
    }
    setCommandsEnabled(NumFilesSelected() > 0);
}

int BrowseDownload::NumFilesSelected() const {
    int selected = 0;
    for (int i = 0; i < DLFiles->listCount(); ++i) {
        if (DLFiles->selected(i)) {
            ++selected;
        }
    }
    return selected;
}

void BrowseDownload::DefaultB_Click() {
    if (NumFilesSelected() == 0) {
        return;
    }
    if (ShowingZipFiles) {
        // Open hands back the full path in ZIPFolder and closes; the opener does the opening.
        ZipDeclare.DownloadedZipToOpen =
            join(ZipDeclare.ProgramOptions.ZIPFolder, SelectedFileName);
        Unload();
        return;
    }
    const QString name = SelectedFileName;
    // Starts as No, so if the question fails, nothing runs.
    int answer = vb::vbNo;
    guarded([&] {
        answer = form_runtime::MsgBox(QStringLiteral("This will copy the file ") + name +
                                          QStringLiteral(" to your temporary folder and run it, "
                                                         "are you sure you want to do this?"),
                                      vb::vbYesNo + vb::vbExclamation);
    });
    if (answer == vb::vbYes) {
        runProgram(name);
    }
}

void BrowseDownload::runProgram(const QString &name) {
    const auto &options = ZipDeclare.ProgramOptions;
    // A run hands nothing back for the opener to open.
    ZipDeclare.DownloadedZipToOpen.clear();
    // The copy goes into the program's own work folder in the temporary folder; a temporary
    // folder that may not be used (a download folder, the user's home ...) gets nothing. The
    // refusal is shown.
    bool emptied = false;
    guarded([&] { emptied = core::ClearTempFolder(true); });
    QString folder;
    // Stops without closing when the work folder cannot be emptied or found. The browser stays
    // open and the refusal has already been shown.
    if (!emptied || !guarded([&] { folder = core::WorkFolder(); })) {
        return;
    }
    const QString copy = join(folder, name);
    // Without the copy, whatever is left in the work folder under that name is not the program
    // the user chose: nothing is started then.
    if (guarded([&] { platform::FileCopy(join(options.EXEFolder, name), copy); })) {
        guarded([&] {
            // The path is quoted so a name with spaces stays one argument. The program starts in
            // the work folder.
            core::startProgram(QLatin1Char('"') + copy + QLatin1Char('"'), folder, this,
                               NormalWindow);
        });
    }
    // Reached whether or not the copy and start succeeded; only the two checks above keep the
    // browser open.
    Unload();
}

void BrowseDownload::DLFiles_DblClick() {
    // A double click does whatever the default button does: Open in ZIP mode, Run in EXE mode.
    DefaultB_Click();
}

bool BrowseDownload::refuseOpenArchive(const QString &name, const QString &refusal) const {
    // The path is built from the folder currently shown, so the EXE folder is checked in EXE mode.
    if (!core::isOpenArchive(join(shownFolder(), name))) {
        return false;
    }
    guarded([&] { form_runtime::MsgBox(refusal, vb::vbOKOnly + vb::vbExclamation); });
    return true;
}

void BrowseDownload::resetFilter() {
    // Reloading leaves no category chosen, so the filter falls back to every file of the shown
    // type.
    LoadCategoryInformation();
    ShowFilesInCategory(Category->currentText());
    refreshList();
}

void BrowseDownload::Command2_Click() {
    if (NumFilesSelected() == 0) {
        return;
    }
    const QString oldName = SelectedFileName;
    if (refuseOpenArchive(oldName, QStringLiteral("Can't rename a File that is currently open, "
                                                  "Close it first."))) {
        return;
    }
    // RenameFileName goes into RenameDLG and carries its answer back; an unchanged value means
    // cancelled or the same name.
    ZipDeclare.RenameFileName = oldName;
    guarded([&] {
        RenameDLG dialog(this);
        dialog.exec();
    });
    const QString newName = ZipDeclare.RenameFileName;
    if (newName == oldName) {
        return; // cancelled, or the name kept
    }
    const QString folder = shownFolder();
    // The category moves to the new name only after the rename in the shown folder succeeded, so
    // the store never names a file that was not renamed.
    if (guarded([&] { platform::Name(join(folder, oldName), join(folder, newName)); })) {
        downloads::CarryCategory(oldName, newName);
        SelectedFileName = newName;
    }
    // Runs even after a failed rename, so the list and the categories are always read again.
    resetFilter();
}

void BrowseDownload::DelButton_Click() {
    if (NumFilesSelected() == 0) {
        return;
    }
    const QString name = SelectedFileName;
    // Starts as No, so if the question fails, nothing is deleted.
    int answer = vb::vbNo;
    guarded([&] {
        answer = form_runtime::MsgBox(QStringLiteral("This will delete the file ") + name +
                                          QStringLiteral(" are you sure you want to do this?"),
                                      vb::vbYesNo + vb::vbExclamation);
    });
    if (answer != vb::vbYes) {
        return;
    }
    // The open-archive check comes after the user answers Yes. The category is dropped only when
    // the deletion succeeded.
    if (!refuseOpenArchive(name, QStringLiteral("Can't delete a File that is currently open, "
                                                "Close it first."))) {
        if (guarded([&] { dialogs::deleteFile(join(shownFolder(), name)); })) {
            downloads::DropCategory(name);
        }
    }
    resetFilter();
}

void BrowseDownload::DLFiles_KeyDown(int keyCode) {
    if (keyCode == DeleteKeyCode && NumFilesSelected() > 0) {
        DelButton_Click();
    }
}

void BrowseDownload::ReCategorize_Click() {
    if (NumFilesSelected() == 0) {
        return;
    }
    // Passes the selected name to the Categorize dialog, which writes the store itself.
    ZipDeclare.RenameFileName = SelectedFileName;
    // The DoEvents calls let pending events run between the dialog, the reload of the categories
    // and the list read.
    form_runtime::DoEvents();
    guarded([&] {
        Categorize dialog(this);
        dialog.exec();
    });
    // Reloaded because the dialog may have added a new category. The combo is left with no choice,
    // so the whole type is listed.
    LoadCategoryInformation();
    ShowFilesInCategory(Category->currentText());
    form_runtime::DoEvents();
    refreshList();
    form_runtime::DoEvents();
}

void BrowseDownload::Command1_Click() {
    // Cancel closes with nothing for the opener to open.
    ZipDeclare.DownloadedZipToOpen.clear();
    Unload();
}

void BrowseDownload::Form_QueryUnload() {
    // Closing by this path hands nothing back to the opener.
    ZipDeclare.DownloadedZipToOpen.clear();
}

bool BrowseDownload::eventFilter(QObject *watched, QEvent *event) {
    if (watched == DLFiles && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        DLFiles_KeyDown(DeleteKeyCode);
        // The key press is consumed so the list itself does not also handle Delete; every other
        // event goes to FormDialog.
        return true;
    }
    return FormDialog::eventFilter(watched, event);
}
