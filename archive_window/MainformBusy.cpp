// Busy and idle, the busy animation, the progress gauges, Cancel and always on top.
#include "archive_window/Mainform.h"

#include "archive_window/VerticalGauge.h"
#include "core/OLEDragandDrop.h"
#include "core/ZipDeclare.h"
#include "form_runtime/Menus.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/Guard.h"
#include "zip_engine/ZipEngine.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

using platform::guarded;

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
    auto menu = [this](const char *name, int index) { return Menu(QLatin1String(name), index); };
    if (!enabled) {
        guarded([&] { setMousePointer(form_runtime::mouse::vbHourglass); });
        guarded(
            [&] { form_runtime::setMousePointer(Cancel, form_runtime::mouse::vbArrowHourglass); });
        zd.BusyAnimation = true;
        for (auto [name, index] : {std::pair{"MNUInstall", 1378},
                                   {"File", 0},
                                   {"edit", 5},
                                   {"activities", 14},
                                   {"Help", 23},
                                   {"test", 18}}) {
            menu(name, index)->setEnabled(false);
        }
        for (QWidget *w :
             {static_cast<QWidget *>(Open_button), static_cast<QWidget *>(Extract_Button),
              static_cast<QWidget *>(NewZip_button), static_cast<QWidget *>(AddFile_button),
              static_cast<QWidget *>(Install_Button)}) {
            w->setEnabled(false);
        }
        for (auto [name, index] : {std::pair{"Newfilee", 1},
                                   {"openf", 2},
                                   {"closef", 3},
                                   {"MNUAdd", 6},
                                   {"MNUAddDirectory", 7},
                                   {"MNUExtract", 8},
                                   {"MNUDelete", 9},
                                   {"MNUUpdate", 10},
                                   {"MNUupddate", 11},
                                   {"MNUSelect_all", 12},
                                   {"MNUZIPComment", 5552},
                                   {"History1", 101},
                                   {"History2", 102},
                                   {"History3", 103},
                                   {"History4", 104}}) {
            menu(name, index)->setEnabled(false);
        }
        for (QPushButton *b : {Filename, Size, Path, Packed, Percent}) {
            b->setEnabled(false);
        }
        menu("util", 17)->setEnabled(false);
        WhatsThis->setEnabled(false);
        return;
    }
    // idle
    zd.BusyAnimation = false;
    WhatsThis->setEnabled(true);
    guarded([&] { setMousePointer(form_runtime::mouse::vbDefault); });
    guarded([&] { form_runtime::setMousePointer(Cancel, form_runtime::mouse::vbDefault); });
    for (auto [name, index] :
         {std::pair{"File", 0}, {"edit", 5}, {"activities", 14}, {"Help", 23}, {"util", 17}}) {
        menu(name, index)->setEnabled(true);
    }
    for (QPushButton *b : {Filename, Size, Packed, Percent, Path}) {
        b->setEnabled(true);
    }
    for (int k = 1; k <= 4; ++k) {
        Menu(QStringLiteral("History%1").arg(k), 100 + k)->setEnabled(true);
    }
    Open_button->setEnabled(true);
    NewZip_button->setEnabled(true);
    menu("openf", 2)->setEnabled(true);
    menu("Newfilee", 1)->setEnabled(true);

    bool multi = false;
    guarded([&] { multi = MainXz->MultiVolumeMode(); });
    menu("MNUFix", 19)->setEnabled(!multi);
    menu("test", 18)->setEnabled(true);

    QString archive;
    guarded([&] { archive = MainXz->ArchivePath(); });
    const bool open = !archive.trimmed().isEmpty();
    AddFile_button->setEnabled(open);
    menu("MNUZIPComment", 5552)->setEnabled(open);
    menu("MNUAdd", 6)->setEnabled(open);
    menu("MNUAddDirectory", 7)->setEnabled(open);
    menu("closef", 3)->setEnabled(open);
    menu("MNUupddate", 11)->setEnabled(open && !multi);
    guarded([&] { core::DragAcceptFiles(this, open); });

    int entries = 0;
    guarded([&] { entries = MainXz->EntryCount(); });
    if (entries > 0) {
        menu("MNUExtract", 8)->setEnabled(true);
        Extract_Button->setEnabled(true);
        menu("MNUUpdate", 10)->setEnabled(!multi);
        Install_Button->setEnabled(zd.SetupFound);
        menu("MNUInstall", 1378)->setEnabled(zd.SetupFound);
        menu("MNUDelete", 9)->setEnabled(Items_SELECTED() > 0 && !multi);
        menu("MNUSelect_all", 12)->setEnabled(true);
    } else {
        for (auto [name, index] : {std::pair{"MNUExtract", 8},
                                   {"MNUDelete", 9},
                                   {"MNUSelect_all", 12},
                                   {"MNUUpdate", 10},
                                   {"MNUInstall", 1378}}) {
            menu(name, index)->setEnabled(false);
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
        bool scratch = false;
        guarded([&] { scratch = MainXz->UseScratchFile(); });
        Cancel->setVisible(scratch && !core::ZipDeclare.AddingEntryByEntry);
        ProgBar->setValue(percent);
    } else {
        ProgBar->hide();
        Cancel->hide();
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
    StatusPanel->setText(StatusText);
}

void Mainform::Cancel_Click() {
    if (MousePointer() == form_runtime::mouse::vbArrowQuestion) {
        // What's This mode: the button's help (shown by the help service) and the mode ends.
        guarded([&] { setMousePointer(form_runtime::mouse::vbDefault); });
        return;
    }
    if (Rearranging) {
        RearrangeCancelled = true;
        return;
    }
    bool scratch = false;
    guarded([&] { scratch = MainXz->UseScratchFile(); });
    if (scratch) {
        int answer = vb::vbNo;
        guarded([&] {
            answer = form_runtime::MsgBox(
                QStringLiteral("Are you sure you want to abort the current operation?"),
                vb::vbYesNo | vb::vbQuestion, QStringLiteral("Abort"));
        });
        if (answer == vb::vbYes) {
            guarded([&] { MainXz->setAbort(true); });
        }
        return;
    }
    guarded([&] {
        form_runtime::MsgBox(
            QStringLiteral(
                "You cannot abort an operation when you are not using a temporary file."),
            vb::vbExclamation | vb::vbOKOnly);
    });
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
    return Menu(QStringLiteral("AlwaysOnTop"), 45)->isChecked();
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
    QAction *item = Menu(QStringLiteral("AlwaysOnTop"), index);
    if (item->isChecked()) {
        item->setChecked(false);
        SetAlwaysOnTop(false);
    } else {
        item->setChecked(true);
        SetAlwaysOnTop(true);
    }
}
