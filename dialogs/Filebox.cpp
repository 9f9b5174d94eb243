/*
 * Builds the file picker used in three modes, add, update or delete, chosen at load from
 * ZipDeclare.FileboxDeleteMode and FileboxUpdateMode, with delete taking precedence. The drive
 * list sets the folder list, which sets the file list and m_prefix; the pattern box filters the
 * file list. In add and update modes the buttons and a double click write full paths into
 * ZipDeclare.FileboxFileList and unload. In delete mode they confirm, delete the files on disk and
 * keep the dialog open, and an emptied folder may then be removed with DFold. Form_Unload clears
 * both mode flags, so the next opening is in add mode unless the opener sets one.
 */
#include "dialogs/Filebox.h"

#include "core/UniError.h"
#include "core/ZipDeclare.h"
#include "dialogs/DialogPaths.h"
#include "form_runtime/DirListBox.h"
#include "form_runtime/DriveListBox.h"
#include "form_runtime/FileListBox.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/WinPath.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

using core::ZipDeclare;
using form_runtime::addControl;
using form_runtime::setHelpContextID;
using platform::guarded;

namespace {

// Carriage return: ends each path in FileboxFileList and breaks lines in the delete confirmation.
const QChar CR(13);

// The captions and help topics that depend on the mode.
struct ModeTexts {
    const char *caption;
    const char *frame;
    const char *button;
    const char *allButton;
    int patternTopic, listTopic, buttonTopic, allTopic;
};

constexpr ModeTexts AddTexts{
    "Add files to ZIP", "Type of files to Add:", "Add", "Add all of Type", 76, 77, 78, 79};
constexpr ModeTexts DeleteTexts{
    "Delete Files", "Type of files to Delete:", "Delete", "Delete all of Type", 80, 81, 82, 83};
constexpr ModeTexts UpdateTexts{
    "Update Files", "Type of files to Update:", "Update", "Update all of Type", 85, 86, 87, 88};

} // namespace

Filebox::Filebox(QWidget *mainWindow, const QRect &ssFrame1Twips)
    : FormDialog(mainWindow, ssFrame1Twips) {
    setObjectName(QStringLiteral("Filebox"));
    setWindowFlags(form_runtime::dialogFlags(true));
    // Add texts until Form_Load picks the texts for the mode.
    setWindowTitle(QLatin1String(AddTexts.caption));
    setModal(true);

    Frame2 =
        addControl<QGroupBox>(this, "Frame2", {120, 60, 3255, 3780}, 0, QStringLiteral("Drive:"));

    Drive1 = addControl<form_runtime::DriveListBox>(Frame2, "Drive1", {120, 300, 3015, 330}, 997);

    Label1 =
        addControl<QLabel>(Frame2, "Label1", {120, 720, 2000, 255}, 0, QStringLiteral("Folder:"));

    Dir1 = addControl<form_runtime::DirListBox>(Frame2, "Dir1", {120, 990, 3015, 2670}, 996);

    Frame1 = addControl<QGroupBox>(this, "Frame1", {3495, 60, 4215, 780}, 0,
                                   QLatin1String(AddTexts.frame));

    FilePattern = addControl<QComboBox>(Frame1, "FilePattern", {120, 330, 3975, 330}, 0);
    FilePattern->setEditable(true);
    // Typed patterns filter the list but are never added to it.
    FilePattern->setInsertPolicy(QComboBox::NoInsert);
    FilePattern->addItems(
        {QStringLiteral("*.*   (All Files)"), QStringLiteral("*.ZIP (ZIP Files)"),
         QStringLiteral("*.TXT (Text Files)"), QStringLiteral("*.DOC (document Files)"),
         QStringLiteral("*.EXE (Executable Files)"), QStringLiteral("*.JPG (Jpeg Pictures)"),
         QStringLiteral("*.GIF (Gif Pictures)")});
    FilePattern->setEditText(QStringLiteral("*.* (All Files)"));

    Label2 = addControl<QLabel>(this, "Label2", {3495, 930, 2400, 255}, 0,
                                QStringLiteral("Files Available:"));

    FilesBox = addControl<form_runtime::FileListBox>(this, "FilesBox", {3495, 1200, 4215, 2640}, 0);
    FilesBox->setMultiSelect(1);

    add_btn = addControl<QPushButton>(this, "add_btn", {120, 3990, 1215, 405}, 0,
                                      QLatin1String(AddTexts.button));
    add_btn->setDefault(true);

    Add_ALL = addControl<QPushButton>(this, "Add_ALL", {1455, 3990, 1935, 405}, 0,
                                      QLatin1String(AddTexts.allButton));

    DFold = addControl<QPushButton>(this, "DFold", {3495, 3990, 2880, 405}, 84,
                                    QStringLiteral("Delete this Folder and Return"));
    // Shown only by evaluateFolderButton, in delete mode on an emptied folder.
    DFold->hide();

    Cancel = addControl<QPushButton>(this, "Cancel", {6495, 3990, 1215, 405}, 999,
                                     QStringLiteral("Cancel"));
    setCancelButton(Cancel);

    form_runtime::fixTwipsSize(this, 7830, 4545);

    connect(Drive1, &form_runtime::DriveListBox::Change, this, [this] { Drive1_Change(); });
    connect(Dir1, &form_runtime::DirListBox::Change, this, [this] { Dir1_Change(); });
    // textEdited fires only for user typing, so clearing the text inside applyPattern does not
    // call this handler again.
    connect(FilePattern->lineEdit(), &QLineEdit::textEdited, this,
            [this] { FilePattern_Change(); });
    connect(FilePattern, &QComboBox::activated, this, [this] { FilePattern_Click(); });
    connect(FilesBox, &form_runtime::FileListBox::DblClick, this, [this] { FilesBox_DblClick(); });
    connect(add_btn, &QPushButton::clicked, this, [this] { add_btn_Click(); });
    connect(Add_ALL, &QPushButton::clicked, this, [this] { Add_ALL_Click(); });
    connect(Cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });
    connect(DFold, &QPushButton::clicked, this, [this] { DFold_Click(); });

    Form_Load();
    form_runtime::routeWhatsThis(this);
}

Filebox::~Filebox() = default;

void Filebox::Form_Load() {
    ZipDeclare.BusyAnimation = false;
    placeBelowMainFrame();
    // Form_Unload sets BusyAnimation from this copy, taken when the dialog opened.
    m_deleteMode = ZipDeclare.FileboxDeleteMode;
    const ModeTexts *texts = &AddTexts;
    if (ZipDeclare.FileboxDeleteMode) {
        texts = &DeleteTexts;
    } else if (ZipDeclare.FileboxUpdateMode) {
        texts = &UpdateTexts;
    }
    setWindowTitle(QLatin1String(texts->caption));
    add_btn->setText(QLatin1String(texts->button));
    Add_ALL->setText(QLatin1String(texts->allButton));
    Frame1->setTitle(QLatin1String(texts->frame));
    setHelpContextID(FilePattern, texts->patternTopic);
    setHelpContextID(FilesBox, texts->listTopic);
    setHelpContextID(add_btn, texts->buttonTopic);
    setHelpContextID(Add_ALL, texts->allTopic);
    // Reset so an earlier cancel does not carry over; FileboxFileList is emptied as well, so a
    // cancel leaves it empty.
    ZipDeclare.FileboxCancelled = false;
    m_prefix = dialogs::withBackslash(Dir1->path());
    ZipDeclare.FileboxFileList.clear();
}

void Filebox::Form_Unload() {
    // Delete mode leaves BusyAnimation false; add and update modes set it true.
    ZipDeclare.BusyAnimation = !m_deleteMode;
    ZipDeclare.FileboxDeleteMode = false;
    ZipDeclare.FileboxUpdateMode = false;
}

void Filebox::Form_QueryUnload() {
    ZipDeclare.FileboxCancelled = true;
}

void Filebox::Drive1_Change() {
    // Retries until the folder list accepts the drive. DeviceUnavailable asks Retry or Cancel;
    // Cancel on another drive moves Drive1 to c: and tries again, while Cancel on c: or any other
    // error ends here without refreshing the file list.
    for (;;) {
        const int error = platform::errorNumberOf([&] { Dir1->setPath(Drive1->drive().left(2)); });
        if (error == 0) {
            break;
        }
        if (error != platform::vberr::DeviceUnavailable) {
            core::ReportError(error);
            return;
        }
        const int answer = form_runtime::MsgBox(QStringLiteral("Device ") + Drive1->drive() +
                                                    QStringLiteral(" is unavailable."),
                                                vb::vbRetryCancel | vb::vbExclamation);
        if (answer == vb::vbCancel) {
            if (Drive1->drive().left(2).compare(QLatin1String("c:"), Qt::CaseInsensitive) == 0) {
                return; // drive c: itself is unavailable: going back to it cannot help
            }
            // Blocks Change so that setting c: does not re-enter this handler while the loop is
            // still running.
            const QSignalBlocker blocker(Drive1);
            if (!guarded([&] { Drive1->setDrive(QStringLiteral("c:")); })) {
                return;
            }
        }
    }
    guarded([&] { FilesBox->setPath(Dir1->path()); });
}

void Filebox::Dir1_Change() {
    guarded([&] {
        FilesBox->setPath(Dir1->path());
        m_prefix = dialogs::withBackslash(Dir1->path());
        evaluateFolderButton();
    });
}

void Filebox::applyPattern(bool typed) {
    // A text containing "(" is a list entry, so its first five characters are the pattern: "*.ZIP
    // (ZIP Files)" gives "*.ZIP". Typed text such as "*.c" is used whole.
    const auto patternOfBox = [this] {
        const QString text = FilePattern->currentText();
        return text.contains(QLatin1Char('(')) ? text.left(5) : text;
    };
    if (!typed) {
        // A choice from the list: setting and refreshing are reported separately and never
        // retried.
        guarded([&] { FilesBox->setPattern(patternOfBox()); });
        guarded([&] { FilesBox->refresh(); });
        return;
    }
    for (;;) {
        const int error = platform::errorNumberOf([&] {
            FilesBox->setPattern(patternOfBox());
            FilesBox->refresh();
        });
        if (error == 0) {
            return;
        }
        // An invalid typed pattern is announced, the text is emptied, and the loop tries again
        // with the empty text; any other error is reported once.
        if (error != platform::vberr::InvalidPropertyValue) {
            core::ReportError(error);
            return;
        }
        form_runtime::MsgBox(QStringLiteral("File Pattern Invalid"), vb::vbOKOnly);
        FilePattern->setEditText(QString());
    }
}

void Filebox::FilePattern_Change() {
    applyPattern(true);
}

void Filebox::FilePattern_Click() {
    applyPattern(false);
}

int Filebox::NumFilesSelected() const {
    int selected = 0;
    for (int i = 0; i < FilesBox->listCount(); ++i) {
        if (FilesBox->selected(i)) {
            ++selected;
        }
    }
    return selected;
}

// Each entry is m_prefix, the name and CR: prefix "C:\Docs\" with a.txt and b.txt gives
// "C:\Docs\a.txt" CR "C:\Docs\b.txt" CR.
void Filebox::collectInto(QString &list, bool selectedOnly) const {
    list.clear();
    for (int i = 0; i < FilesBox->listCount(); ++i) {
        if (!selectedOnly || FilesBox->selected(i)) {
            list += m_prefix + FilesBox->list(i) + CR;
        }
    }
}

void Filebox::add_btn_Click() {
    // Delete mode deletes the selected files and rechecks the folder button instead of returning a
    // list.
    if (ZipDeclare.FileboxDeleteMode) {
        deleteEntries(true, true);
        return;
    }
    guarded([&] {
        if (NumFilesSelected() == 0) {
            form_runtime::MsgBox(QStringLiteral("No files Selected"), vb::vbOKOnly);
            return;
        }
        collectInto(ZipDeclare.FileboxFileList, true);
        Unload();
    });
}

void Filebox::Add_ALL_Click() {
    if (ZipDeclare.FileboxDeleteMode) {
        deleteEntries(false, true);
        return;
    }
    guarded([&] {
        if (FilesBox->listCount() == 0) {
            form_runtime::MsgBox(QStringLiteral("No files of Type"), vb::vbOKOnly);
            return;
        }
        collectInto(ZipDeclare.FileboxFileList, false);
        Unload();
        // Runs after Unload and drops the last CR, so this list, unlike those from add_btn and a
        // double click, has no CR after its final path.
        ZipDeclare.FileboxFileList.chop(1);
    });
}

void Filebox::FilesBox_DblClick() {
    // A double click with nothing selected does nothing in any mode.
    if (NumFilesSelected() == 0) {
        return;
    }
    if (ZipDeclare.FileboxDeleteMode) {
        // Unlike add_btn, a delete by double click does not recheck the folder button.
        deleteEntries(true, false);
        return;
    }
    guarded([&] {
        collectInto(ZipDeclare.FileboxFileList, true);
        Unload();
    });
}

void Filebox::deleteEntries(bool selectedOnly, bool evaluateButton) {
    guarded([&] {
        if (selectedOnly && NumFilesSelected() == 0) {
            form_runtime::MsgBox(QStringLiteral("No files Selected"), vb::vbOKOnly);
            return;
        }
        if (!selectedOnly && FilesBox->listCount() == 0) {
            form_runtime::MsgBox(QStringLiteral("No files of Type"), vb::vbOKOnly);
            return;
        }
        QStringList names;
        for (int i = 0; i < FilesBox->listCount(); ++i) {
            if (!selectedOnly || FilesBox->selected(i)) {
                names.append(FilesBox->list(i));
            }
        }
        // The names are joined for the prompt: a.txt and b.txt read "a.txt, b.txt.".
        const QString nameList = names.join(QStringLiteral(", ")) + QLatin1Char('.');
        const int answer = form_runtime::MsgBox(
            QStringLiteral("You are about to Delete the folowing files: ") + CR + nameList + CR +
                CR + QStringLiteral("Are you sure you want to do this?"),
            vb::vbYesNo);
        // Any answer but Yes deletes nothing.
        if (answer != vb::vbYes) {
            return;
        }
        for (const QString &name : names) {
            const QString path = m_prefix + name;
            // A file that isOpenArchive reports as open is skipped with a message; the loop goes
            // on with the remaining names.
            if (core::isOpenArchive(path)) {
                form_runtime::MsgBox(
                    QStringLiteral("Can't delete a File that is currently open, Close it first."),
                    vb::vbOKOnly | vb::vbExclamation);
            } else {
                dialogs::deleteFile(path);
            }
        }
        // Refreshed so the deleted names leave the list; the folder may now be empty, which
        // evaluateFolderButton checks.
        FilesBox->refresh();
        if (evaluateButton) {
            evaluateFolderButton();
        }
    });
}

void Filebox::evaluateFolderButton() {
    bool show = false;
    // DFold shows only in delete mode, for a folder with no entries that is none of the default,
    // default extract or temporary folders from the options.
    if (ZipDeclare.FileboxDeleteMode && !ContainsFiles(Dir1->path())) {
        const QString folder = Dir1->path();
        const auto &options = ZipDeclare.ProgramOptions;
        show = !core::isSamePath(folder, options.DefaultDirectory) &&
               !core::isSamePath(folder, options.DefaultExtractDirectory) &&
               !core::isSamePath(folder, options.TempDir);
    }
    DFold->setVisible(show);
}

bool Filebox::ContainsFiles(const QString &path) {
    // A path ending in "\", as a drive root's does, counts as holding files, so a root is never
    // offered for removal.
    if (path.endsWith(QLatin1Char('\\'))) {
        return true;
    }
    // Files and folders are read in two lists rather than with Dir, whose one search would be
    // disturbed by any Dir call made while the pending messages are processed.
    QStringList names;
    const int hiddenAndSystem = platform::vbHidden | platform::vbSystem;
    const bool listed = guarded([&] {
        // Hidden and system entries count too. The second listing adds sub-folders, so a folder
        // holding only an empty sub-folder is not treated as empty.
        names = platform::listFolder(path, QStringLiteral("*.*"), hiddenAndSystem);
        names += platform::listFolder(path, QStringLiteral("*.*"),
                                      hiddenAndSystem | platform::vbDirectory);
    });
    if (!listed) {
        return true; // a folder that cannot be read is never offered for removal
    }
    bool found = false;
    for (const QString &name : names) {
        const QString trimmed = name.trimmed();
        // Blank names and the "." and ".." entries are ignored; any other name means the folder
        // has content.
        if (!trimmed.isEmpty() && trimmed != QLatin1String(".") && trimmed != QLatin1String("..")) {
            found = true;
        }
        // Pending events are processed once per name, so a long listing keeps the window
        // responsive.
        form_runtime::DoEvents();
    }
    return found;
}

void Filebox::Cancel_Click() {
    // Cancel also sets FileboxCancelled; FileboxFileList stays as Form_Load left it, empty.
    ZipDeclare.FileboxCancelled = true;
    Unload();
}

void Filebox::DFold_Click() {
    guarded([&] {
        const QString folder = Dir1->path();
        const int answer =
            form_runtime::MsgBox(QStringLiteral("This will Delete the Folder ") + folder +
                                     QStringLiteral(", are you sure you want to "
                                                    "do this?"),
                                 vb::vbYesNo);
        if (answer != vb::vbYes) {
            return;
        }
        // The folder is removed only after Yes, and the dialog then unloads.
        platform::RmDir(folder);
        Unload();
    });
}
