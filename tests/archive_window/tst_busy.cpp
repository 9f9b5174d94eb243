// Busy and idle states, the busy animation, the gauges, Cancel and always on top.
#include "WindowTestSupport.h"

#include "archive_window/VerticalGauge.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "support/ModalTest.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

using namespace window_test;

namespace {

// Every control whose state EnableControls decides, by the name the tests use.
const QStringList Governed = {"Open_button",    "NewZip_button",  "openf",
                              "Newfilee",       "test",           "History1",
                              "WhatsThis",      "Filename",       "Size",
                              "Packed",         "Percent",        "Path",
                              "File",           "edit",           "activities",
                              "Help",           "util",           "MNUFix",
                              "AddFile_button", "MNUAdd",         "MNUAddDirectory",
                              "MNUZIPComment",  "closef",         "MNUupddate",
                              "MNUExtract",     "Extract_Button", "MNUSelect_all",
                              "MNUUpdate",      "MNUDelete",      "Install_Button",
                              "MNUInstall"};

bool enabledOf(Fixture &f, const QString &name) {
    // Built once on first call: each menu entry is reached by its name together with an index,
    // because Menu takes both; any name not in this table is looked up as a child widget instead.
    static const QHash<QString, int> indexes = {{"openf", 2},
                                                {"Newfilee", 1},
                                                {"test", 18},
                                                {"History1", 101},
                                                {"File", 0},
                                                {"edit", 5},
                                                {"activities", 14},
                                                {"Help", 23},
                                                {"util", 17},
                                                {"MNUFix", 19},
                                                {"MNUAdd", 6},
                                                {"MNUAddDirectory", 7},
                                                {"MNUZIPComment", 5552},
                                                {"closef", 3},
                                                {"MNUupddate", 11},
                                                {"MNUExtract", 8},
                                                {"MNUSelect_all", 12},
                                                {"MNUUpdate", 10},
                                                {"MNUDelete", 9},
                                                {"MNUInstall", 1378}};
    if (indexes.contains(name)) {
        return f.w().Menu(name, indexes.value(name))->isEnabled();
    }
    // A name found neither here nor among the child widgets gives null and trips the assert in
    // debug builds, so every name in Governed must be either a table key or an object name.
    QWidget *w = f.w().findChild<QWidget *>(name);
    Q_ASSERT(w);
    return w->isEnabled();
}

} // namespace

// Each slot builds its own Fixture, so window state never carries over between cases;
// core::ZipDeclare fields are global, and each case that depends on one sets it before acting.
class BusyTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the archive state plus the exact set of Governed controls that must end up
    // disabled; every other governed control must be enabled. archiveOnly needs an open archive
    // and entryOnly needs at least one entry, so the rows build on these two groups.
    void idleRules_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("entries");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("setup");
        QTest::addColumn<QStringList>("disabled");
        const QStringList archiveOnly = {"AddFile_button", "MNUAdd", "MNUAddDirectory",
                                         "MNUZIPComment",  "closef", "MNUupddate"};
        const QStringList entryOnly = {"MNUExtract", "Extract_Button", "MNUSelect_all", "MNUUpdate",
                                       "MNUDelete",  "Install_Button", "MNUInstall"};
        QTest::newRow("nothing open")
            << false << false << false << false << false << (archiveOnly + entryOnly);
        QTest::newRow("empty archive") << true << false << false << false << false << entryOnly;
        // With entries but no selection, Extract and Select all are already on, while Delete and
        // Install still wait for a selection.
        QTest::newRow("entries, none selected")
            << true << true << false << false << false
            << QStringList{"MNUDelete", "Install_Button", "MNUInstall"};
        QTest::newRow("entries, selected") << true << true << false << true << false
                                           << QStringList{"Install_Button", "MNUInstall"};
        // Only with SetupFound set on top of an open, non-empty, selected archive does Install
        // come on, leaving nothing disabled.
        QTest::newRow("setup program") << true << true << false << true << true << QStringList{};
        // Multi-volume mode disables Fix, both update commands and Delete even with a selection,
        // while Extract stays enabled.
        QTest::newRow("multi-disk, selected")
            << true << true << true << true << false
            << QStringList{"MNUFix",    "MNUupddate",     "MNUUpdate",
                           "MNUDelete", "Install_Button", "MNUInstall"};
        // MNUFix follows multi-volume mode alone, so it is off here even though nothing is open.
        QTest::newRow("multi-disk, nothing open")
            << false << false << true << false << false
            << (QStringList{"MNUFix"} + archiveOnly + entryOnly);
    }
    void idleRules() {
        QFETCH(bool, open);
        QFETCH(bool, entries);
        QFETCH(bool, multi);
        QFETCH(bool, selected);
        QFETCH(bool, setup);
        QFETCH(QStringList, disabled);
        Fixture f;
        const QString zip = f.temp.filePath("a.zip");
        // Names are only given when the row wants entries; setup.exe is among them, yet the setup
        // row is chosen by SetupFound, not by this file name.
        QVERIFY(makeZip(zip, entries ? QStringList{"setup.exe", "b.txt"} : QStringList{}));
        f.w().UpdateFileHistory("c:\\h.zip"); // History1 shown, so that its state can be read
        if (open) {
            f.w().MainXz->setArchivePath(platform::toWindowsPath(zip));
            f.w().ListZipContents("Opening");
        }
        // Multi-volume mode, the selection and SetupFound are all set after listing and before
        // EnableControls, because EnableControls reads them at the moment it is called.
        f.w().MainXz->setMultiVolumeMode(multi);
        if (selected) {
            f.w().ListView1->selectAll();
        }
        core::ZipDeclare.SetupFound = setup;
        // Going busy first, then idle, runs the idle branch from a real busy state, so the checks
        // below prove that idle undoes the busy cursor, the animation flag and the disabled
        // controls.
        f.w().EnableControls(false);
        f.w().EnableControls(true);
        QVERIFY(f.w().ControlsEnabled);
        // Checks both directions: a listed name must be off, and every unlisted name must be on.
        for (const QString &name : Governed) {
            QVERIFY2(enabledOf(f, name) == !disabled.contains(name), qPrintable(name));
        }
        // Drops are accepted only while an archive is open.
        QCOMPARE(f.w().acceptDrops(), open);
        QCOMPARE(f.w().MousePointer(), 0);
        QVERIFY(!core::ZipDeclare.BusyAnimation);
    }

    // Busy mode switches every governed command off, even with an archive that would enable them
    // all when idle, yet it leaves the list view usable.
    void busyDisablesEveryCommand() {
        Fixture f;
        const QString zip = f.temp.filePath("a.zip");
        QVERIFY(makeZip(zip, {"setup.exe"}));
        f.w().MainXz->setArchivePath(platform::toWindowsPath(zip));
        f.w().ListZipContents("Opening");
        f.w().EnableControls(false);
        QVERIFY(!f.w().ControlsEnabled);
        for (const QString &name : Governed) {
            if (name == "MNUFix") {
                continue; // under a disabled menu, never switched off itself
            }
            QVERIFY2(!enabledOf(f, name), qPrintable(name));
        }
        QVERIFY(f.w().ListView1->isEnabled());
        // These are the exact cursor codes the busy state sets on the window and on Cancel.
        QCOMPARE(f.w().MousePointer(), 11);
        QCOMPARE(form_runtime::mousePointer(f.w().Cancel), 13);
        QVERIFY(core::ZipDeclare.BusyAnimation);
        // Never touched: still enabled under their disabled menus.
        QVERIFY(f.menu("options", 15)->isEnabled());
        QVERIFY(f.menu("exit", 4)->isEnabled());
        QVERIFY(f.menu("AlwaysOnTop", 45)->isEnabled());
    }

    // Frames count from 1 to 44 and wrap: 43 ticks to 44, the next tick wraps to 1, and 29 more
    // reach 30. Frame n shows image n-1, so frame 30 shows index 29.
    void animationRunsAndStops() {
        Fixture f;
        f.w().EnableControls(false);
        f.w().AnimationFrame = 43;
        f.w().Timer1_Timer();
        QCOMPARE(f.w().AnimationFrame, 44);
        f.w().Timer1_Timer();
        QCOMPARE(f.w().AnimationFrame, 1);
        for (int i = 0; i < 29; ++i) {
            f.w().Timer1_Timer();
        }
        QCOMPARE(f.w().AnimationFrame, 30);
        QCOMPARE(f.w().Picture1->pixmap().toImage(), f.w().ImageList1.at(29).toImage());
        // Once idle, a tick resets the counter to 1 and shows the first image instead of
        // advancing.
        f.w().EnableControls(true);
        f.w().Timer1_Timer();
        QCOMPARE(f.w().AnimationFrame, 1);
        QCOMPARE(f.w().Picture1->pixmap().toImage(), f.w().ImageList1.at(0).toImage());
        QCOMPARE(f.w().ImageList1.size(), 44);
        // the frames differ from one another: it is an animation
        QVERIFY(f.w().ImageList1.at(1).toImage() != f.w().ImageList1.at(2).toImage());
    }

    // Values above 100 clamp to 100; zero or below clamps to 0 and hides the gauge. For example
    // 150 becomes 100 and -5 becomes 0.
    void totalGaugeClamps_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("clamped");
        QTest::addColumn<bool>("visible");
        QTest::newRow("150") << 150 << 100 << true;
        QTest::newRow("100") << 100 << 100 << true;
        QTest::newRow("37") << 37 << 37 << true;
        QTest::newRow("0") << 0 << 0 << false;
        QTest::newRow("-5") << -5 << 0 << false;
    }
    void totalGaugeClamps() {
        QFETCH(int, percent);
        QFETCH(int, clamped);
        QFETCH(bool, visible);
        Fixture f;
        // The window must be shown, since a child of a hidden window never reports isVisible as
        // true.
        f.w().show();
        int value = percent;
        // ShowTotalProgress takes its argument by reference and writes the clamped value back,
        // which the next check reads.
        f.w().ShowTotalProgress(value);
        QCOMPARE(value, clamped);
        QCOMPARE(f.w().TotalProgBar->isVisible(), visible);
        if (visible) {
            QCOMPARE(f.w().TotalProgBar->value(), clamped);
        }
    }

    // The file gauge shows for any positive percent, but Cancel appears only with a scratch file
    // and only when not adding entry by entry; zero hides both.
    void fileGaugeShowsCancelOnlyWithScratchFile_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("scratch");
        QTest::addColumn<bool>("entryByEntry");
        QTest::addColumn<bool>("gauge");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("scratch") << 40 << true << false << true << true;
        QTest::newRow("no scratch") << 40 << false << false << true << false;
        QTest::newRow("drive root entry by entry") << 40 << true << true << true << false;
        QTest::newRow("zero hides") << 0 << true << false << false << false;
    }
    void fileGaugeShowsCancelOnlyWithScratchFile() {
        QFETCH(int, percent);
        QFETCH(bool, scratch);
        QFETCH(bool, entryByEntry);
        QFETCH(bool, gauge);
        QFETCH(bool, cancel);
        Fixture f;
        f.w().show();
        f.w().MainXz->setUseScratchFile(scratch);
        core::ZipDeclare.AddingEntryByEntry = entryByEntry;
        f.w().ShowFileProgress(percent);
        QCOMPARE(f.w().ProgBar->isVisible(), gauge);
        QCOMPARE(f.w().Cancel->isVisible(), cancel);
        if (gauge) {
            QCOMPARE(f.w().ProgBar->value(), percent);
        }
    }

    // The branches run in a fixed order on one hook, so recorded boxes pile up. The No and Yes
    // questions leave two boxes, and the refusal becomes the third, at index 2.
    void cancelBranches() {
        Fixture f;
        f.w().show();
        form_runtime::MsgBoxHook boxes;
        // What's This mode: nothing but leaving the mode.
        f.w().setMousePointer(14);
        f.w().MainXz->setUseScratchFile(true);
        f.w().Cancel_Click();
        QCOMPARE(f.w().MousePointer(), 0);
        QVERIFY(boxes.boxes().isEmpty());
        // A re-arrangement: the flag only, no question.
        f.w().Rearranging = true;
        f.w().Cancel_Click();
        QVERIFY(f.w().RearrangeCancelled);
        QVERIFY(boxes.boxes().isEmpty());
        f.w().Rearranging = false;
        // A scratch file: asked; No leaves the engine alone, Yes aborts.
        boxes.answer(vb::vbNo);
        f.w().Cancel_Click();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text,
                 QStringLiteral("Are you sure you want to abort the current operation?"));
        QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Abort"));
        QCOMPARE(boxes.boxes()[0].buttons, vb::vbYesNo | vb::vbQuestion);
        QVERIFY(!f.w().MainXz->Abort());
        boxes.answer(vb::vbYes);
        f.w().Cancel_Click();
        QVERIFY(f.w().MainXz->Abort());
        // No scratch file: refused.
        f.w().MainXz->setAbort(false);
        f.w().MainXz->setUseScratchFile(false);
        boxes.answer(vb::vbOK);
        f.w().Cancel_Click();
        QCOMPARE(boxes.boxes().size(), 3);
        QCOMPARE(boxes.boxes()[2].text,
                 QStringLiteral(
                     "You cannot abort an operation when you are not using a temporary file."));
        QCOMPARE(boxes.boxes()[2].icon(), vb::vbExclamation);
        QVERIFY(!f.w().MainXz->Abort());
    }

    // Both routes must reach the same handler: one question each, two boxes in total. Cancel is
    // made visible first through the file gauge so the click lands on a shown button.
    void cancelByClickAndEscape() {
        Fixture f;
        f.w().show();
        f.w().MainXz->setUseScratchFile(true);
        f.w().ShowFileProgress(50);
        QVERIFY(f.w().Cancel->isVisible());
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbYes);
        QTest::mouseClick(f.w().Cancel, Qt::LeftButton);
        QVERIFY(f.w().MainXz->Abort());
        f.w().MainXz->setAbort(false);
        boxes.answer(vb::vbYes);
        // Escape is sent to the window, not to Cancel.
        QTest::keyClick(&f.w(), Qt::Key_Escape);
        QVERIFY(f.w().MainXz->Abort());
        QCOMPARE(boxes.boxes().size(), 2);
    }

    // bracketed must drop topmost while its callable runs, then restore it without moving the
    // window.
    void alwaysOnTopAroundABracketedDialog() {
        Fixture f;
        f.w().show();
        QVERIFY(!f.w().isTopmost());
        QVERIFY(!f.menu("AlwaysOnTop", 45)->isChecked());
        f.menu("AlwaysOnTop", 45)->trigger();
        QVERIFY(f.menu("AlwaysOnTop", 45)->isChecked());
        QVERIFY(f.w().isTopmost());
        const QPoint before = f.w().pos();
        bool topmostInside = true;
        f.w().bracketed([&] {
            topmostInside = f.w().isTopmost();
            QDialog dialog(&f.w());
            // Escape is pressed on the modal dialog once it opens, so exec returns and the
            // callable can finish.
            TEST_MODAL_NO_WAIT(QTest::keyClick(modal, Qt::Key_Escape););
            dialog.exec();
            QVERIFY(dialogFinished);
        });
        QVERIFY(!topmostInside);
        QVERIFY(f.w().isTopmost());
        QCOMPARE(f.w().pos(), before);
        // unchecked: stays not topmost after a bracket
        f.w().AlwaysOnTop_Click(45);
        QVERIFY(!f.w().isTopmost());
        // The callable here returns a value, so bracketed is exercised with a callable of that
        // form too.
        f.w().bracketed([] { return 0; });
        QVERIFY(!f.w().isTopmost());
    }
};

// The include of the moc output is needed because the Q_OBJECT class is declared in this source
// file.
QTEST_MAIN(BusyTest)
#include "tst_busy.moc"
