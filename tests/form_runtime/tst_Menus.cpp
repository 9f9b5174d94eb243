/*
 * Tests the menu array that builds a window's menu bar from named, indexed elements. Window sets
 * up a fixed bar of top-level menus, items, separators and a sub-menu. Each test then looks
 * elements up by name and index, triggers them, or grabs their pixels. Every test builds its own
 * Window, so no test shares state with another. Handlers are attached with onClick after the
 * elements exist, and the array's clicked signal reports each click by name and index.
 */
#include "form_runtime/Menus.h"

#include "platform/Guard.h"
#include "platform/RuntimeError.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

using form_runtime::MenuArray;

namespace {

// Owns the main window and the menu array together. The QMenu pointers are kept so tests can
// compare lookups with them and drive menus directly.
struct Window {
    QMainWindow window;
    MenuArray menus;
    QMenu *file = nullptr;
    QMenu *options = nullptr;
    QMenu *fix = nullptr;
    QMenu *what = nullptr;

    Window() {
        QMenuBar *bar = window.menuBar();
        file = menus.addMenu(bar, {"File", 0, "&File"});
        menus.addItem(file, {"Newfilee", 1, "&New ZIP...", QKeySequence("Ctrl+N")});
        // A caption of "-" makes a separator. With the trailing flags given here, this separator
        // and the history item below it start hidden, as itemsByNameAndIndex expects.
        menus.addItem(file, {"HistoryLine", 100, "-", {}, false, true, false});
        menus.addItem(file, {"History1", 101, "1", QKeySequence("F5"), false, true, false});
        // NoIndex marks an element outside any index array; the data rows look it up with index
        // -1.
        menus.addItem(file, {"line2", MenuArray::NoIndex, "-"});
        menus.addItem(file, {"exit", 4, "E&xit"});
        options = menus.addMenu(bar, {"activities", 14, "Options"});
        menus.addItem(options, {"MNUmultidisk_m", 26, "Multidisk Mode", QKeySequence("Ctrl+M")});
        menus.addItem(options, {"AlwaysOnTop", 45, "Always on top", QKeySequence("Ctrl+T")});
        QMenu *util = menus.addMenu(bar, {"util", 17, "Utilities"});
        fix = menus.addSubMenu(util, {"MNUFix", 19, "Fix a ZIP File..."});
        menus.addItem(fix, {"FixNorm", 20, "Normal"});
        menus.addItem(fix, {"fixagg", 21, "Agressive"});
        // This top-level menu starts hidden, yet hiddenMenuServesAsPopup still opens its QMenu as
        // a popup.
        what = menus.addMenu(bar, {"Whatthism", 1398, "What", {}, false, true, false});
        menus.addItem(what, {"Whatsthism", 6545, "What's This ?"});
    }
};

} // namespace

class TestMenus : public QObject {
    Q_OBJECT

private slots:
    void itemsByNameAndIndex_data();
    void itemsByNameAndIndex();
    void missingElementRaises340();
    void duplicateElementRaises360();
    void clickLeavesTheCheckMarkToTheProgram();
    void shortcutClicksTheItem();
    void menuOpeningIsItsClick();
    void hiddenMenuServesAsPopup();
    void onlyACheckedItemShowsAMark();
};

void TestMenus::itemsByNameAndIndex_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("separator");
    QTest::addColumn<bool>("visible");

    QTest::newRow("item with accelerator") << "Newfilee" << 1 << "&New ZIP..."
                                           << "Ctrl+N" << false << true;
    QTest::newRow("name in another case") << "alwaysontop" << 45 << "Always on top"
                                          << "Ctrl+T" << false << true;
    // For a separator the text is never compared, only isSeparator, shortcut and visibility, so
    // the empty text here is not checked.
    QTest::newRow("hidden separator") << "HistoryLine" << 100 << ""
                                      << "" << true << false;
    QTest::newRow("hidden history item") << "History1" << 101 << "1"
                                         << "F5" << false << false;
    QTest::newRow("separator without index") << "line2" << -1 << ""
                                             << "" << true << true;
    QTest::newRow("top-level menu") << "File" << 0 << "&File"
                                    << "" << false << true;
    QTest::newRow("sub-menu") << "MNUFix" << 19 << "Fix a ZIP File..."
                              << "" << false << true;
    QTest::newRow("item in sub-menu") << "fixagg" << 21 << "Agressive"
                                      << "" << false << true;
}

void TestMenus::itemsByNameAndIndex() {
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(bool, separator);
    QFETCH(bool, visible);

    Window w;
    QAction *action = w.menus.item(name, index);
    QVERIFY(action);
    QVERIFY(w.menus.contains(name, index));
    QCOMPARE(action->isSeparator(), separator);
    if (!separator) {
        QCOMPARE(action->text(), text);
    }
    // An empty shortcut string builds an empty QKeySequence, so rows without a shortcut expect
    // none.
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->isVisible(), visible);
    // Upper-casing the name must reach the very same QAction, because names match without regard
    // to case.
    QCOMPARE(w.menus.item(name.toUpper(), index), action);
}

void TestMenus::missingElementRaises340() {
    Window w;
    // Error 340 covers four cases: a known name with the wrong index, an unknown name, an element
    // without an index asked for with 0, and an item asked for as a menu.
    QCOMPARE(platform::errorNumberOf([&] { w.menus.item("AlwaysOnTop", 44); }), 340);
    QCOMPARE(platform::errorNumberOf([&] { w.menus.item("NoSuchItem", 1); }), 340);
    QCOMPARE(platform::errorNumberOf([&] { w.menus.item("line2", 0); }), 340);
    QCOMPARE(platform::errorNumberOf([&] { w.menus.menu("AlwaysOnTop", 45); }), 340);
    QVERIFY(!w.menus.contains("AlwaysOnTop", 44));
    // menu() finds sub-menus as well as top-level menus, and it also ignores case ("file").
    QCOMPARE(w.menus.menu("MNUFix", 19), w.fix);
    QCOMPARE(w.menus.menu("file", 0), w.file);
}

void TestMenus::duplicateElementRaises360() {
    Window w;
    QCOMPARE(platform::errorNumberOf([&] {
                 // A name that differs from an existing one only in case, with the same index, is
                 // a duplicate and raises 360.
                 w.menus.addItem(w.options, {"alwaysOnTop", 45, "again"});
             }),
             360);
    // The same name with another index is another element of the array.
    QAction *other = w.menus.addItem(w.options, {"AlwaysOnTop", 46, "other"});
    QVERIFY(other != w.menus.item("AlwaysOnTop", 45));
}

void TestMenus::clickLeavesTheCheckMarkToTheProgram() {
    Window w;
    QAction *top = w.menus.item("AlwaysOnTop", 45);
    QList<bool> seen;
    int seenIndex = -2;
    // The handler of a VB check item: reads the state before the click and flips it.
    w.menus.onClick("AlwaysOnTop", 45, [&](int index) {
        seenIndex = index;
        seen.append(top->isChecked());
        top->setChecked(!top->isChecked());
    });
    QSignalSpy clicks(&w.menus, &MenuArray::clicked);
    QVERIFY(!top->isChecked());
    top->trigger();
    QCOMPARE(seenIndex, 45);
    QCOMPARE(top->isChecked(), true);
    top->trigger();
    QCOMPARE(top->isChecked(), false);
    // Entry states of false then true show that each flip came from the handler alone, not from
    // the action toggling itself.
    QCOMPARE(seen, (QList<bool>{false, true}));
    QCOMPARE(clicks.size(), 2);
    // clicked carries the name as its first argument and the index as its second.
    QCOMPARE(clicks.at(0).at(0).toString(), QStringLiteral("AlwaysOnTop"));
    QCOMPARE(clicks.at(0).at(1).toInt(), 45);

    // An item whose handler does not touch the mark keeps it.
    QAction *multi = w.menus.item("MNUmultidisk_m", 26);
    multi->setChecked(true);
    // With no handler attached, triggering leaves the mark that was set in place.
    multi->trigger();
    QVERIFY(multi->isChecked());
}

void TestMenus::shortcutClicksTheItem() {
    Window w;
    // The window must be shown and active for the key sequence to reach the item's shortcut.
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    int clicked = 0;
    w.menus.onClick("Newfilee", 1, [&](int) { ++clicked; });
    QTest::keySequence(&w.window, QKeySequence("Ctrl+N"));
    QCOMPARE(clicked, 1);
    // A disabled item ignores its shortcut, so the count stays at 1.
    w.menus.item("Newfilee", 1)->setEnabled(false);
    QTest::keySequence(&w.window, QKeySequence("Ctrl+N"));
    QCOMPARE(clicked, 1);
}

void TestMenus::menuOpeningIsItsClick() {
    Window w;
    int opened = 0;
    w.menus.onClick("activities", 14, [&](int index) {
        QCOMPARE(index, 14);
        ++opened;
    });
    // Emitting aboutToShow stands for opening the Options menu. That must call the menu's own
    // handler once, with its index 14.
    emit w.options->aboutToShow();
    QCOMPARE(opened, 1);
}

void TestMenus::hiddenMenuServesAsPopup() {
    Window w;
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // item() returns the menu's action in the bar, which is hidden, while menu() returns the
    // QMenu, which still works as a popup.
    QVERIFY(!w.menus.item("Whatthism", 1398)->isVisible());
    QMenu *popup = w.menus.menu("Whatthism", 1398);
    int chosen = 0;
    w.menus.onClick("Whatsthism", 6545, [&](int) { ++chosen; });
    popup->popup(w.window.geometry().center());
    QTRY_VERIFY(popup->isVisible());
    // Down selects the menu's first and only item and Return triggers it. QTRY waits because the
    // popup and the choice are processed through the event loop.
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    QTRY_COMPARE(chosen, 1);
}

// As on Windows, an item without a check mark shows nothing in the mark's column: not even a
// faint empty box. The column of a checked item does show its mark.
void TestMenus::onlyACheckedItemShowsAMark() {
    Window w;
    QAction *multi = w.menus.item("MNUmultidisk_m", 26);
    QAction *onTop = w.menus.item("AlwaysOnTop", 45);
    // Only the Always on top item is checked; the Multidisk item keeps its default unchecked
    // state.
    onTop->setChecked(true);
    w.options->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(w.options));
    const QImage image = w.options->grab().toImage();
    // The mark's column: a square at the item's left edge, short of where the caption begins.
    auto markColumn = [&](QAction *action) {
        const QRect r = w.options->actionGeometry(action);
        // The square is inset by 2 pixels, and its width is 70% of the row height less 2. For
        // example, a 24-pixel row gives a column 14 wide and 20 high.
        return QRect(r.left() + 2, r.top() + 2, int(r.height() * 0.7) - 2, r.height() - 4);
    };
    // Counts the distinct colours inside a rectangle of the grabbed image; a count of 1 means the
    // area is plain background.
    auto colours = [&](const QRect &r) {
        QSet<QRgb> seen;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                seen.insert(image.pixel(x, y));
            }
        }
        return seen.size();
    };
    QCOMPARE(colours(markColumn(multi)), 1);
    QVERIFY(colours(markColumn(onTop)) > 1);
    w.options->close();
}

QTEST_MAIN(TestMenus)
#include "tst_Menus.moc"
