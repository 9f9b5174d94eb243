// Working on the selected entries (delete, extract, view), the selection helpers, the list's
// click handlers, and the wiring of the archive commands to their controls.
#include "archive_window/Mainform.h"

#include "archive_window/TextHelpers.h"
#include "core/WorkFolder.h"
#include "core/ZipDeclare.h"
#include "core/web_pg.h"
#include "dialogs/ExtractDialog.h"
#include "form_runtime/ControlEvents.h"
#include "form_runtime/DialogSupport.h"
#include "form_runtime/Menus.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <utility>
#include <vector>

using platform::guarded;

namespace {

// Ends each line of the file spec list that selectedSpecList builds.
const QChar CR(13);

// The selected rows as sorted, disjoint, inclusive intervals (0-based), so that a selection of
// many thousand rows is walked without asking the model row by row.
std::vector<std::pair<int, int>> selectedIntervals(const QTreeView *view) {
    // Example: the ranges (5,7), (2,3) and (4,4) sort to (2,3), (4,4), (5,7) and merge into the
    // single interval (2,7), because adjacent rows also join. Without a selection model the result
    // is empty.
    std::vector<std::pair<int, int>> out;
    const QItemSelectionModel *selection = view->selectionModel();
    if (!selection) {
        return out;
    }
    // Only the rows of a range are kept, not its columns, so the same rows selected in several
    // columns merge into one interval.
    for (const QItemSelectionRange &range : selection->selection()) {
        out.emplace_back(range.top(), range.bottom());
    }
    std::sort(out.begin(), out.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto &interval : out) {
        if (!merged.empty() && interval.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, interval.second);
        } else {
            merged.push_back(interval);
        }
    }
    return merged;
}

// Lets the list handle a mouse event first and then runs the window's handler, as the list
// control the window was designed around raises its events after it has changed its selection.
class ListMouseFilter : public QObject {
public:
    // released gets each mouse release on the watched object, and doubleClicked each double click,
    // both after the list itself has handled the event.
    ListMouseFilter(QObject *parent, std::function<void(QMouseEvent *)> released,
                    std::function<void()> doubleClicked)
        : QObject(parent), m_released(std::move(released)),
          m_doubleClicked(std::move(doubleClicked)) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        // m_inside is true only while the event is re-sent below, so that second pass goes through
        // the filter untouched and reaches the list's own handling.
        if (m_inside ||
            (type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)) {
            return false;
        }
        m_inside = true;
        // The list handles the event here, synchronously, before the window's handler runs against
        // the list's new selection.
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        if (type == QEvent::MouseButtonRelease) {
            m_released(static_cast<QMouseEvent *>(event));
        } else {
            m_doubleClicked();
        }
        // Returning true stops the original delivery, which would otherwise give the list the same
        // event a second time.
        return true;
    }

private:
    std::function<void(QMouseEvent *)> m_released;
    std::function<void()> m_doubleClicked;
    bool m_inside = false;
};

} // namespace

void Mainform::connectArchiveCommands() {
    // Each menu name is tied to its handler; the int passed to the callbacks is ignored.
    Menus->onClick(QStringLiteral("Newfilee"), 1, [this](int) { Newfilee_Click(); });
    Menus->onClick(QStringLiteral("MNUAdd"), 6, [this](int) { MNUadd_Click(); });
    Menus->onClick(QStringLiteral("MNUUpdate"), 10, [this](int) { MNUUpdate_Click(); });
    Menus->onClick(QStringLiteral("MNUAddDirectory"), 7, [this](int) { MNUAddDirectory_Click(); });
    Menus->onClick(QStringLiteral("MNUExtract"), 8, [this](int) { MNUExtract_Click(); });
    Menus->onClick(QStringLiteral("MNUDelete"), 9, [this](int) { MNUDelete_Click(); });
    Menus->onClick(QStringLiteral("MNUSelect_all"), 12, [this](int) { MNUSelect_all_Click(); });
    Menus->onClick(QStringLiteral("MNUInstall"), 1378, [this](int) { MNUInstall_Click(); });
    Menus->onClick(QStringLiteral("test"), 18, [this](int) { Test_Click(); });
    Menus->onClick(QStringLiteral("FixNorm"), 20, [this](int) { FixNorm_Click(); });
    Menus->onClick(QStringLiteral("fixagg"), 21, [this](int) { fixagg_Click(); });
    Menus->onClick(QStringLiteral("MNUupddate"), 11, [this](int) { MNUupddate_Click(); });
    Menus->onClick(QStringLiteral("MNUmultidisk_m"), 26, [this](int) { MNUmultidisk_m_Click(); });
    Menus->onClick(QStringLiteral("MNUZIPComment"), 5552, [this](int) { MNUZIPComment_Click(); });
    Menus->onClick(QStringLiteral("Delete"), 22, [this](int) { Delete_Click(); });
    connect(Install_Button, &QToolButton::clicked, this, [this] { Install_Button_Click(); });
    connect(form_runtime::ControlEvents::of(Picture1), &form_runtime::ControlEvents::DblClick, this,
            [this] { Picture1_DblClick(); });
    connect(AddFile_button, &QToolButton::clicked, this, [this] { AddFile_button_Click(); });
    connect(NewZip_button, &QToolButton::clicked, this, [this] { NewZip_Button_Click(); });
    connect(Extract_Button, &QToolButton::clicked, this, [this] { Extract_Button_Click(); });
    connect(DropHandler, &QTimer::timeout, this, [this] { DropHandler_Timer(); });
    // The filter is installed on the viewport, where the tree view's mouse events arrive, and its
    // parent ListView1 owns it. A release of any button calls ListView1_MouseUp; a left release
    // also calls ListView1_Click.
    ListView1->viewport()->installEventFilter(new ListMouseFilter(
        ListView1,
        [this](QMouseEvent *event) {
            ListView1_MouseUp(int(event->button()));
            if (event->button() == Qt::LeftButton) {
                ListView1_Click();
            }
        },
        [this] { ListView1_DblClick(); }));
    // A selection made with the keyboard (arrows with Shift or Ctrl, Space, Ctrl+A in the list)
    // brings the menu up to date as a click does.
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // While a command has the controls locked, selection changes leave the menu as it is.
        if (ControlsEnabled) {
            followSelection();
        }
    });
}

// Each selected row becomes one line, folder\name ended by CR, in ascending row order; a <dir> row
// gives its folder and a backslash. Example: a.txt in docs and b.txt at the top give "docs\a.txt"
// CR "b.txt" CR. lastName receives the name of the last row walked, which is empty for a <dir>
// row.
QString Mainform::selectedSpecList(QString *lastName) const {
    QString list;
    QString name;
    for (const auto &[first, last] : selectedIntervals(ListView1)) {
        for (int row = first; row <= last; ++row) {
            const QString text = ListView1Items->text(row, 0);
            const QString folder = ListView1Items->text(row, 4);
            name = text == QLatin1String("<dir>") ? QString() : text;
            if (!folder.isEmpty()) {
                list += folder + QLatin1Char('\\') + name;
            } else {
                list += name;
            }
            list += CR;
        }
    }
    if (lastName) {
        *lastName = name;
    }
    return list;
}

QStringList Mainform::selectedEntryNames() const {
    QStringList names;
    for (const auto &[first, last] : selectedIntervals(ListView1)) {
        for (int row = first; row <= last; ++row) {
            // The names come in the same row order as the lines of selectedSpecList.
            names.append(ListView1Items->entryName(row));
        }
    }
    return names;
}

void Mainform::select_all() {
    // Toggles the selection. With every row selected it clears the selection; otherwise it
    // replaces the selection with all rows over columns 0 to 4. An empty list is left alone.
    const int rows = ListView1Items->rowCount();
    if (rows == 0) {
        return;
    }
    QItemSelectionModel *selection = ListView1->selectionModel();
    if (Items_SELECTED() == rows) {
        selection->clearSelection();
    } else {
        selection->select(
            QItemSelection(ListView1Items->index(0, 0), ListView1Items->index(rows - 1, 4)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// Mode 0 deletes after a confirmation and 1 extracts; any other value views the entry named by the
// last selected row. The engine gets the spec list and entry names before the modes split.
void Mainform::ProcessSelectedItems(int mode) {
    // Nothing selected works on every entry.
    if (Items_SELECTED() == 0) {
        select_all();
    }
    // After an empty selection, select_all has taken its select branch, so every row counts here.
    // An empty list leaves selected at 0 and nothing runs.
    const int selected = Items_SELECTED();
    if (selected == 0) {
        return;
    }
    QString name;
    MainXz->setFileSpecList(selectedSpecList(&name));
    // The lines above are patterns, for what a user types; the rows are named exactly.
    MainXz->setEntryNames(selectedEntryNames());
    // The controls stay locked until finishSelectedCommand, a cancelled delete or
    // viewSelectedEntry enables them again.
    EnableControls(false);
    const QString n = QString::number(selected);
    int code = 0;
    QString word;
    if (mode == 0) {
        if (!confirmDeleteSelected(selected)) {
            EnableControls(true);
            return;
        }
        StatusText = QStringLiteral("Deleting ") + n + QStringLiteral(" selected files...");
        guarded([&] { code = MainXz->DeleteEntries(); });
        word = QStringLiteral("deleting");
    } else if (mode == 1) {
        StatusText = QStringLiteral("Extracting ") + n + QStringLiteral(" selected files...");
        guarded([&] { code = MainXz->UnpackFiles(0); });
        word = QStringLiteral("extracting");
    } else {
        viewSelectedEntry(name);
        return;
    }
    finishSelectedCommand(code, word);
}

bool Mainform::confirmDeleteSelected(int selected) {
    // When every row is selected, the question warns that the whole archive is emptied. answer
    // starts at No, so only a Yes returned by the box leads to the delete.
    const QString question =
        selected == ListView1Items->rowCount()
            ? QStringLiteral("This operation will delete all files in the ZIP file are you "
                             "sure you wish to continue?")
            : QStringLiteral("Are you sure you want to delete the ") + QString::number(selected) +
                  QStringLiteral(" selected File(s)");
    int answer = vb::vbNo;
    guarded([&] {
        answer =
            form_runtime::MsgBox(question, vb::vbYesNo | vb::vbQuestion | vb::vbDefaultButton1);
    });
    return answer == vb::vbYes;
}

void Mainform::finishSelectedCommand(int code, const QString &word) {
    EnableControls(true);
    if (code > 0) {
        guarded([&] { core::ShowZipError(code, word); });
    }
    hideGauges();
    StatusText = QStringLiteral("Finished ") + word + QStringLiteral(" files, updating list...");
    // code goes to the listing as shownCode, so the relisting does not report the same error a
    // second time; a different listing error is still shown.
    guarded([&] { ListZipContents(QStringLiteral("listing"), code); });
    ShowZipSummary();
}

// A view needs a name and a usable temporary folder before WorkFolder is asked. The summary,
// gauges and controls are restored whether or not anything was extracted.
void Mainform::viewSelectedEntry(const QString &name) {
    // A folder row has nothing to open; a temporary folder that may not be used gets nothing.
    // The entry goes into the program's own work folder in the temporary folder.
    QString folder;
    if (!name.isEmpty() && core::ClearTempFolder(true) &&
        guarded([&] { folder = core::WorkFolder(); })) {
        extractAndOpen(name, folder);
    }
    ShowZipSummary();
    hideGauges();
    EnableControls(true);
}

void Mainform::extractAndOpen(const QString &name, const QString &folder) {
    // The file has the entry's own name, which a Windows path may need stand-ins to spell
    // ("a.txt " is not "a.txt").
    const QString viewed =
        core::InFolder(folder, platform::windowsSpelling(platform::hostNameOfText(name)));
    // Only what this view extracts is opened, never what an earlier one left behind.
    const bool leftOver = !viewed.isEmpty() && platform::FileExists(viewed);
    // With stored paths off, the entry is expected directly in folder, which is where viewed
    // points.
    MainXz->setUseStoredPaths(false);
    MainXz->setTargetFolder(folder);
    StatusPanel->setText(QStringLiteral("Viewing ") + VisibleName(name.trimmed()) +
                         QStringLiteral(" ..."));
    int code = 0;
    guarded([&] { code = MainXz->UnpackFiles(0); });
    processPendingMessages();
    // An engine error is reported, but a file that did get extracted is still opened.
    if (code > 0) {
        guarded([&] { core::ShowZipError(code, QStringLiteral("viewing")); });
    }
    if (!leftOver && !viewed.isEmpty() && platform::FileExists(viewed)) {
        long opened = 0;
        guarded([&] { opened = core::ShellOpenFile(folder, viewed, this); });
        // A Windows program without Wine has had its message already.
        if (opened <= 32 && opened != platform::se::BadFormat) {
            guarded([&] {
                form_runtime::MsgBox(QStringLiteral("The file ") +
                                         VisibleName(platform::hostSpelling(viewed)) +
                                         QStringLiteral(" could not be opened."),
                                     vb::vbOKOnly | vb::vbExclamation);
            });
        }
    } else if (core::ZipErrorText(code, QStringLiteral("viewing"), false).isEmpty()) {
        guarded([&] {
            form_runtime::MsgBox(QStringLiteral("The file ") + VisibleName(name.trimmed()) +
                                     QStringLiteral(" could not be extracted for viewing."),
                                 vb::vbOKOnly | vb::vbExclamation);
        });
    }
}

// Stored paths and the options password hold only for the dialog and the extraction. Afterwards
// stored paths are off again, and the password is cleared unless EncryptFiles is set.
// BusyAnimation is off only while the dialog is open.
void Mainform::Extract() {
    auto &zd = core::ZipDeclare;
    const auto &options = zd.ProgramOptions;
    EnableControls(false);
    zd.BusyAnimation = false;
    MainXz->setUseStoredPaths(true);
    MainXz->setEntryPassword(options.Password);
    guarded([&] {
        bracketed([&] {
            ExtractDialog dialog(this, {}, MainXz);
            dialog.exec();
        });
    });
    zd.BusyAnimation = true;
    // ExtractCancelled is read after the dialog has closed. The extraction covers the selection,
    // or every entry when none is selected.
    if (!zd.ExtractCancelled) {
        guarded([&] { ProcessSelectedItems(1); });
    }
    EnableControls(true);
    MainXz->setUseStoredPaths(false);
    if (!options.EncryptFiles) {
        MainXz->setEntryPassword(QString());
    }
}

void Mainform::MNUDelete_Click() {
    ProcessSelectedItems(0);
}

void Mainform::MNUExtract_Click() {
    Extract();
}

void Mainform::Extract_Button_Click() {
    if (toolButtonStarts(Extract_Button)) {
        Extract();
    }
}

// Because select_all toggles, this command also clears a full selection.
void Mainform::MNUSelect_all_Click() {
    select_all();
    ListView1->setFocus();
    EnableControls(true);
}

// With no entries in the archive the menu is left as it is. Delete needs a selection and stays
// disabled in multi-volume mode.
void Mainform::followSelection() {
    if (MainXz->EntryCount() <= 0) {
        return;
    }
    MNUDelete->setEnabled(Items_SELECTED() > 0 && !MainXz->MultiVolumeMode());
    MNUSelect_all->setEnabled(true);
}

void Mainform::ListView1_Click() {
    if (!ControlsEnabled) {
        return;
    }
    if (WhatsThisClicked(ListView1)) {
        return;
    }
    followSelection();
}

void Mainform::ListView1_MouseUp(int button) {
    if (!ControlsEnabled) {
        return;
    }
    followSelection();
    // The what's-this items appear only in this right-click popup and are hidden again after the
    // PopupMenu call.
    if (button == form_runtime::mousebutton::vbRightButton) {
        MNUwhatsthis->setVisible(true);
        MNUwhatsthisline->setVisible(true);
        PopupMenu(edit, QCursor::pos());
        MNUwhatsthis->setVisible(false);
        MNUwhatsthisline->setVisible(false);
    }
}

void Mainform::ListView1_DblClick() {
    if (!ControlsEnabled) {
        return;
    }
    // Viewing runs only with exactly one row selected. The controls are enabled afterwards in
    // every case.
    if (Items_SELECTED() == 1) {
        guarded([&] { ProcessSelectedItems(2); });
    }
    EnableControls(true);
}

void Mainform::ListView1_KeyDown(int keyCode) {
    // Keys reach the commands through the menu shortcuts (Del, F4, Ctrl+A) only; a selection
    // made with keys updates the menu through the selection's own signal.
    Q_UNUSED(keyCode);
}
