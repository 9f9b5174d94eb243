// What's This help, the tool buttons' hover texts, the pop-up menus and the Help menu.
#include "archive_window/Mainform.h"

#include "archive_window/VerticalGauge.h"
#include "core/ZipDeclare.h"
#include "core/web_pg.h"
#include "form_runtime/ControlEvents.h"
#include "form_runtime/DialogSupport.h"
#include "form_runtime/HelpService.h"
#include "form_runtime/Menus.h"
#include "form_runtime/Runtime.h"
#include "platform/Guard.h"

#include <QAction>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

using form_runtime::ControlEvents;
using platform::guarded;

// Indexed by the tool-button code 1 to 5 that toolButton maps. Entry 0 stays blank, since no
// button has code 0.
const char *const Mainform::ToolButtonHoverText[6] = {
    "",
    "Open an existing ZIP file",
    "Extract files from ZIP file",
    "Create a new ZIP file",
    "Add files to the current ZIP file",
    "Install this Application",
};

// The background's clicks end What's This mode, and its right presses open the activities pop-up.
void Mainform::connectHelp() {
    connect(WhatsThis, &QPushButton::clicked, this, [this] { WhatsThis_Click(); });
    ControlEvents *background = ControlEvents::of(centralWidget());
    connect(background, &ControlEvents::Click, this, [this] { Form_Click(); });
    connect(background, &ControlEvents::MouseDown, this,
            [this](int button, const QPoint &at) { Form_MouseDown(button, at); });
    connectWhatsThisClicks();
    connectHoverLook();

    // Each item is found by its name together with the number given here. The number comes back to
    // the handler, which does not use it.
    Menus->onClick(QStringLiteral("Whatsthism"), 6545, [this](int) { Whatsthism_Click(); });
    Menus->onClick(QStringLiteral("MNUwhatsthis"), 1390, [this](int) { MNUwhatsthis_Click(); });
    Menus->onClick(QStringLiteral("MNUfwhatsthis"), 1410, [this](int) { MNUfwhatsthis_Click(); });
    Menus->onClick(QStringLiteral("contents"), 24, [this](int) { contents_Click(); });
    Menus->onClick(QStringLiteral("HelpSearch"), 957, [this](int) { HelpSearch_Click(); });

    // A press outside an open pop-up closes it and goes no further, so that it never clicks
    // the control beneath (a right release on Multi_icon never toggles multi-disk mode).
    for (QMenu *popup : {File, edit, activities, Whatthism}) {
        // Set on all four pop-ups that this window opens with PopupMenu.
        popup->setAttribute(Qt::WA_NoMouseReplay);
    }
    lockMenuItemsWhileBusy();
}

void Mainform::connectWhatsThisClicks() {
    // Clicks of the controls that raise none of their own.
    const std::pair<QWidget *, void (Mainform::*)()> clicks[] = {
        {SSFrame1, &Mainform::SSFrame1_Click}, {StatusPanel, &Mainform::StatusPanel_Click},
        {Frame1, &Mainform::Frame1_Click},     {Encrypting, &Mainform::Encrypting_Click},
        {Picture1, &Mainform::Picture1_Click}, {Multi_icon, &Mainform::Multi_icon_Click},
    };
    // The member pointer is copied into each lambda, so it stays valid after the local array is
    // gone.
    for (const auto &[control, handler] : clicks) {
        connect(ControlEvents::of(control), &ControlEvents::Click, this,
                [this, handler = handler] { (this->*handler)(); });
    }

    // Right-button releases that offer "What's This ?", by the id they leave in
    // WhatsThisTarget.
    const std::pair<QWidget *, int> ids[] = {
        {Filename, 1},        {Size, 2},          {Packed, 3},
        {Percent, 4},         {Path, 5},          {Open_button, 6},
        {Extract_Button, 7},  {NewZip_button, 8}, {AddFile_button, 9},
        {Install_Button, 10}, {StatusPanel, 12},  {Frame1, 12},
        {Encrypting, 13},
    };
    // StatusPanel and Frame1 both leave 12, and no control leaves 11. Whatsthism_Click finds its
    // control through its own table, by this id.
    for (const auto &[control, id] : ids) {
        connect(
            ControlEvents::of(control), &ControlEvents::MouseUp, this,
            [this, id = id](int button, const QPoint &at) { WhatsThisMouseUp(button, id, at); });
    }
    // Multi_icon and Picture1 get their own handlers: Multi_icon leaves id 14 around the pop-up,
    // and Picture1 opens the File menu instead.
    connect(ControlEvents::of(Multi_icon), &ControlEvents::MouseUp, this,
            [this](int button, const QPoint &at) { Multi_icon_MouseUp(button, at); });
    connect(ControlEvents::of(Picture1), &ControlEvents::MouseUp, this,
            [this](int button, const QPoint &at) { Picture1_MouseUp(button, at); });
}

void Mainform::connectHoverLook() {
    // Mouse moves: the tool buttons' hover look, and the controls that end it. The others
    // (the column buttons, Multi_icon, TotalProgBar, Indent, WhatsThis) leave it as it is.
    for (int code = 1; code <= 5; ++code) {
        // Moving over an enabled tool button raises its bevel and shows its hover text.
        connect(ControlEvents::of(toolButton(code))->trackMouse(), &ControlEvents::MouseMove, this,
                [this, code] { ToolButton_MouseMove(code); });
    }
    for (QWidget *control :
         {static_cast<QWidget *>(Cancel), static_cast<QWidget *>(Encrypting), centralWidget(),
          static_cast<QWidget *>(Frame1), ListView1->viewport(), static_cast<QWidget *>(Picture1),
          static_cast<QWidget *>(ProgBar), static_cast<QWidget *>(SSFrame1),
          static_cast<QWidget *>(StatusPanel)}) {
        // A move over any of these calls Reset_Focus. ResetBevels(50) matches no button, so every
        // raised bevel drops back, and the status panel gets StatusText again.
        connect(ControlEvents::of(control)->trackMouse(), &ControlEvents::MouseMove, this,
                [this] { Reset_Focus(); });
    }
}

void Mainform::lockMenuItemsWhileBusy() {
    // The items that EnableControls never disables and that would change the running
    // operation's engine or start another one do nothing while the window is locked.
    Menus->setClickGate([this](const QString &name, int index) {
        static const std::pair<const char *, int> lockedWhileBusy[] = {
            {"options", 15}, {"BrowseDL", 1378}, {"SetupComponents", 313}, {"MNUmultidisk_m", 26}};
        for (const auto &[item, itemIndex] : lockedWhileBusy) {
            if (index == itemIndex && name.compare(QLatin1String(item), Qt::CaseInsensitive) == 0) {
                return ControlsEnabled;
            }
        }
        return true;
    });
}

// ---- What's This mode ------------------------------------------------------------------------

bool Mainform::WhatsThisClicked(QWidget *control, int topic) {
    // Only the question-arrow pointer means What's This mode.
    if (MousePointer() != form_runtime::mouse::vbArrowQuestion) {
        return false;
    }
    // A topic of 0 means the control's own help id is used. If that is 0 too, no help is shown,
    // but the mode still ends and true still tells the caller to skip its normal action.
    if (topic == 0) {
        topic = form_runtime::helpContextID(control);
    }
    if (topic != 0) {
        guarded([&] { form_runtime::showHelpTopic(topic, form_runtime::besideControl(control)); });
    }
    setMousePointer(form_runtime::mouse::vbDefault);
    return true;
}

bool Mainform::toolButtonStarts(QWidget *button) {
    // Focus moves to Command1 before anything else, for both help clicks and ordinary clicks.
    Command1->setFocus();
    if (WhatsThisClicked(button)) {
        return false;
    }
    processPendingMessages();
    return true;
}

void Mainform::WhatsThis_Click() {
    Command1->setFocus();
    const bool inMode = MousePointer() == form_runtime::mouse::vbArrowQuestion;
    // Each click switches the mode on or off.
    setMousePointer(inMode ? form_runtime::mouse::vbDefault : form_runtime::mouse::vbArrowQuestion);
}

void Mainform::Form_Click() {
    if (MousePointer() == form_runtime::mouse::vbArrowQuestion) {
        setMousePointer(form_runtime::mouse::vbDefault);
    }
}

void Mainform::SSFrame1_Click() {
    // The frame around the list shows the list's help topic.
    WhatsThisClicked(SSFrame1, form_runtime::helpContextID(ListView1));
}

void Mainform::StatusPanel_Click() {
    WhatsThisClicked(StatusPanel);
}

void Mainform::Frame1_Click() {
    WhatsThisClicked(Frame1);
}

void Mainform::Encrypting_Click() {
    WhatsThisClicked(Encrypting);
}

void Mainform::Picture1_Click() {
    WhatsThisClicked(Picture1);
}

// ---- Pop-up menus -------------------------------------------------------------------------

bool Mainform::PopupMenu(QMenu *menu, const QPoint &globalPos) {
    // No pop-up opens while a command holds the window. exec() returns only when the menu closes.
    if (!ControlsEnabled) {
        return false;
    }
    menu->exec(globalPos);
    return true;
}

void Mainform::WhatsThisMouseUp(int button, int id, const QPoint &globalPos) {
    if (button != form_runtime::mousebutton::vbRightButton) {
        return;
    }
    // Stored before the pop-up opens, so Whatsthism_Click knows which control was clicked.
    WhatsThisTarget = id;
    PopupMenu(Whatthism, globalPos);
}

void Mainform::Multi_icon_MouseUp(int button, const QPoint &globalPos) {
    if (button != form_runtime::mousebutton::vbRightButton) {
        return;
    }
    // No click follows a right-button release here (nor the press that closes the pop-up), so
    // the flag only covers the time the pop-up is open.
    IgnoreNextMultiClick = true;
    // Only the right button gets here, so WhatsThisMouseUp always opens the pop-up.
    WhatsThisMouseUp(button, 14, globalPos);
    IgnoreNextMultiClick = false;
}

void Mainform::Picture1_MouseUp(int button, const QPoint &globalPos) {
    if (button != form_runtime::mousebutton::vbRightButton) {
        return;
    }
    // The File menu's What's This item and its separator are shown only in this pop-up, and hidden
    // again once exec() has returned.
    MNUfwhatsthis->setVisible(true);
    MNUfwhatsthisline->setVisible(true);
    PopupMenu(File, globalPos);
    MNUfwhatsthis->setVisible(false);
    MNUfwhatsthisline->setVisible(false);
}

void Mainform::Form_MouseDown(int button, const QPoint &globalPos) {
    if (button == form_runtime::mousebutton::vbRightButton) {
        PopupMenu(activities, globalPos);
    }
}

void Mainform::Whatsthism_Click() {
    // The control each id stands for, for the place of the pop-up; 11 (the list) and 0 offer
    // no "What's This ?".
    QWidget *const controls[15] = {
        nullptr,        Filename,    Size,           Packed,        Percent,
        Path,           Open_button, Extract_Button, NewZip_button, AddFile_button,
        Install_Button, nullptr,     StatusPanel,    Encrypting,    Multi_icon,
    };
    const int id = WhatsThisTarget;
    if (id < 1 || id > 14 || !controls[id]) {
        return;
    }
    // The id itself is the help topic number, unlike the other paths, which use the control's help
    // id.
    guarded([&] { form_runtime::showHelpTopic(id, form_runtime::besideControl(controls[id])); });
}

void Mainform::MNUwhatsthis_Click() {
    guarded([&] {
        form_runtime::showHelpTopic(form_runtime::helpContextID(ListView1),
                                    form_runtime::besideControl(ListView1));
    });
}

void Mainform::MNUfwhatsthis_Click() {
    guarded([&] {
        form_runtime::showHelpTopic(form_runtime::helpContextID(Picture1),
                                    form_runtime::besideControl(Picture1));
    });
}

// ---- Hover texts -------------------------------------------------------------------------

form_runtime::ThreeDButton *Mainform::toolButton(int code) const {
    switch (code) {
    case 1:
        return Open_button;
    case 2:
        return Extract_Button;
    case 3:
        return NewZip_button;
    case 4:
        return AddFile_button;
    case 5:
        return Install_Button;
    default:
        return nullptr;
    }
}

void Mainform::ToolButton_MouseMove(int code) {
    form_runtime::ThreeDButton *button = toolButton(code);
    // Only an enabled button with a flat bevel of 1 changes, so further moves over a raised button
    // do nothing.
    if (!button || !button->isEnabled() || button->BevelWidth() != 1) {
        return;
    }
    button->setBevelWidth(2);
    // Lowers every other raised button, so at most one stays raised.
    ResetBevels(code);
    StatusPanel->setText(QLatin1String(ToolButtonHoverText[code]));
}

void Mainform::ResetBevels(int code) {
    // A code outside 1 to 5 lowers all five.
    for (int other = 1; other <= 5; ++other) {
        form_runtime::ThreeDButton *button = toolButton(other);
        if (other != code && button->BevelWidth() == 2) {
            button->setBevelWidth(1);
        }
    }
}

// ---- The Help menu -----------------------------------------------------------------------

void Mainform::contents_Click() {
    const auto &zd = core::ZipDeclare;
    long result = 0;
    guarded([&] {
        // The result of opening the help file from the program's folder is passed on, together
        // with HelpFile, for reporting.
        result = core::ShellOpenFile(zd.ProgramOptions.PathOfProgram,
                                     QStringLiteral("brannoway.hlp"), this);
    });
    form_runtime::reportHelpShellResult(result, zd.HelpFile);
}

void Mainform::HelpSearch_Click() {
    // Opens the help file's partial-key search with an empty key.
    form_runtime::WinHelp(this, core::ZipDeclare.HelpFile, form_runtime::winhelp::HELP_PARTIALKEY,
                          QString());
}
