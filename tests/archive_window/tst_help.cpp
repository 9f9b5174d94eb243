// The main window's What's This help, hover texts, pop-up menus and Help menu, and the help file
// the program carries, checked against every topic the windows and dialogs use.
#include "CommandTestSupport.h"

#include "archive_window/VerticalGauge.h"
#include "dialogs/AddDirectory.h"
#include "dialogs/ExtractDialog.h"
#include "dialogs/File_password.h"
#include "dialogs/Filebox.h"
#include "dialogs/NewFolderDialog.h"
#include "dialogs/NewFolderDialog2.h"
#include "dialogs/NewZIP_Dialog.h"
#include "form_runtime/ControlEvents.h"
#include "form_runtime/DialogSupport.h"
#include "form_runtime/HelpService.h"
#include "form_runtime/HelpWindow.h"
#include "form_runtime/Runtime.h"

#include <QGroupBox>
#include <QHelpEngine>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeView>

using namespace window_test;
using form_runtime::HelpService;
using form_runtime::MsgBoxHook;

namespace {

// The pointer value Mainform uses for What's This mode: the tests read `MousePointer() ==
// WhatsThisPointer` as the mode being on and `0` as it being off.
constexpr int WhatsThisPointer = form_runtime::mouse::vbArrowQuestion;

// Records the topics the window asks the help system to show.
struct TopicRecorder {
    // The topics in the order they were asked for, duplicates kept, so asking twice for topic 5
    // gives {5, 5}.
    QList<int> topics;
    TopicRecorder() {
        // The viewer captures `this`, so the recorder must outlive every help request made while
        // it is installed.
        form_runtime::setHelpTopicViewer([this](int topic, const QPoint &) { topics << topic; });
    }
    // Puts back an empty viewer, so that no later request writes into a recorder that no longer
    // exists.
    ~TopicRecorder() { form_runtime::setHelpTopicViewer({}); }
};

// Maps a row's control name to the widget that really receives its mouse events; `findChild`
// returns null for an unknown name, which the callers check with QVERIFY.
QWidget *control(Mainform &w, const QString &name) {
    // "form" means the window's background, which is its central widget.
    if (name == QLatin1String("form")) {
        return w.centralWidget();
    }
    // A tree view delivers its mouse events to its viewport, not to the view itself.
    if (name == QLatin1String("ListView1")) {
        return w.ListView1->viewport();
    }
    return w.findChild<QWidget *>(name);
}

// A point of widget that none of its child controls covers (its middle when none does).
QPoint freePoint(const QWidget *widget) {
    // The middle is tried first because most controls have no children and so need no scan.
    const QPoint middle(widget->width() / 2, widget->height() / 2);
    if (!widget->childAt(middle)) {
        return middle;
    }
    // Scans odd coordinates two pixels apart, row by row: on a 10×6 widget with a covered middle
    // it tries (1,1), (3,1) … (9,1), then (1,3), and so on.
    for (int y = 1; y < widget->height(); y += 2) {
        for (int x = 1; x < widget->width(); x += 2) {
            if (!widget->childAt(x, y)) {
                return {x, y};
            }
        }
    }
    // Every sampled point is covered, so it falls back to the middle; the event still goes to
    // `widget` itself, and only code that asks `childAt` would see the child.
    return middle;
}

// Builds a synthetic mouse event at a point no child control covers, so the widget handles it as
// its own and not as a child's.
void sendMouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button) {
    const QPoint at = freePoint(widget);
    // Only a press reports the button as held; a release or a move carries no buttons, as after a
    // real release.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
    // The global position is mapped from the same local point, so code that reads either
    // coordinate sees the same spot.
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Press and release are sent synchronously. If a handler opens a menu modally, `sendEvent` does
// not return until that menu closes, which is why PopupWatcher acts from a timer.
void click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(widget, QEvent::MouseButtonPress, button);
    sendMouse(widget, QEvent::MouseButtonRelease, button);
}

// A button-less move at a free point, so it counts as hovering the widget itself.
void moveOver(QWidget *widget) {
    sendMouse(widget, QEvent::MouseMove, Qt::NoButton);
}

// Looks at the next pop-up menu from inside its own event loop (its visible items), chooses an
// item when asked, and closes it.
class PopupWatcher {
public:
    // The timer starts at once, so a watcher must be built before the click that opens the menu.
    // `choose` is not owned and may be null, in which case no item is chosen.
    explicit PopupWatcher(QAction *choose = nullptr, std::function<void()> whileOpen = {})
        : m_choose(choose), m_whileOpen(std::move(whileOpen)) {
        // A 5 ms poll; each tick only asks for the active pop-up widget.
        m_timer.setInterval(5);
        // The connection has no context object, but the timer is a member, so the connection ends
        // when the watcher is destroyed.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    // Guarded: it turns null if the menu is deleted after it closes.
    QPointer<QMenu> popup;
    QStringList items; // the visible items' texts, separators as "-"

private:
    // Runs on each tick until the first pop-up menu appears, then handles that one menu only.
    void poll() {
        // Any other active pop-up, or none at all, is ignored and the next tick tries again.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        // Stopping first means a menu opened later by the chosen action is not handled by this
        // watcher.
        m_timer.stop();
        popup = menu;
        // Only visible actions count, because items hidden from this pop-up are still present in
        // `actions()`.
        for (QAction *action : menu->actions()) {
            if (action->isVisible()) {
                items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            }
        }
        // Runs before the choice and the close, so the callback sees the window's state while the
        // menu is still open.
        if (m_whileOpen) {
            m_whileOpen();
        }
        // Triggering the action runs its handler directly, just as choosing it in the menu would.
        if (m_choose) {
            m_choose->trigger();
        }
        // Closing ends the menu's event loop, so the click that opened it returns.
        menu->close();
    }
    QTimer m_timer;
    // The action to trigger; it is not owned, and null means close without choosing.
    QAction *m_choose;
    std::function<void()> m_whileOpen;
};

// A window on the screen, idle, its folders in a temporary tree: the controls' mouse events
// are told from their children's only where those children are shown.
struct ShownWindow : CommandFixture {
    // Each test builds its own fixture, so the window's state never carries over from one test
    // slot to the next.
    ShownWindow() {
        w().show();
        // `childAt` hit-testing in `freePoint` relies on laid-out, visible children, so the window
        // must be exposed before any event is sent.
        if (!QTest::qWaitForWindowExposed(&w())) {
            QTest::qFail("the window was not shown", __FILE__, __LINE__);
        }
        // Starts idle: the What's This button is enabled and the pointer is reset to 0.
        w().EnableControls(true);
    }
};

} // namespace

// Each slot makes its own window; the help viewer and message-box hooks are global, so they are
// set through RAII helpers that undo themselves.
class TestWindowHelp : public QObject {
    Q_OBJECT

private slots:
    void whatsThisButtonTogglesTheMode();
    void clickInTheModeShowsTheTopic_data();
    void clickInTheModeShowsTheTopic();
    void backgroundClickEndsTheModeWithoutHelp();
    void disabledToolButtonKeepsTheMode();
    void busyOrIdleEndsTheMode();

    void rightReleaseOffersWhatsThis_data();
    void rightReleaseOffersWhatsThis();
    void rightReleaseOnMultiIconNeverToggles();
    void popUpMenus_data();
    void popUpMenus();

    void hoverTexts_data();
    void hoverTexts();
    void hoverStaysOverTheColumnButtons();
    void hoverOverADisabledButtonLeavesTheStatusLine();

    void busyWindowOpensNoPopupAndIgnoresUnlockedItems();

    void contentsAndSearchOpenTheHelpFile();
    void missingHelpFileIsNamed();
    void everyTopicOfTheProgramIsInTheHelpFile();
};

// The What's This button switches the mode on and off, and sets the WhatsThis cursor shape along
// with the pointer value.
void TestWindowHelp::whatsThisButtonTogglesTheMode() {
    ShownWindow f;
    QCOMPARE(f.w().MousePointer(), 0);
    f.w().WhatsThis->click();
    QCOMPARE(f.w().MousePointer(), WhatsThisPointer);
    QCOMPARE(f.w().cursor().shape(), Qt::WhatsThisCursor);
    f.w().WhatsThis->click();
    QCOMPARE(f.w().MousePointer(), 0);
}

// Rows are a control name and the topic it shows. SSFrame1 shares the list's topic 11, and
// StatusPanel and Frame1 share topic 12.
void TestWindowHelp::clickInTheModeShowsTheTopic_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("topic");
    QTest::newRow("Filename") << "Filename" << 1;
    QTest::newRow("Size") << "Size" << 2;
    QTest::newRow("Packed") << "Packed" << 3;
    QTest::newRow("Percent") << "Percent" << 4;
    QTest::newRow("Path") << "Path" << 5;
    QTest::newRow("Open_button") << "Open_button" << 6;
    QTest::newRow("NewZip_button") << "NewZip_button" << 8;
    QTest::newRow("ListView1") << "ListView1" << 11;
    QTest::newRow("SSFrame1: the list's topic") << "SSFrame1" << 11;
    QTest::newRow("StatusPanel") << "StatusPanel" << 12;
    QTest::newRow("Frame1") << "Frame1" << 12;
    QTest::newRow("Encrypting") << "Encrypting" << 13;
    QTest::newRow("Multi_icon") << "Multi_icon" << 14;
    QTest::newRow("Picture1") << "Picture1" << 89;
    QTest::newRow("Cancel") << "Cancel" << 999;
}

// The mode is set directly instead of with the button, so the only click under test is the one on
// the control.
void TestWindowHelp::clickInTheModeShowsTheTopic() {
    QFETCH(QString, name);
    QFETCH(int, topic);
    ShownWindow f;
    TopicRecorder shown;
    f.w().setMousePointer(WhatsThisPointer);
    QWidget *target = control(f.w(), name);
    QVERIFY(target);
    // Buttons go through `click()` so that their clicked path runs; other controls get a
    // synthesized press and release.
    if (auto *button = qobject_cast<QAbstractButton *>(target)) {
        button->setVisible(true); // Cancel shows only while an operation runs
        button->click();
    } else {
        click(target);
    }
    // Exactly one topic: the click shows help once and then leaves the mode, which `MousePointer()
    // == 0` confirms.
    QCOMPARE(shown.topics, QList<int>{topic});
    QCOMPARE(f.w().MousePointer(), 0);
    // The control's own work did not run: no sort, no dialog.
    QCOMPARE(f.w().ListSorted, false);
}

void TestWindowHelp::backgroundClickEndsTheModeWithoutHelp() {
    ShownWindow f;
    TopicRecorder shown;
    f.w().setMousePointer(WhatsThisPointer);
    // The gauges have no What's This branch: the mode stays.
    f.w().ProgBar->show();
    // Clicking the shown gauge neither shows help nor ends the mode; the later background click
    // ends it with no topic at all.
    click(f.w().ProgBar);
    QCOMPARE(f.w().MousePointer(), WhatsThisPointer);
    click(f.w().centralWidget());
    QCOMPARE(f.w().MousePointer(), 0);
    QVERIFY(shown.topics.isEmpty());
}

// A disabled tool button gets no mouse events from Qt, so the mode stays on and no help is shown.
void TestWindowHelp::disabledToolButtonKeepsTheMode() {
    ShownWindow f;
    QVERIFY(!f.w().Extract_Button->isEnabled()); // no archive open
    TopicRecorder shown;
    f.w().setMousePointer(WhatsThisPointer);
    QTest::mouseClick(f.w().Extract_Button, Qt::LeftButton);
    QVERIFY(shown.topics.isEmpty());
    QCOMPARE(f.w().MousePointer(), WhatsThisPointer);
}

void TestWindowHelp::busyOrIdleEndsTheMode() {
    ShownWindow f;
    f.w().setMousePointer(WhatsThisPointer);
    // Going busy replaces the What's This pointer with the hourglass and disables the button that
    // would turn the mode back on.
    f.w().EnableControls(false);
    QCOMPARE(f.w().MousePointer(), form_runtime::mouse::vbHourglass);
    QVERIFY(!f.w().WhatsThis->isEnabled());
    // The mode is set again while busy, to check that returning to idle clears it as well, back to
    // 0.
    f.w().setMousePointer(WhatsThisPointer);
    f.w().EnableControls(true);
    QCOMPARE(f.w().MousePointer(), 0);
}

// Rows are a control and the id a right-release stores. ListView1 and Picture1 are absent because
// they open their own menus (see popUpMenus).
void TestWindowHelp::rightReleaseOffersWhatsThis_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");
    QTest::newRow("Filename") << "Filename" << 1;
    QTest::newRow("Size") << "Size" << 2;
    QTest::newRow("Packed") << "Packed" << 3;
    QTest::newRow("Percent") << "Percent" << 4;
    QTest::newRow("Path") << "Path" << 5;
    QTest::newRow("Open_button") << "Open_button" << 6;
    QTest::newRow("Extract_Button") << "Extract_Button" << 7;
    QTest::newRow("NewZip_button") << "NewZip_button" << 8;
    QTest::newRow("AddFile_button") << "AddFile_button" << 9;
    QTest::newRow("Install_Button") << "Install_Button" << 10;
    QTest::newRow("StatusPanel") << "StatusPanel" << 12;
    QTest::newRow("Frame1") << "Frame1" << 12;
    QTest::newRow("Encrypting") << "Encrypting" << 13;
    QTest::newRow("Multi_icon") << "Multi_icon" << 14;
}

// A right-release opens the one-item Whatthism menu, stores the control's id and, with Whatsthism
// chosen, shows that topic.
void TestWindowHelp::rightReleaseOffersWhatsThis() {
    QFETCH(QString, name);
    QFETCH(int, id);
    ShownWindow f;
    TopicRecorder shown;
    // Chooses Whatsthism as soon as the menu opens, so the topic comes from the menu's own choice.
    PopupWatcher watcher(f.w().Whatsthism);
    click(control(f.w(), name), Qt::RightButton);
    QCOMPARE(watcher.popup.data(), f.w().Whatthism);
    QCOMPARE(watcher.items, QStringList{QStringLiteral("What's This ?")});
    // The stored target outlives the menu, so calling `Whatsthism_Click` again shows the same
    // topic a second time: {id, id}.
    QCOMPARE(f.w().WhatsThisTarget, id);
    QCOMPARE(shown.topics, QList<int>{id});
    // The mode is not touched; the id stays for a later choice.
    QCOMPARE(f.w().MousePointer(), 0);
    f.w().Whatsthism_Click();
    QCOMPARE(shown.topics, (QList<int>{id, id}));

    // Any other button does nothing.
    click(control(f.w(), name), Qt::MiddleButton);
    // The middle-button click before this check must have opened no pop-up.
    QVERIFY(!QApplication::activePopupWidget());
}

// A right-release on Multi_icon opens the menu without switching the multi-volume mode, even
// though Multi_icon also reacts to clicks.
void TestWindowHelp::rightReleaseOnMultiIconNeverToggles() {
    ShownWindow f;
    const bool multi = f.w().MainXz->MultiVolumeMode();
    bool flagWhileOpen = false;
    // Reads the suppression flag while the menu is still open; the watcher chooses nothing and
    // only closes the menu.
    PopupWatcher watcher(nullptr, [&] { flagWhileOpen = f.w().IgnoreNextMultiClick; });
    click(f.w().Multi_icon, Qt::RightButton);
    QVERIFY(watcher.popup);
    QVERIFY(flagWhileOpen);
    QCOMPARE(f.w().MainXz->MultiVolumeMode(), multi);
    // The flag does not swallow the next real click.
    QVERIFY(!f.w().IgnoreNextMultiClick);
    // Id 0 and 11 offer nothing.
    TopicRecorder shown;
    // Targets 0 and 11 make `Whatsthism_Click` show nothing.
    for (int id : {0, 11}) {
        f.w().WhatsThisTarget = id;
        f.w().Whatsthism_Click();
    }
    QVERIFY(shown.topics.isEmpty());
}

// Rows are a control, the menu object it pops up, that menu's first visible item and the topic its
// What's This item shows; topic 0 means no help is expected.
void TestWindowHelp::popUpMenus_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("topic");
    QTest::newRow("ListView1: Operations with What's This?") << "ListView1"
                                                             << "edit"
                                                             << "What's This?" << 11;
    QTest::newRow("Picture1: File with What's This?") << "Picture1"
                                                      << "File"
                                                      << "What's This?" << 89;
    QTest::newRow("background: Options") << "form"
                                         << "activities"
                                         << "Set Options..." << 0;
}

// The What's This action to choose is picked by menu name. The background gets none, so its
// Options menu is only opened and closed.
void TestWindowHelp::popUpMenus() {
    QFETCH(QString, name);
    QFETCH(QString, menu);
    QFETCH(QString, first);
    QFETCH(int, topic);
    ShownWindow f;
    TopicRecorder shown;
    QAction *whatsThis = menu == QLatin1String("edit")   ? f.w().MNUwhatsthis
                         : menu == QLatin1String("File") ? f.w().MNUfwhatsthis
                                                         : nullptr;
    {
        // Scoped so the watcher and its timer are gone before the checks below, and cannot catch
        // another pop-up.
        PopupWatcher watcher(whatsThis);
        QWidget *target = control(f.w(), name);
        // The background opens its menu on a press alone, so a full click would also send a
        // release.
        if (name == QLatin1String("form")) {
            // The background opens its pop-up on the press.
            sendMouse(target, QEvent::MouseButtonPress, Qt::RightButton);
        } else {
            click(target, Qt::RightButton);
        }
        QVERIFY(watcher.popup);
        QCOMPARE(watcher.popup->objectName(), menu);
        QCOMPARE(watcher.items.value(0), first);
        // When What's This leads the menu, a separator follows it at index 1.
        if (whatsThis) {
            QCOMPARE(watcher.items.value(1), QStringLiteral("-"));
        }
    }
    // A topic of 0 expects an empty list, since choosing nothing shows nothing.
    QCOMPARE(shown.topics, topic ? QList<int>{topic} : QList<int>{});
    // From the menu bar the "What's This?" items are never seen.
    for (QAction *item : {f.w().MNUwhatsthis, f.w().MNUwhatsthisline, f.w().MNUfwhatsthis,
                          f.w().MNUfwhatsthisline}) {
        // These actions are visible only inside the pop-up; once it closes they are hidden again,
        // so the menu bar never shows them.
        QVERIFY(!item->isVisible());
    }
}

// Rows are a tool button code, 1 to 5, and the status line text shown while the mouse is over it.
void TestWindowHelp::hoverTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("Open") << 1 << "Open an existing ZIP file";
    QTest::newRow("Extract") << 2 << "Extract files from ZIP file";
    QTest::newRow("New") << 3 << "Create a new ZIP file";
    QTest::newRow("Add") << 4 << "Add files to the current ZIP file";
    QTest::newRow("Install") << 5 << "Install this Application";
}

// All five buttons are enabled, because a disabled one changes nothing on hover (see the next test
// but one).
void TestWindowHelp::hoverTexts() {
    QFETCH(int, code);
    QFETCH(QString, text);
    ShownWindow f;
    for (int c = 1; c <= 5; ++c) {
        f.w().toolButton(c)->setEnabled(true);
    }
    f.w().StatusText = QStringLiteral("Ready");
    f.w().StatusPanel->setText(f.w().StatusText);
    // Coming from another tool button: only one is highlighted.
    const int before = code == 1 ? 2 : 1;
    // For code 1 the mouse comes from button 2, and otherwise from button 1, so the earlier
    // highlight must be cleared.
    moveOver(f.w().toolButton(before));
    moveOver(f.w().toolButton(code));
    for (int c = 1; c <= 5; ++c) {
        // A bevel of 2 marks the hovered button and 1 a plain one, so exactly one button reads 2.
        QCOMPARE(f.w().toolButton(c)->BevelWidth(), c == code ? 2 : 1);
    }
    // The hover text goes only to the panel; `StatusText` keeps "Ready" so it can be restored
    // later.
    QCOMPARE(f.w().StatusPanel->text(), text);
    QCOMPARE(f.w().StatusText, QStringLiteral("Ready")); // the status text itself stays
    // Index 0 of the tooltip list is empty, so `value(code)` lines up with codes 1 to 5.
    QCOMPARE(f.w().toolButton(code)->toolTip(),
             QStringList({"", "Open a ZIP File", "Extract Selection/All Files",
                          "Create a New ZIP File", "Add Files to this ZIP File",
                          "Install the Application contained in this ZIP File"})
                 .value(code));

    // Each restoring control ends the hover look and shows the status text again.
    for (const char *name : {"ListView1", "SSFrame1", "StatusPanel", "Frame1", "Encrypting",
                             "Picture1", "Cancel", "ProgBar", "form"}) {
        // The button is hovered again each round, because the previous control has just cleared
        // the highlight.
        moveOver(f.w().toolButton(code));
        QCOMPARE(f.w().toolButton(code)->BevelWidth(), 2);
        moveOver(control(f.w(), QLatin1String(name)));
        // The failure message names the control that left the bevel in place.
        QVERIFY2(f.w().toolButton(code)->BevelWidth() == 1, name);
        QCOMPARE(f.w().StatusPanel->text(), QStringLiteral("Ready"));
    }
}

// The column buttons, Multi_icon, TotalProgBar, Indent and WhatsThis do not end the hover: the
// Open button keeps bevel 2 and its status text.
void TestWindowHelp::hoverStaysOverTheColumnButtons() {
    ShownWindow f;
    moveOver(f.w().Open_button);
    for (QWidget *other :
         {static_cast<QWidget *>(f.w().Filename), static_cast<QWidget *>(f.w().Multi_icon),
          static_cast<QWidget *>(f.w().TotalProgBar), static_cast<QWidget *>(f.w().Indent),
          static_cast<QWidget *>(f.w().WhatsThis)}) {
        moveOver(other);
        QCOMPARE(f.w().Open_button->BevelWidth(), 2);
    }
    QCOMPARE(f.w().StatusPanel->text(), QStringLiteral("Open an existing ZIP file"));
    // The list's own look changes end it (Reset_Focus from the summary, the gauge, a sort).
    f.w().Reset_Focus();
    // `Reset_Focus` ends the hover look even though no mouse move happened.
    QCOMPARE(f.w().Open_button->BevelWidth(), 1);
}

// Moving onto a disabled button highlights nothing and leaves both the previous highlight and its
// status text as they were.
void TestWindowHelp::hoverOverADisabledButtonLeavesTheStatusLine() {
    ShownWindow f;
    QVERIFY(!f.w().Install_Button->isEnabled());
    f.w().StatusPanel->setText(QStringLiteral("Ready"));
    moveOver(f.w().Open_button);
    moveOver(f.w().Install_Button);
    QCOMPARE(f.w().Install_Button->BevelWidth(), 1);
    QCOMPARE(f.w().Open_button->BevelWidth(), 2);
    QCOMPARE(f.w().StatusPanel->text(), QStringLiteral("Open an existing ZIP file"));
}

// While an archive is being listed the window is busy: right-clicks open no pop-up, and the menu
// items that stay enabled run no handler.
void TestWindowHelp::busyWindowOpensNoPopupAndIgnoresUnlockedItems() {
    ShownWindow f;
    // Three entries, so the final row count shows that the listing finished despite the clicks
    // made during it.
    QVERIFY(makeZip(f.host("work/a.zip"), {"one.txt", "two.txt", "three.txt"}));

    // The items EnableControls never disables, with handlers that record their runs.
    QStringList ran;
    // Pairs of a menu item's name and index; each handler appends the item's name to `ran`.
    for (auto [name, index] : {std::pair{"options", 15},
                               {"BrowseDL", 1378},
                               {"SetupComponents", 313},
                               {"MNUmultidisk_m", 26}}) {
        f.w().Menus->onClick(QLatin1String(name), index,
                             [&ran, name = QLatin1String(name)](int) { ran << name; });
    }
    // Guarded pointers, because the closer closes each pop-up and the widget may then be deleted.
    QList<QPointer<QWidget>> popups;
    bool tried = false;
    // Listing is emitted while `open` is running, so the lambda acts while the controls are
    // disabled.
    const auto c = connect(f.w().MainXz, &ZipEngine::Listing, &f.w(), [&] {
        // Only the first emission acts; later ones would repeat the clicks and triggers.
        if (tried) {
            return;
        }
        tried = true;
        QVERIFY(!f.w().ControlsEnabled);
        // Any pop-up that opened is recorded and closed.
        QTimer closer;
        // A 5 ms poll that records and closes any pop-up, so a modal menu cannot block the
        // synchronous clicks below.
        closer.setInterval(5);
        connect(&closer, &QTimer::timeout, [&] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                popups << popup;
                popup->close();
            }
        });
        // The timer is local to the lambda, which lasts through all the clicks because each of
        // them returns before the next is sent.
        closer.start();
        click(f.w().ListView1->viewport(), Qt::RightButton);
        click(f.w().Picture1, Qt::RightButton);
        click(f.w().StatusPanel, Qt::RightButton);
        click(f.w().Multi_icon, Qt::RightButton);
        // The background opens its menu on a press alone, as in popUpMenus.
        sendMouse(f.w().centralWidget(), QEvent::MouseButtonPress, Qt::RightButton);
        // Triggers the same four items while busy; their handlers must not run.
        for (auto [name, index] : {std::pair{"options", 15},
                                   {"BrowseDL", 1378},
                                   {"SetupComponents", 313},
                                   {"MNUmultidisk_m", 26}}) {
            f.w().Menu(QLatin1String(name), index)->trigger();
        }
    });
    // The lambda runs inside this call.
    f.open("work/a.zip");
    // Disconnected so that a later Listing cannot call a lambda whose captured locals are gone.
    disconnect(c);
    QVERIFY(tried);
    QVERIFY(popups.isEmpty());
    // On failure the message lists the handlers that ran while busy, joined by commas.
    QVERIFY2(ran.isEmpty(), qPrintable(ran.join(u',')));
    QCOMPARE(f.w().ListView1Items->rowCount(), 3);

    // Idle again, the same items work.
    QVERIFY(f.w().ControlsEnabled);
    // Once idle the item runs its handler exactly once, so `ran` holds only its name.
    f.w().MNUmultidisk_m->trigger();
    QCOMPARE(ran, QStringList{QStringLiteral("MNUmultidisk_m")});
}

// Installs the help file into the program folder, points the program at it, and checks that
// Contents and Search open the help window.
void TestWindowHelp::contentsAndSearchOpenTheHelpFile() {
    CommandFixture f;
    auto &zd = core::ZipDeclare;
    // The Windows path is turned into its host location and the folder is created before the help
    // file is installed into it.
    QVERIFY(QDir().mkpath(platform::toHostPath(QStringLiteral("C:\\BRANWY\\"))));
    core::InstallHelpFile(QStringLiteral("C:\\BRANWY\\"));
    zd.ProgramOptions.PathOfProgram = QStringLiteral("C:\\BRANWY\\");
    zd.HelpFile = QStringLiteral("C:\\BRANWY\\BRANNOWAY.HLP");
    // Runs after PathOfProgram and HelpFile are set, because it reads the paths they hold.
    core::InstallHelpSystem();
    HelpService &help = HelpService::instance();
    // Any message box is taken by the hook instead of blocking the test.
    MsgBoxHook noBoxes;

    f.w().contents->trigger();
    QVERIFY(help.window() && help.window()->isVisible());
    // Polls until the page has loaded, because the help window loads its source asynchronously.
    QTRY_COMPARE(help.window()->Page->source(), help.window()->homePage());

    // Search switches to the keyword tab, whose line edit starts empty.
    f.w().HelpSearch->trigger();
    QCOMPARE(help.window()->Tabs->currentWidget(), help.window()->Keyword->parentWidget());
    QCOMPARE(help.window()->Keyword->text(), QString());
    // Focus is only reported inside an active window, so an inactive help window is accepted as
    // well.
    QVERIFY(help.window()->Keyword->hasFocus() || !help.window()->isActiveWindow());
    // Unloads the service's help so later tests do not start with this window and file.
    help.unload();
}

// Without a help file, both Contents and Search show a message that names the full path of the
// missing file.
void TestWindowHelp::missingHelpFileIsNamed() {
    CommandFixture f;
    auto &zd = core::ZipDeclare;
    // Removed and made again, so the folder exists but holds no help file.
    QDir(platform::toHostPath(QStringLiteral("C:\\BRANWY\\"))).removeRecursively();
    QVERIFY(QDir().mkpath(platform::toHostPath(QStringLiteral("C:\\BRANWY\\"))));
    zd.ProgramOptions.PathOfProgram = QStringLiteral("C:\\BRANWY\\");
    zd.HelpFile = QStringLiteral("C:\\BRANWY\\BRANNOWAY.HLP");
    core::InstallHelpSystem();
    MsgBoxHook hook;
    // One OK answer for each of the two messages.
    hook.answer(vb::vbOK);
    hook.answer(vb::vbOK);
    f.w().contents_Click();
    f.w().HelpSearch_Click();
    QCOMPARE(hook.boxes().size(), 2);
    for (const auto &box : hook.boxes()) {
        QCOMPARE(box.text,
                 QStringLiteral("The help file C:\\BRANWY\\BRANNOWAY.HLP cannot be found."));
    }
}

// Collects every help topic of the main window, the Filebox modes and the other dialogs, and
// checks that each topic has a real page in the help file.
void TestWindowHelp::everyTopicOfTheProgramIsInTheHelpFile() {
    CommandFixture f;
    QVERIFY(QDir().mkpath(platform::toHostPath(QStringLiteral("C:\\BRANWY\\"))));
    core::InstallHelpFile(QStringLiteral("C:\\BRANWY\\"));
    const QString helpFile = QStringLiteral("C:\\BRANWY\\BRANNOWAY.HLP");
    HelpService &help = HelpService::instance();
    // On failure the message is the service's own error text.
    QVERIFY2(help.load(helpFile), qPrintable(help.errorText()));

    // Every topic a control of the main window or of a dialog carries.
    QMap<int, QString> used;
    // Keyed by topic, so a topic shared by several widgets is checked once, under the last
    // widget's name.
    auto collect = [&](QWidget *form) {
        for (QWidget *widget : form->findChildren<QWidget *>()) {
            // A topic of 0 means the widget has no help and is skipped.
            if (const int topic = form_runtime::helpContextID(widget)) {
                used.insert(topic, form->objectName() + u'.' + widget->objectName());
            }
        }
    };
    collect(&f.w());
    auto &zd = core::ZipDeclare;
    // Mode 0 is a plain Filebox, 1 the delete mode and 2 the update mode; a Filebox is built in
    // each mode and its topics collected.
    for (int mode = 0; mode < 3; ++mode) {
        zd.FileboxDeleteMode = mode == 1;
        zd.FileboxUpdateMode = mode == 2;
        Filebox picker(&f.w());
        collect(&picker);
    }
    // Resets both flags so that later code sees the plain mode.
    zd.FileboxDeleteMode = zd.FileboxUpdateMode = false;
    {
        // These dialogs are scoped so they are destroyed before the checks.
        NewZIP_Dialog newZip(&f.w());
        collect(&newZip);
        // NewFolderDialog2 is made as a child of the new-ZIP dialog, and NewFolderDialog as a
        // child of the extract dialog.
        NewFolderDialog2 newFolder2(&newZip);
        collect(&newFolder2);
        AddDirectory addFolder(&f.w());
        collect(&addFolder);
        ExtractDialog extract(&f.w());
        collect(&extract);
        NewFolderDialog newFolder(&extract);
        collect(&newFolder);
        File_password password(&f.w());
        collect(&password);
    }
    // The topics only the pop-up menus show.
    used.insert(89, QStringLiteral("File menu pop-up"));
    // Topics 89 and 11 belong to no widget; only the pop-up menus' What's This items show them.
    used.insert(11, QStringLiteral("Operations menu pop-up"));
    // Guards against collecting too little: with fewer than 40 topics the walk is assumed to have
    // found too few widgets.
    QVERIFY(used.size() >= 40);

    QStringList missing;
    for (auto it = used.cbegin(); it != used.cend(); ++it) {
        // An empty URL means the file has no page for this topic.
        const QUrl page = help.topicUrl(it.key());
        QTextDocument text;
        // The first block of the rendered pop-up text is taken as the heading; the plain text
        // includes that heading.
        text.setHtml(help.popupText(page));
        const QString plain = text.toPlainText().simplified();
        const QString heading = text.begin().text().simplified();
        // A heading and a body of some sentences.
        if (page.isEmpty() || heading.isEmpty() || plain.size() < heading.size() + 40) {
            // A topic fails when it has no page, no heading, or fewer than 40 more characters than
            // the heading: a 4-character heading "Size" needs a plain text of at least 44.
            missing << QStringLiteral("%1 (%2)").arg(it.key()).arg(it.value());
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

QTEST_MAIN(TestWindowHelp)
#include "tst_help.moc"
