// Working on the selected entries: the specification lines, delete, extract, view, and the
// list's clicks.
#include "CommandTestSupport.h"

#include "archive_window/VerticalGauge.h"
#include "core/WorkFolder.h"
#include "dialogs/ExtractDialog.h"
#include "form_runtime/DirListBox.h"
#include "form_runtime/Menus.h"
#include "support/RefusingFolder.h"

#include <QAction>
#include <QDirIterator>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

using namespace window_test;

namespace {

// Sets the selection through the selection model, without mouse or keys, so none of the window's
// click handlers run; any earlier selection is cleared first, and an empty list leaves nothing
// selected.
void selectRows(Mainform &w, const QList<int> &rows) {
    QItemSelectionModel *selection = w.ListView1->selectionModel();
    selection->clearSelection();
    for (int r : rows) {
        selection->select(w.ListView1Items->index(r, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// Centre of a row in viewport coordinates, for mouse clicks; it is only meaningful once the window
// is shown and laid out.
QPoint rowCentre(Mainform &w, int row) {
    return w.ListView1->visualRect(w.ListView1Items->index(row, 0)).center();
}

// The extraction-folder step: shows folder and OK.
DialogScript::Code extractInto(const QString &folder) {
    // The folder is captured by value because the step runs later, when the dialog opens.
    return [folder](QDialog *d) {
        auto *dialog = qobject_cast<ExtractDialog *>(d);
        QVERIFY(dialog);
        dialog->ExtractDirListBox->setPath(folder);
        QTest::mouseClick(dialog->OKbutton, Qt::LeftButton);
    };
}

// In the list these become row 0 root.txt, row 1 the docs folder row and row 2 docs\old\b.txt, as
// the row numbers in the tests below use them; the folder entry ends in a slash.
const QStringList ThreeEntries{"root.txt=10", "docs/", "docs/old/b.txt=20"};

} // namespace

// Each slot builds its own fixture; the _data slots supply the rows of the slot of the same name.
class SelectionTest : public QObject {
    Q_OBJECT
private slots:
    void specificationLines_data() {
        // list is the text selectedSpecList returns, one line per selected row, each ended by a
        // carriage return, in row order; last is the bare file name it writes back, filled only
        // when exactly one file row is selected.
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("last");
        // rows: 0 root.txt, 1 docs\old\b.txt, 2 <dir> in docs, 3 <dir> at the root
        QTest::newRow("root entry") << QList<int>{0} << "root.txt\r"
                                    << "root.txt";
        QTest::newRow("nested entry") << QList<int>{1} << "docs\\old\\b.txt\r"
                                      << "b.txt";
        // A folder row yields its folder with a trailing backslash and leaves the name empty.
        QTest::newRow("folder row") << QList<int>{2} << "docs\\\r"
                                    << "";
        QTest::newRow("example: nested file, folder, unselected root between")
            << QList<int>{1, 2} << "docs\\old\\b.txt\rdocs\\\r"
            << "";
        // Row 3 has neither name nor folder, so its line is just the carriage return.
        QTest::newRow("row with neither name nor folder") << QList<int>{3} << "\r"
                                                          << "";
        // Selecting row 2 before row 0 still lists row 0 first.
        QTest::newRow("row order, not click order") << QList<int>{2, 0} << "root.txt\rdocs\\\r"
                                                    << "";
    }
    void specificationLines() {
        QFETCH(QList<int>, rows);
        QFETCH(QString, list);
        QFETCH(QString, last);
        Fixture f;
        feedRows(f.w(), {{"root.txt", 1, 1, 0},
                         {"docs\\old\\b.txt", 1, 1, 0},
                         {"docs\\", 0, 0, 0},
                         {"\\", 0, 0, 0}});
        selectRows(f.w(), rows);
        // Set to a marker so the check proves the call overwrites it, even with an empty string.
        QString name = "unset";
        QCOMPARE(f.w().selectedSpecList(&name), list);
        QCOMPARE(name, last);
    }

    void selectAllToggles() {
        Fixture f;
        f.w().select_all(); // empty list: nothing
        QCOMPARE(f.w().Items_SELECTED(), 0);
        feedRows(f.w(), {{"a", 1, 1, 0}, {"b", 1, 1, 0}, {"c", 1, 1, 0}});
        selectRows(f.w(), {1});
        // With some but not all rows selected, select_all selects every row; with every row
        // selected, the next call clears the selection.
        f.w().select_all();
        QCOMPARE(f.w().Items_SELECTED(), 3);
        f.w().select_all();
        QCOMPARE(f.w().Items_SELECTED(), 0);
    }

    void deleteConfirmations_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("after");
        // The delete-all question comes both when every row is selected and when none is, because
        // an empty selection means the whole archive.
        const QString all = "This operation will delete all files in the ZIP file are you sure "
                            "you wish to continue?";
        QTest::newRow("two of three, Yes")
            << QList<int>{0, 2} << vb::vbYes
            << "Are you sure you want to delete the 2 selected File(s)" << QStringList{"b.txt"};
        QTest::newRow("two of three, No")
            << QList<int>{0, 2} << vb::vbNo
            << "Are you sure you want to delete the 2 selected File(s)"
            << QStringList{"a.txt", "b.txt", "c.txt"};
        QTest::newRow("all selected, No")
            << QList<int>{0, 1, 2} << vb::vbNo << all << QStringList{"a.txt", "b.txt", "c.txt"};
        QTest::newRow("none selected means all, Yes")
            << QList<int>{} << vb::vbYes << all << QStringList{};
    }
    void deleteConfirmations() {
        QFETCH(QList<int>, rows);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(QStringList, after);
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/d.zip"), {"a.txt", "b.txt", "c.txt"}));
        f.open("work/d.zip");
        selectRows(f.w(), rows);
        const QByteArray before = readAll(f.host("work/d.zip"));
        form_runtime::MsgBoxHook boxes;
        boxes.answer(answer);
        // One confirmation must come whatever the answer: a Yes/No box with the question icon and
        // the first button as default.
        f.w().MNUDelete_Click();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes().first().text, question);
        QCOMPARE(boxes.boxes().first().buttonSet(), vb::vbYesNo);
        QCOMPARE(boxes.boxes().first().icon(), vb::vbQuestion);
        QCOMPARE(boxes.boxes().first().defaultButton(), vb::vbDefaultButton1);
        QVERIFY(f.w().ControlsEnabled);
        if (answer == vb::vbNo) {
            QCOMPARE(readAll(f.host("work/d.zip")), before);
            // Answering No changes nothing on disk; an empty selection counts as all, so
            // afterwards all three rows are selected.
            QCOMPARE(f.w().Items_SELECTED(), rows.isEmpty() ? 3 : int(rows.size()));
        } else {
            QCOMPARE(zipNames(f.host("work/d.zip")), after);
            QCOMPARE(f.w().ListView1Items->rowCount(), after.size());
            // After Yes the archive and the list hold only the rest, and nothing stays selected.
            QCOMPARE(f.w().Items_SELECTED(), 0);
        }
    }

    // Deleting thousands of entries sends thousands of progress events; the window repaints
    // for a few hundred of them and then only every few milliseconds, but it still serves its
    // messages to the end: a timer started late in the run fires before the delete returns,
    // and the progress bar takes the events' values.
    void longDeleteStillServesMessages() {
        CommandFixture f;
        QStringList entries;
        // 1500 entries spread over the ten folders d0 to d9, chosen by i % 10.
        for (int i = 0; i < 1500; ++i) {
            entries << QStringLiteral("d%1/e%2.txt=5").arg(i % 10).arg(i);
        }
        QVERIFY(makeZip(f.host("work/many.zip"), entries));
        f.open("work/many.zip");
        QCOMPARE(f.w().ListView1Items->rowCount(), 1500);
        int events = 0;
        int firedAt = -1;
        int highest = 0;
        // Counts every progress event of the engine and records the highest value the progress bar
        // holds as each one arrives.
        QObject::connect(f.w().MainXz, &ZipEngine::Status, &f.w(),
                         [&](const QString &, qint64, qint64, qint64, int, quint32, quint32, int,
                             int, const QString &, bool, int, const QString &) {
                             // At the 2000th event, well into the run, a zero-delay timer is
                             // queued; it can only fire if the window serves its messages during
                             // the delete.
                             if (++events == 2000) {
                                 QTimer::singleShot(0, &f.w(), [&] { firedAt = events; });
                                 QThread::msleep(20); // past the interval: the next event serves
                             }
                             highest = std::max(highest, f.w().ProgBar->value());
                         });
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbYes);
        f.w().MNUDelete_Click();
        // At least 3000 events for 1500 entries, so the run goes well past the point where
        // repainting is throttled.
        QVERIFY(events >= 3000);
        // firedAt below events shows the timer fired before the last event, that is during the
        // delete and not after it returned.
        QVERIFY2(firedAt >= 2000 && firedAt < events, qPrintable(QString::number(firedAt)));
        QCOMPARE(highest, 100);
        QCOMPARE(f.w().ListView1Items->rowCount(), 0);
        QCOMPARE(zipNames(f.host("work/many.zip")), QStringList{});
    }

    void deleteKeyAfterClickingRows() {
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/d.zip"), {"a.txt", "b.txt", "c.txt"}));
        f.open("work/d.zip");
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        // Delete stays disabled until a click selects a row.
        QVERIFY(!f.w().Menu("MNUDelete", 9)->isEnabled());
        QTest::mouseClick(f.w().ListView1->viewport(), Qt::LeftButton, {}, rowCentre(f.w(), 1));
        QVERIFY(f.w().Menu("MNUDelete", 9)->isEnabled());
        QVERIFY(f.w().Menu("MNUSelect_all", 12)->isEnabled());
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbYes);
        // Del on the focused list runs the same confirmation; Yes removes only b.txt, the clicked
        // row.
        QTest::keyClick(f.w().ListView1, Qt::Key_Delete);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(zipNames(f.host("work/d.zip")), (QStringList{"a.txt", "c.txt"}));
    }

    // Selecting with the keyboard brings the menu up to date as a click does.
    void keyboardSelection_data() {
        QTest::addColumn<bool>("multiDisk");
        QTest::newRow("normal") << false;
        QTest::newRow("multi-disk mode") << true;
    }
    void keyboardSelection() {
        QFETCH(bool, multiDisk);
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/d.zip"), {"a.txt", "b.txt", "c.txt"}));
        f.open("work/d.zip");
        // In multi-disk mode Delete must stay disabled whatever is selected, while Select All
        // stays enabled.
        f.w().MainXz->setMultiVolumeMode(multiDisk);
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        f.w().ListView1->setFocus();
        QAction *del = f.w().Menu("MNUDelete", 9);
        QVERIFY(!del->isEnabled());
        struct Step {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int selected;
        };
        // With extended selection, Down selects one row, Shift+Down extends to two, Ctrl+Space
        // toggles the current row off, Ctrl+Up moves the current row to the remaining selected one
        // without changing the selection, and Ctrl+Space then toggles that one off too.
        const Step steps[] = {{Qt::Key_Down, {}, 1},
                              {Qt::Key_Down, Qt::ShiftModifier, 2},
                              {Qt::Key_Space, Qt::ControlModifier, 1},
                              {Qt::Key_Up, Qt::ControlModifier, 1},
                              {Qt::Key_Space, Qt::ControlModifier, 0}};
        for (const Step &step : steps) {
            QTest::keyClick(f.w().ListView1, step.key, step.modifiers);
            QCOMPARE(f.w().Items_SELECTED(), step.selected);
            // The menu must follow every keyboard step, not only mouse clicks.
            QCOMPARE(del->isEnabled(), step.selected > 0 && !multiDisk);
            QVERIFY(f.w().Menu("MNUSelect_all", 12)->isEnabled());
        }
        if (!multiDisk) {
            // The key Del then deletes what the keys selected.
            QTest::keyClick(f.w().ListView1, Qt::Key_Down);
            form_runtime::MsgBoxHook boxes;
            boxes.answer(vb::vbYes);
            QTest::keyClick(f.w().ListView1, Qt::Key_Delete);
            QCOMPARE(boxes.boxes().size(), 1);
            // Down after an empty selection selects one row, so the Delete key removes one of the
            // three entries.
            QCOMPARE(zipNames(f.host("work/d.zip")).size(), 2);
        }
    }

    void multiDiskClickLeavesDeleteDisabled() {
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/d.zip"), {"a.txt", "b.txt"}));
        f.open("work/d.zip");
        f.w().MainXz->setMultiVolumeMode(true);
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        QTest::mouseClick(f.w().ListView1->viewport(), Qt::LeftButton, {}, rowCentre(f.w(), 0));
        QCOMPARE(f.w().Items_SELECTED(), 1);
        // The click selects the row but, in multi-disk mode, does not enable Delete.
        QVERIFY(!f.w().Menu("MNUDelete", 9)->isEnabled());
        QVERIFY(f.w().Menu("MNUSelect_all", 12)->isEnabled());
    }

    void busyListIgnoresClicks() {
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/d.zip"), {"a.txt", "b.txt"}));
        f.open("work/d.zip");
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        // Disables the window's controls as a running command does; clicks and double-clicks on
        // the list must then change nothing and open nothing, and the controls stay disabled.
        f.w().EnableControls(false);
        QTest::mouseClick(f.w().ListView1->viewport(), Qt::LeftButton, {}, rowCentre(f.w(), 0));
        QVERIFY(!f.w().Menu("MNUDelete", 9)->isEnabled());
        QTest::mouseDClick(f.w().ListView1->viewport(), Qt::LeftButton, {}, rowCentre(f.w(), 0));
        QVERIFY(f.opened.isEmpty());
        QVERIFY(!f.w().ControlsEnabled);
    }

    void selectAllMenuAndKey() {
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/d.zip"), {"a.txt", "b.txt"}));
        f.open("work/d.zip");
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        f.w().ListView1->setFocus();
        // Ctrl+A selects every row; Select All from the menu then clears them, because with all
        // rows selected it toggles the selection off.
        QTest::keyClick(f.w().ListView1, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(f.w().Items_SELECTED(), 2);
        QVERIFY(f.w().Menu("MNUDelete", 9)->isEnabled());
        f.w().Menu("MNUSelect_all", 12)->trigger();
        QCOMPARE(f.w().Items_SELECTED(), 0);
        QVERIFY(!f.w().Menu("MNUDelete", 9)->isEnabled());
    }

    void extractSelectionOrAll_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("nothing selected: everything")
            << QList<int>{} << QStringList{"docs/old/b.txt", "root.txt"};
        // Row 2 is docs/old/b.txt; it lands under its folders, which means stored paths were in
        // effect during the extraction.
        QTest::newRow("nested entry keeps its folder")
            << QList<int>{2} << QStringList{"docs/old/b.txt"};
    }
    void extractSelectionOrAll() {
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, files);
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/x.zip"), ThreeEntries));
        f.open("work/x.zip");
        selectRows(f.w(), rows);
        DialogScript script;
        script.then("ExtractDialog", extractInto(f.winPath("extract")));
        f.w().Extract_Button->click();
        QVERIFY(script.finished());
        QStringList got;
        // Files only, so the folders the extraction creates do not count; sorting makes the
        // comparison independent of the iterator's order.
        QDirIterator it(f.host("extract"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            got << QDir(f.host("extract")).relativeFilePath(it.next());
        }
        got.sort();
        QCOMPARE(got, files);
        // Afterwards the stored status text matches the status panel, the selection is cleared,
        // the engine's stored-paths flag is off again and the controls are enabled.
        QCOMPARE(f.w().StatusText, f.w().StatusPanel->text());
        QCOMPARE(f.w().Items_SELECTED(), 0);
        QVERIFY(!f.w().MainXz->UseStoredPaths());
        QVERIFY(f.w().ControlsEnabled);
    }

    void extractCancelledRestoresEngine_data() {
        QTest::addColumn<bool>("encrypt");
        QTest::newRow("no encryption") << false;
        QTest::newRow("encryption on keeps the password") << true;
    }
    void extractCancelledRestoresEngine() {
        QFETCH(bool, encrypt);
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/x.zip"), ThreeEntries));
        f.open("work/x.zip");
        // The password is set before the dialog so the check below can tell what cancelling left
        // on the engine: the password is kept only when encryption is on and is empty otherwise.
        core::ZipDeclare.ProgramOptions.Password = "secret";
        core::ZipDeclare.ProgramOptions.EncryptFiles = encrypt;
        DialogScript script;
        script.then("ExtractDialog", [](QDialog *d) {
            QTest::mouseClick(qobject_cast<ExtractDialog *>(d)->Cancelbutton, Qt::LeftButton);
        });
        f.w().MNUExtract_Click();
        QVERIFY(script.finished());
        QVERIFY(QDir(f.host("extract")).isEmpty());
        QVERIFY(!f.w().MainXz->UseStoredPaths());
        QCOMPARE(f.w().MainXz->EntryPassword(), encrypt ? QString("secret") : QString());
        QVERIFY(f.w().ControlsEnabled);
    }

    // The entry goes into the program's own work folder in the temporary folder, which is
    // emptied first; nothing else of the temporary folder is touched. TempDir typed without
    // its "\\" names the same folder.
    void viewOpensTheEntry_data() {
        QTest::addColumn<bool>("trailingBackslash");
        QTest::newRow("TempDir ending in \\") << true;
        QTest::newRow("TempDir without it") << false;
    }
    void viewOpensTheEntry() {
        QFETCH(bool, trailingBackslash);
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/x.zip"), ThreeEntries));
        if (!trailingBackslash) {
            // Writes TempDir to the Options section of BRANWY.INI with its last character removed;
            // that character is the trailing backslash, as the row names say.
            core::SetIniSection("Options", "BRANWY.INI");
            core::WriteIniString("TempDir", f.tempDir.chopped(1));
        }
        // The user's files in the temporary folder, outside the work folder, which the view must
        // leave alone.
        f.write("temp/stale.tmp", "the user's\n");
        f.write("temp/install-1/keep.txt", "the user's\n");
        f.open("work/x.zip");
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        const QString work = core::WorkFolder();
        // The work folder is brannoway- followed by the process id, directly inside the temporary
        // folder.
        QCOMPARE(QDir::cleanPath(platform::toHostPath(work)),
                 f.host("temp/brannoway-") + QString::number(QCoreApplication::applicationPid()));
        // A leftover in the work folder, to show that the folder is emptied before the entry is
        // written.
        f.write("temp/" + QDir(platform::toHostPath(work)).dirName() + "/left.txt");
        // Row 2 is docs\old\b.txt; the double-click extracts and opens it.
        QTest::mouseDClick(f.w().ListView1->viewport(), Qt::LeftButton, {}, rowCentre(f.w(), 2));
        QCOMPARE(f.opened, QStringList{platform::toHostPath(work + "b.txt")});
        QVERIFY(QFile::exists(platform::toHostPath(work + "b.txt"))); // without its folder
        QVERIFY(!QFile::exists(platform::toHostPath(work + "left.txt")));
        QCOMPARE(readAll(f.host("temp/stale.tmp")), QByteArray("the user's\n"));
        QCOMPARE(readAll(f.host("temp/install-1/keep.txt")), QByteArray("the user's\n"));
        QVERIFY(!QFile::exists(f.host("temp/b.txt")));
        // The engine's extraction folder remains the work folder after a view;
        // extractAfterAViewOffersTheDefaultFolder depends on this.
        QCOMPARE(f.w().MainXz->TargetFolder(), work);
        QVERIFY(!f.w().MainXz->UseStoredPaths());
        QCOMPARE(f.w().Items_SELECTED(), 1); // the list is not read again
        QVERIFY(f.w().ControlsEnabled);
    }

    // What the host cannot open is named; a Windows program goes to Wine, never to a native
    // file beside it, or gets the Wine message (and nothing more).
    void viewThatOpensNothingSaysSo_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("outcome"); // "not opened", "wine", "no wine"
        QTest::newRow("a document the host cannot open") << "README.TXT"
                                                         << "not opened";
        QTest::newRow("a hidden Windows program, Wine installed") << ".hid.EXE"
                                                                  << "wine";
        QTest::newRow("a hidden Windows program, no Wine") << ".hid.EXE"
                                                           << "no wine";
    }
    void viewThatOpensNothingSaysSo() {
        QFETCH(QString, entry);
        QFETCH(QString, outcome);
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/x.zip"), {entry + "=300"}));
        f.open("work/x.zip");
        // The open handler records what it is asked to open and reports failure, as if the host
        // had no program for it.
        platform::setOpenHandler([&](const QString &target) {
            f.opened << target;
            return false;
        });
        QList<QStringList> started;
        // Records each started program with its arguments instead of starting it, and reports a
        // process id back.
        platform::setProgramStarter(
            [&](const QString &program, const QStringList &args, const QString &) {
                started << QStringList{program} + args;
                return qint64(4242);
            });
        // Wine is found only in the "wine" row.
        platform::setWineLocator(
            [&] { return outcome == "wine" ? QStringLiteral("/opt/wine/bin/wine") : QString(); });
        form_runtime::MsgBoxHook boxes;
        // Without Wine the message asks whether to open the folder and is answered No; an unopened
        // document gets one OK.
        if (outcome != "wine") {
            boxes.answer(outcome == "no wine" ? vb::vbNo : vb::vbOK);
        }
        selectRows(f.w(), {0});
        f.w().ListView1_DblClick();
        // The hooks are reset before the checks so that a failing check, which returns from the
        // slot, does not leave them set.
        platform::setProgramStarter({});
        platform::setWineLocator({});
        const QString viewed = core::WorkFolder() + entry;
        if (outcome == "wine") {
            QCOMPARE(started.size(), 1);
            QCOMPARE(started[0], (QStringList{"/opt/wine/bin/wine", platform::toHostPath(viewed)}));
            QVERIFY(boxes.boxes().isEmpty());
        } else {
            QVERIFY(started.isEmpty());
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes()[0].text,
                     outcome == "no wine"
                         ? entry + " is a Windows program. Running it needs Wine, which is not "
                                   "installed on this computer. Open the folder that holds it?"
                         : "The file " + viewed + " could not be opened.");
        }
        // Only the document reaches the host's open handler; a Windows program is never handed to
        // it, with or without Wine.
        QCOMPARE(f.opened, outcome == "not opened" ? QStringList{platform::toHostPath(viewed)}
                                                   : QStringList{});
        QVERIFY(f.w().ControlsEnabled);
    }

    // A view whose extraction fails opens nothing, not even the file of the same name an earlier
    // view left behind and that could not be removed (the work folder became read-only).
    void failedViewOpensNoFileOfAnEarlierOne() {
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/x.zip"), {"README.TXT=300"}));
        f.open("work/x.zip");
        selectRows(f.w(), {0});
        // A first, successful view leaves README.TXT in the work folder.
        f.w().ListView1_DblClick();
        QCOMPARE(f.opened.size(), 1);
        f.opened.clear();
        // Makes the work folder refuse changes; the test is skipped when that cannot be arranged,
        // with the reason make gives.
        test_support::RefusingFolder readOnly(platform::toHostPath(core::WorkFolder()));
        QString why;
        if (!readOnly.make(&why)) {
            QSKIP(qPrintable(why));
        }
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK); // the entry skipped
        boxes.answer(vb::vbOK); // the engine's result
        f.w().ListView1_DblClick();
        QCOMPARE(boxes.boxes().size(), 2);
        QCOMPARE(boxes.boxes()[0].text, QString("Skipping file README.TXT Unable to open."));
        QCOMPARE(boxes.boxes()[1].text,
                 QString("Could not access the ZIP file or one of the files to process."));
        // The earlier README.TXT is still in the work folder, yet nothing is opened.
        QVERIFY(f.opened.isEmpty());
        QVERIFY(f.w().ControlsEnabled);
    }

    // A temporary folder whose files are the user's (here the default extraction folder) is
    // neither emptied nor extracted into: the view says so and opens nothing.
    void viewRefusesAProtectedTemporaryFolder() {
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/x.zip"), ThreeEntries));
        f.write("extract/b.txt", "the user's own b.txt\n");
        f.write("extract/other.txt", "kept\n");
        // The temporary folder becomes the default extraction folder, which holds the user's files
        // b.txt and other.txt.
        core::ZipDeclare.ProgramOptions.TempDir =
            core::ZipDeclare.ProgramOptions.DefaultExtractDirectory;
        f.open("work/x.zip");
        const QString summary = f.w().StatusText;
        selectRows(f.w(), {2});
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        f.w().ListView1_DblClick();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text,
                 core::tempFolderRefusalText(core::ZipDeclare.ProgramOptions.TempDir));
        QCOMPARE(readAll(f.host("extract/b.txt")), QByteArray("the user's own b.txt\n"));
        QVERIFY(QFile::exists(f.host("extract/other.txt")));
        QVERIFY(f.opened.isEmpty());
        QCOMPARE(f.w().StatusText, summary);
        QVERIFY(f.w().ControlsEnabled);
    }

    // After a view the engine's extraction folder is the work folder; the next Extract offers
    // the default extraction folder instead, since the work folder is emptied again.
    void extractAfterAViewOffersTheDefaultFolder() {
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/x.zip"), ThreeEntries));
        f.open("work/x.zip");
        selectRows(f.w(), {0});
        f.w().ListView1_DblClick();
        QCOMPARE(f.w().MainXz->TargetFolder(), core::WorkFolder());
        QString offered;
        DialogScript script;
        script.then("ExtractDialog", [&](QDialog *d) {
            auto *dialog = qobject_cast<ExtractDialog *>(d);
            QVERIFY(dialog);
            offered = dialog->ExtractDirListBox->path();
            QTest::mouseClick(dialog->OKbutton, Qt::LeftButton);
        });
        f.w().Extract();
        QVERIFY(script.finished());
        // isSamePath compares the offered path with the default extraction folder whatever its
        // written form, and root.txt, row 0, is written there.
        QVERIFY2(core::isSamePath(offered, f.winPath("extract")), qPrintable(offered));
        QVERIFY(QFile::exists(f.host("extract/root.txt")));
    }

    void viewOfAFolderRowOpensNothing() {
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/x.zip"), ThreeEntries));
        f.open("work/x.zip");
        const QString summary = f.w().StatusText;
        selectRows(f.w(), {1}); // docs\ is a <dir> row
        // Row 1 shows <dir> in its first column, marking a folder row.
        QCOMPARE(f.w().ListView1Items->text(1, 0), QString("<dir>"));
        f.w().ListView1_DblClick();
        QVERIFY(f.opened.isEmpty());
        // The temporary folder stays empty, so not even the work folder is made, and the status
        // text is unchanged.
        QVERIFY(QDir(f.host("temp")).isEmpty());
        QCOMPARE(f.w().StatusText, summary);
        QVERIFY(f.w().ControlsEnabled);
    }

    void doubleClickOnTwoRowsViewsNothing() {
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/x.zip"), ThreeEntries));
        f.open("work/x.zip");
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        QTest::mouseClick(f.w().ListView1->viewport(), Qt::LeftButton, {}, rowCentre(f.w(), 0));
        // Shift with the double-click extends the selection from row 0 to row 2, three rows; a
        // double-click with more than one row selected views nothing.
        QTest::mouseDClick(f.w().ListView1->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                           rowCentre(f.w(), 2));
        QCOMPARE(f.w().Items_SELECTED(), 3);
        QVERIFY(f.opened.isEmpty());
        QVERIFY(f.w().ControlsEnabled);
        QVERIFY(f.w().Menu("MNUDelete", 9)->isEnabled()); // the items were brought up to date
    }

    void viewOfAnEntryThatFailsToExtract() {
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/x.zip"), ThreeEntries));
        f.open("work/x.zip");
        selectRows(f.w(), {0});
        // Removing the archive after it was listed makes the view's extraction fail.
        QFile::remove(f.host("work/x.zip")); // gone since it was listed
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        f.w().ListView1_DblClick();
        QCOMPARE(boxes.boxes().size(), 1); // the engine's result, and nothing after it
        QVERIFY(f.opened.isEmpty());       // there is nothing the host could open
        QVERIFY(!QFile::exists(f.host("temp/root.txt")));
        QVERIFY(f.w().ControlsEnabled);
    }
};

// QTEST_MAIN supplies main() and runs every slot of SelectionTest.
QTEST_MAIN(SelectionTest)
#include "tst_selection.moc"
