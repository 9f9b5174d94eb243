// Busy and idle, the busy animation, the progress gauges, Cancel and always on top.
#include "archive_window/Mainform.h"

#include "archive_window/VerticalGauge.h"
#include "core/OLEDragandDrop.h"
#include "core/ZipDeclare.h"
#include "form_runtime/Menus.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "zip_engine/ZipEngine.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

int Mainform::MousePointer() const {
    return m_pointer;
}

void Mainform::setMousePointer(int pointer) {
    form_runtime::setMousePointer(this, pointer);
    m_pointer = form_runtime::mousePointer(this);
}

void Mainform::EnableControls(bool enabled) {
    auto &zd = core::ZipDeclare;
    ControlsEnabled = enabled;
    if (!enabled) {
        m_upToDateSkips = 0; // a command begins: what an earlier one skipped is told already
        setMousePointer(form_runtime::mouse::vbHourglass);
        form_runtime::setMousePointer(Cancel, form_runtime::mouse::vbArrowHourglass);
        zd.BusyAnimation = true;
        for (QAction *item : {MNUInstall, File->menuAction(), edit->menuAction(),
                              activities->menuAction(), Help->menuAction(), test}) {
            item->setEnabled(false);
        }
        for (QWidget *w :
             {static_cast<QWidget *>(Open_button), static_cast<QWidget *>(Extract_Button),
              static_cast<QWidget *>(NewZip_button), static_cast<QWidget *>(AddFile_button),
              static_cast<QWidget *>(Install_Button)}) {
            w->setEnabled(false);
        }
        for (QAction *item : {Newfilee, openf, closef, MNUAdd, MNUAddDirectory, MNUExtract,
                              MNUDelete, MNUUpdate, MNUupddate, MNUSelect_all, MNUZIPComment,
                              History[0], History[1], History[2], History[3]}) {
            item->setEnabled(false);
        }
        for (QPushButton *b : {Filename, Size, Path, Packed, Percent}) {
            b->setEnabled(false);
        }
        util->menuAction()->setEnabled(false);
        WhatsThis->setEnabled(false);
        return;
    }
    // idle
    zd.BusyAnimation = false;
    WhatsThis->setEnabled(true);
    setMousePointer(form_runtime::mouse::vbDefault);
    form_runtime::setMousePointer(Cancel, form_runtime::mouse::vbDefault);
    for (QMenu *menu : {File, edit, activities, Help, util}) {
        menu->menuAction()->setEnabled(true);
    }
    for (QPushButton *b : {Filename, Size, Packed, Percent, Path}) {
        b->setEnabled(true);
    }
    for (QAction *item : History) {
        item->setEnabled(true);
    }
    Open_button->setEnabled(true);
    NewZip_button->setEnabled(true);
    openf->setEnabled(true);
    Newfilee->setEnabled(true);

    const bool multi = MainXz->MultiVolumeMode();
    MNUFix->menuAction()->setEnabled(!multi);
    test->setEnabled(true);

    const QString archive = MainXz->ArchivePath();
    const bool open = !archive.trimmed().isEmpty();
    AddFile_button->setEnabled(open);
    MNUZIPComment->setEnabled(open);
    MNUAdd->setEnabled(open);
    MNUAddDirectory->setEnabled(open);
    closef->setEnabled(open);
    MNUupddate->setEnabled(open && !multi);
    core::DragAcceptFiles(this, open);

    if (MainXz->EntryCount() > 0) {
        MNUExtract->setEnabled(true);
        Extract_Button->setEnabled(true);
        MNUUpdate->setEnabled(!multi);
        Install_Button->setEnabled(zd.SetupFound);
        MNUInstall->setEnabled(zd.SetupFound);
        MNUDelete->setEnabled(Items_SELECTED() > 0 && !multi);
        MNUSelect_all->setEnabled(true);
    } else {
        for (QAction *item : {MNUExtract, MNUDelete, MNUSelect_all, MNUUpdate, MNUInstall}) {
            item->setEnabled(false);
        }
        Extract_Button->setEnabled(false);
        Install_Button->setEnabled(false);
    }
}

int Mainform::Items_SELECTED() const {
    const QItemSelectionModel *selection = ListView1->selectionModel();
    if (!selection) {
        return 0;
    }
    int count = 0;
    for (const QItemSelectionRange &range : selection->selection()) {
        count += range.bottom() - range.top() + 1;
    }
    return count;
}

void Mainform::showAnimationFrame(int frame) {
    if (frame >= 1 && frame <= ImageList1.size()) {
        Picture1->setPixmap(ImageList1.at(frame - 1));
    }
}

void Mainform::Timer1_Timer() {
    if (core::ZipDeclare.BusyAnimation) {
        AnimationFrame += 1;
        if (AnimationFrame > 44) {
            AnimationFrame = 1;
        }
        showAnimationFrame(AnimationFrame);
    } else if (AnimationFrame > 1) {
        AnimationFrame = 1;
        showAnimationFrame(1);
    }
}

void Mainform::ShowFileProgress(int percent) {
    if (percent > 0) {
        ProgBar->show();
        const bool scratch = MainXz->UseScratchFile();
        Cancel->setVisible(scratch && !core::ZipDeclare.AddingEntryByEntry);
        ProgBar->setValue(percent);
    } else {
        ProgBar->hide();
        // The engine starts every file at 0. Hiding Cancel there would hide and show it again
        // for every file of an add of many small ones, and a click on it would be lost: a press
        // that comes while it is hidden goes to the frame below, and hiding it between the
        // press and the release drops the click. While the engine works Cancel therefore stays
        // as it is; the command hides it with the gauges when the operation has ended.
        if (!m_inEngineEvent) {
            Cancel->hide();
        }
    }
    processPendingMessages();
}

void Mainform::ShowTotalProgress(int &percent) {
    if (percent > 100) {
        percent = 100;
    }
    if (percent < 0) {
        percent = 0;
    }
    if (percent > 0) {
        TotalProgBar->show();
        TotalProgBar->setValue(percent);
    } else {
        TotalProgBar->hide();
    }
    processPendingMessages();
}

void Mainform::TotalProgBar_Change() {
    Reset_Focus();
}

void Mainform::Reset_Focus() {
    ResetBevels(50);
    StatusPanel->setText(StatusText);
}

void Mainform::Cancel_Click() {
    if (WhatsThisClicked(Cancel)) {
        return;
    }
    if (Rearranging) {
        RearrangeCancelled = true;
        return;
    }
    if (MainXz->UseScratchFile()) {
        const int answer = form_runtime::MsgBox(
            QStringLiteral("Are you sure you want to abort the current operation?"),
            vb::vbYesNo | vb::vbQuestion, QStringLiteral("Abort"));
        if (answer == vb::vbYes) {
            MainXz->setAbort(true);
        }
        return;
    }
    form_runtime::MsgBox(
        QStringLiteral("You cannot abort an operation when you are not using a temporary file."),
        vb::vbExclamation | vb::vbOKOnly);
}

void Mainform::keyPressEvent(QKeyEvent *event) {
    // Cancel is the window's cancel button: Esc presses it while it can be pressed.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (Cancel->isVisible() && Cancel->isEnabled()) {
            Cancel->click();
        }
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool Mainform::alwaysOnTopChecked() const {
    return AlwaysOnTop->isChecked();
}

bool Mainform::isTopmost() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void Mainform::SetAlwaysOnTop(bool onTop) {
    // The window keeps its place and size; only the window manager's stay-on-top state
    // changes. The native window is told directly, so that it is not hidden and shown again.
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    if (flags == windowFlags()) {
        return;
    }
    overrideWindowFlags(flags);
    if (QWindow *native = windowHandle()) {
        native->setFlags(flags);
    }
}

void Mainform::AlwaysOnTop_Click(int index) {
    Q_UNUSED(index);
    if (AlwaysOnTop->isChecked()) {
        AlwaysOnTop->setChecked(false);
        SetAlwaysOnTop(false);
    } else {
        AlwaysOnTop->setChecked(true);
        SetAlwaysOnTop(true);
    }
}
