// Adding and updating picked files, the empty-archive delete, whole folders and drives.
#include "CommandTestSupport.h"

#include "archive_window/VerticalGauge.h"
#include "dialogs/AddDirectory.h"
#include "dialogs/Filebox.h"
#include "form_runtime/DirListBox.h"
#include "form_runtime/FileListBox.h"
#include "form_runtime/Runtime.h"
#include "support/PermissionBits.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <sys/stat.h>

using namespace window_test;

namespace {

// The picker step: shows folder, selects the named files (all when names is empty) and adds.
DialogScript::Code pickFiles(const QString &folder, const QStringList &names = {}) {
    // The step is built now but runs later, inside the picker's exec(), so folder and names are
    // captured by value. Everything after setting Dir1 relies on FilesBox then listing that
    // folder.
    return [folder, names](QDialog *d) {
        auto *box = qobject_cast<Filebox *>(d);
        QVERIFY(box);
        box->Dir1->setPath(folder);
        // An empty names list means "everything". The picker's Add All button takes the whole
        // folder, and no row is selected by hand.
        if (names.isEmpty()) {
            QTest::mouseClick(box->Add_ALL, Qt::LeftButton);
            return;
        }
        // Every row is set explicitly, selected or cleared, so nothing from an earlier state stays
        // selected. A name in names that is not in the folder is never matched and simply adds
        // nothing.
        for (int i = 0; i < box->FilesBox->listCount(); ++i) {
            box->FilesBox->setSelected(i, names.contains(box->FilesBox->list(i)));
        }
        QTest::mouseClick(box->add_btn, Qt::LeftButton);
    };
}

// The add-whole-folder step: shows folder, sets "Include Sub-folders", OK (confirmed by the
// test's message-box hook).
DialogScript::Code pickFolder(const QString &folder, bool subs) {
    // The step runs against the AddDirectory dialog within its exec(). The OK click is what starts
    // the add, so the confirmation box that follows must already be answered by a MsgBoxHook.
    return [folder, subs](QDialog *d) {
        auto *dialog = qobject_cast<AddDirectory *>(d);
        QVERIFY(dialog);
        dialog->Directory->setPath(folder);
        // A click toggles the check box, so it is clicked only when its state differs from subs.
        // Either starting state ends equal to subs.
        if (dialog->IncldSub->isChecked() != subs) {
            QTest::mouseClick(dialog->IncldSub, Qt::LeftButton);
        }
        QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
    };
}

// The status panel's text at the first SkippingFile event of the next engine call; files that
// are up to date raise it before anything is written.
struct StatusAtSkip {
    // This stays a null string until the first skip is seen. isNull, not isEmpty, marks "not yet
    // taken", so a status panel that happens to be empty is still recorded once and never
    // overwritten.
    QString text;
    QMetaObject::Connection c;
    StatusAtSkip(Mainform &w) {
        // The engine is the connection's context, and the lambda captures this. The object must
        // therefore stay where it was made, and its destructor breaks the link before the capture
        // dangles.
        c = QObject::connect(w.MainXz, &ZipEngine::SkippingFile, w.MainXz, [this, &w] {
            if (text.isNull()) {
                text = w.StatusPanel->text();
            }
        });
    }
    ~StatusAtSkip() { QObject::disconnect(c); }
};

// How many engine calls raised progress: each call's GlobalStatus starts again from its first
// event, and counts rise within one call.
struct CallCounter {
    // A new call is counted on the first event ever, or when the processed count falls below the
    // last one seen. For example, counts 1,2,3 then 1,2 give two calls. Two calls are told apart
    // only if the second starts lower than the first ended.
    int calls = 0;
    qint64 lastProcessed = -1;
    QMetaObject::Connection c;
    explicit CallCounter(Mainform &w) {
        c = QObject::connect(w.MainXz, &ZipEngine::GlobalStatus, w.MainXz,
                             [this](qint64, qint64 processedFiles, int, qint64, qint64, int) {
                                 if (processedFiles < lastProcessed || lastProcessed < 0) {
                                     ++calls;
                                 }
                                 lastProcessed = processedFiles;
                             });
    }
    ~CallCounter() { QObject::disconnect(c); }
    // This makes the next GlobalStatus event count as a new call whatever its count.
    void split() { lastProcessed = -1; }
};

} // namespace

// Each test builds its own CommandFixture, so the program-wide state and the temporary tree are
// fresh for every row. Commands run modally, and the dialogs are answered by DialogScript and the
// message boxes by MsgBoxHook.
class AddingTest : public QObject {
    Q_OBJECT
private slots:
    void addFilesAndStatusCount_data() {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("three files") << QStringList{"a.txt", "b.txt", "c.txt"};
        // With a single file the status line must still begin "1 Files. ", which the startsWith
        // check below verifies from names.size().
        QTest::newRow("one file, word stays plural") << QStringList{"b.txt"};
    }
    void addFilesAndStatusCount() {
        QFETCH(QStringList, names);
        CommandFixture f;
        for (const char *n : {"a.txt", "b.txt", "c.txt"}) {
            f.write(QStringLiteral("files/") + n);
        }
        // work/new.zip does not exist yet. The add creates it, and the listing afterwards must
        // hold exactly the picked files.
        f.open("work/new.zip");
        {
            DialogScript script;
            script.then("Filebox", pickFiles(f.files, names));
            // click() returns only after the command, its modal picker included, has finished.
            // That is why the script can be checked as finished right after it.
            f.w().AddFile_button->click();
            QVERIFY(script.finished());
        }
        QCOMPARE(zipNames(f.host("work/new.zip")), names);
        QCOMPARE(f.w().StatusPanel->text(), f.w().StatusText);
        QVERIFY(f.w().StatusText.startsWith(QString::number(names.size()) + " Files. "));
        QVERIFY(f.w().ControlsEnabled);
        QCOMPARE(f.w().ListView1Items->rowCount(), names.size());

        // The same files again: they are up to date, so the engine skips each of them, and the
        // status line still shows what was being prepared. No box for each: one at the end
        // tells how many.
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        // This must be made before the command so that its connection catches the first
        // SkippingFile event of this add.
        StatusAtSkip status(f.w());
        DialogScript script;
        script.then("Filebox", pickFiles(f.files, names));
        f.w().MNUadd_Click();
        // The expected text keeps its leading space, as the status panel shows it.
        QCOMPARE(status.text, " Preparing to add " + QString::number(names.size()) + " files...");
        QCOMPARE(zipNames(f.host("work/new.zip")), names);
        // The wording depends on the count: with one name the summary reads "1 file was", with
        // three it reads "3 files were".
        QCOMPARE(form_runtime::textsOf(boxes.boxes()),
                 QStringList{names.size() == 1
                                 ? QStringLiteral("1 file was already up to date in the archive.")
                                 : QString::number(names.size()) +
                                       " files were already up to date in the archive."});
        QCOMPARE(boxes.boxes()[0].icon(), vb::vbInformation);
    }

    // A folder of many unchanged files added again asks nothing per file: one box at the end
    // counts them. A changed file is still replaced, and the next command counts afresh.
    // Through Add Whole Folder and through Update.
    void reAddingUnchangedFiles_data() {
        QTest::addColumn<bool>("update");
        QTest::newRow("Add Whole Folder") << false;
        QTest::newRow("Update") << true;
    }
    void reAddingUnchangedFiles() {
        QFETCH(bool, update);
        CommandFixture f;
        // The names are padded to four digits (f0000 to f1499), so the sorted entry names match
        // the order they were written in.
        constexpr int count = 1500;
        for (int i = 0; i < count; ++i) {
            f.write(QStringLiteral("files/f%1.txt").arg(i, 4, 10, QChar(u'0')),
                    QByteArray::number(i));
        }
        f.open("work/many.zip");
        // The boxes of one Add Whole Folder after its question: as many as texts expects.
        auto addFolder = [&](const QStringList &texts) {
            form_runtime::MsgBoxHook boxes;
            boxes.answer(vb::vbYes); // "The whole Folder of ... are you sure"
            for (int i = 0; i < texts.size(); ++i) {
                boxes.answer(vb::vbOK);
            }
            DialogScript script;
            script.then("AddDirectory", pickFolder(f.files, false));
            f.w().Menu("MNUAddDirectory", 7)->trigger();
            QVERIFY(script.finished());
            QCOMPARE(form_runtime::textsOf(boxes.boxes()).mid(1), texts);
        };
        // On the first add nothing is in the archive yet, so no box may follow the question.
        addFolder({});
        QCOMPARE(zipNames(f.host("work/many.zip")).size(), count);

        // One file changed, and newer than its entry.
        f.write("files/f0007.txt", "changed");
        QFile changed(f.host("files/f0007.txt"));
        QVERIFY(changed.open(QIODevice::ReadWrite));
        // The time is moved an hour ahead so that the file is clearly newer than its entry,
        // whatever the coarse time resolution of ZIP entries.
        QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addSecs(3600),
                                    QFileDevice::FileModificationTime));
        changed.close();
        if (update) {
            form_runtime::MsgBoxHook boxes;
            boxes.answer(vb::vbOK);
            DialogScript script;
            script.then("Filebox", pickFiles(f.files, {}));
            f.w().MNUUpdate_Click();
            QVERIFY(script.finished());
            QCOMPARE(form_runtime::textsOf(boxes.boxes()),
                     QStringList{"1,499 files were already up to date in the archive."});
        } else {
            addFolder({"1,499 files were already up to date in the archive."});
        }
        // The changed entry is read back through Python's zipfile to show that its data was
        // replaced, not just skipped.
        QProcess entry;
        entry.start("python3", {"-c",
                                "import sys, zipfile\n"
                                "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2])"
                                ".decode())\n",
                                f.host("work/many.zip"), "f0007.txt"});
        QVERIFY(entry.waitForFinished(30000));
        QCOMPARE(entry.readAllStandardOutput(), QByteArray("changed"));
        QCOMPARE(zipNames(f.host("work/many.zip")).size(), count);
        QCOMPARE(f.w().ListView1Items->rowCount(), count);

        // The next command counts its own.
        f.write("files/new.txt");
        // new.txt is added and the 1500 earlier files are all up to date, so the box says 1,500.
        // It does not say 2,999, which shows the count starts again at each command.
        addFolder({"1,500 files were already up to date in the archive."});
        QCOMPARE(zipNames(f.host("work/many.zip")).size(), count + 1);
    }

    // An add of many small files starts each file's gauge at 0 and ends it at 100, hundreds of
    // times between two rounds of the window's messages. The first click on the visible Cancel
    // (or Esc) must reach it however the press and the release fall among those events: the
    // Abort question comes at once, Yes aborts, the new archive is not made. The clicks go
    // through the window, as the window system delivers them (to whatever lies under the
    // pointer when they are taken).
    void firstCancelClickDuringAManyFileAdd_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("press and release a few files apart") << "apart";
        QTest::newRow("click just as a file starts") << "click";
        QTest::newRow("Esc just as a file starts") << "esc";
    }
    void firstCancelClickDuringAManyFileAdd() {
        QFETCH(QString, how);
        // Both are static, so the 20000 files are written once and shared by all three data rows.
        // The folder lives until the program ends.
        static QTemporaryDir many;
        static bool written = false;
        if (!written) {
            for (int i = 0; i < 20000; ++i) {
                QFile file(many.filePath(QStringLiteral("small%1.txt").arg(i)));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(QByteArray::number(i) + " some small file\n");
            }
            written = true;
        }
        CommandFixture f;
        // The window is shown before the options below are set, because the load step of a shown
        // window reads the options from the settings and would overwrite TemporaryFile.
        f.w().show(); // its load step applies the options: "Use a Temporary File" after it
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        core::ZipDeclare.ProgramOptions.TemporaryFile = true;
        f.w().MainXz->setUseScratchFile(true);
        f.w().MainXz->setScratchFolder(f.tempDir);
        f.open("work/many.zip");

        int fileStarts = 0;
        bool cancelShown = false;
        // Each Status event with completion 0 counts as one file started. The handler also records
        // whether Cancel was ever visible while the engine reported.
        auto c = QObject::connect(f.w().MainXz, &ZipEngine::Status, f.w().MainXz,
                                  [&](const QString &, qint64, qint64, qint64, int, quint32,
                                      quint32, int, int completion) {
                                      fileStarts += completion == 0 ? 1 : 0;
                                      cancelShown = cancelShown || f.w().Cancel->isVisible();
                                  });
        int clicks = 0; // 1 once the click (or key) was given
        int pressedAtStart = -1;
        bool visibleWhenGiven = false;
        QTimer user;
        // The 2 ms timer can fire only when the running add lets the event loop turn. It acts as
        // the user reacting between the engine's events.
        user.setInterval(2);
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWindow *window = f.w().windowHandle();
            const QPoint at = f.w().Cancel->mapTo(&f.w(), f.w().Cancel->rect().center());
            // Nothing happens until at least 300 files have started and Cancel has been seen, so
            // the click lands deep in the add and not at its start.
            if (clicks > 0 || !cancelShown || fileStarts < 300) {
                return; // well into the add first
            }
            // The press and the release are sent separately, to the QWindow at Cancel's centre
            // mapped into window coordinates. The release waits until at least one more file has
            // started after the press, so the two fall among different files' events.
            if (how == "apart") {
                if (pressedAtStart < 0) {
                    if (f.w().Cancel->isVisible()) {
                        QTest::mousePress(window, Qt::LeftButton, {}, at);
                        pressedAtStart = fileStarts;
                    }
                } else if (fileStarts > pressedAtStart) {
                    visibleWhenGiven = f.w().Cancel->isVisible();
                    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
                    clicks = 1;
                }
                return;
            }
            // For "click" and "esc", the input is given only while the progress bar is hidden. The
            // test takes that moment as the one just as a file starts.
            if (f.w().ProgBar->isVisible()) {
                return; // wait for a file that has just started
            }
            visibleWhenGiven = f.w().Cancel->isVisible();
            clicks = 1;
            if (how == "click") {
                QTest::mouseClick(window, Qt::LeftButton, {}, at);
            } else {
                QTest::keyClick(&f.w(), Qt::Key_Escape);
            }
        });

        // The answers are used in order: Yes to the whole-folder question, Yes to the Abort
        // question, then OK to the aborted add's message.
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbYes); // "The whole Folder of ... are you sure"
        boxes.answer(vb::vbYes); // the Abort question
        boxes.answer(vb::vbOK);  // the aborted add's message
        DialogScript script;
        script.then("AddDirectory", pickFolder(platform::toWindowsPath(many.path()) + "\\", false));
        // The timer starts before the trigger because trigger() runs the whole command, dialog and
        // add, before it returns. The simulated user acts from the nested event loops inside it.
        user.start();
        f.w().Menu("MNUAddDirectory", 7)->trigger();
        user.stop();
        QObject::disconnect(c);
        QVERIFY(script.finished());
        QCOMPARE(clicks, 1);
        QVERIFY(visibleWhenGiven);
        const QStringList texts = form_runtime::textsOf(boxes.boxes());
        // After the folder question only the Abort question and the aborted message may appear. A
        // second Abort question, from a click that went unseen, would fail here.
        QCOMPARE(texts.mid(1), (QStringList{"Are you sure you want to abort the current operation?",
                                            "The adding operation was aborted."}));
        // Fewer than all 20000 files started, so the first click stopped the add.
        QVERIFY(fileStarts < 20000); // stopped by the first click
        QVERIFY(!QFile::exists(f.host("work/many.zip")));
        QVERIFY(!f.w().Cancel->isVisible()); // gone with the operation
        QVERIFY(f.w().ControlsEnabled);
    }

    // The picker is dismissed twice, once by its Cancel button and once by closing it. Each time
    // the archive's bytes, the status line and the one listed row must be unchanged, and controls
    // must be enabled again.
    void pickerCancelledChangesNothing() {
        CommandFixture f;
        f.write("files/a.txt");
        QVERIFY(makeZip(f.host("work/old.zip"), {"x.txt=10"}));
        f.open("work/old.zip");
        const QByteArray before = readAll(f.host("work/old.zip"));
        const QString status = f.w().StatusPanel->text();
        for (bool closeBox : {false, true}) {
            DialogScript script;
            script.then("Filebox", [closeBox](QDialog *d) {
                auto *box = qobject_cast<Filebox *>(d);
                // A file is selected first, so the cancel has a pending choice to throw away.
                box->FilesBox->setSelected(0, true);
                if (closeBox) {
                    box->close();
                } else {
                    QTest::mouseClick(box->Cancel, Qt::LeftButton);
                }
            });
            f.w().Add_file_procedure();
            QVERIFY(script.finished());
            QCOMPARE(readAll(f.host("work/old.zip")), before);
            QCOMPARE(f.w().StatusPanel->text(), status);
            QCOMPARE(f.w().ListView1Items->rowCount(), 1);
            QVERIFY(f.w().ControlsEnabled);
        }
    }

    // The button is off while the menu item is on. Triggering the menu must still open nothing, so
    // the command follows the button's state.
    void addMenuDoesNothingWhileButtonDisabled() {
        CommandFixture f;
        f.open("work/new.zip");
        f.w().EnableControls(true);
        f.w().AddFile_button->setEnabled(false);
        f.w().Menu("MNUAdd", 6)->setEnabled(true);
        DialogScript script; // no dialog may open
        f.w().Menu("MNUAdd", 6)->trigger();
        // The 50 ms wait lets DialogScript's 5 ms poll notice any dialog the trigger might have
        // opened, so an empty seen list is meaningful.
        QTest::qWait(50);
        QVERIFY(script.seen.isEmpty());
    }

    // With the help pointer set, the click must only show help. No dialog opens, the pointer
    // returns to 0, and no archive is made.
    void whatsThisClickShowsHelpOnly() {
        CommandFixture f;
        f.open("work/new.zip");
        f.w().EnableControls(true);
        f.w().setMousePointer(form_runtime::mouse::vbArrowQuestion);
        DialogScript script;
        f.w().AddFile_button->click();
        QTest::qWait(50);
        QVERIFY(script.seen.isEmpty());
        QCOMPARE(f.w().MousePointer(), 0);
        QVERIFY(!QFile::exists(f.host("work/new.zip")));
    }

    void completionBoxOnlyInMultiDiskMode_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QString>("box");
        const QString a = "Add operation completed. You can test the archive by closing it first "
                          "and then selecting the test option from the File menu.";
        const QString b = "Add operation completed. Because you are in Multidisk-Mode, you can "
                          "only test the archive by closing it first and then selecting the test "
                          "option from the File menu.";
        QTest::newRow("files, multi-disk") << "files" << true << a;
        QTest::newRow("files") << "files" << false << "";
        QTest::newRow("folder, multi-disk") << "folder" << true << b;
        QTest::newRow("folder") << "folder" << false << "";
        // In multi-disk mode an update still shows no completion box. Only an add of files or of a
        // folder gets one, and each has its own wording.
        QTest::newRow("update, multi-disk") << "update" << true << "";
    }
    void completionBoxOnlyInMultiDiskMode() {
        QFETCH(QString, command);
        QFETCH(bool, multi);
        QFETCH(QString, box);
        CommandFixture f;
        f.write("files/a.txt");
        f.write("files/b.txt");
        if (command == "update") {
            QVERIFY(makeZip(f.host("work/set.zip"), {"a.txt=5"}));
        }
        f.open("work/set.zip");
        // Multi-volume mode brings the "insert the last disk" box, answered before any completion
        // box.
        f.w().MainXz->setMultiVolumeMode(multi);
        form_runtime::MsgBoxHook boxes;
        if (command == "folder") {
            boxes.answer(vb::vbYes); // "The whole Folder of ... are you sure"
        }
        if (multi) {
            boxes.answer(vb::vbOK); // "Please insert the last disk of the set."
        }
        if (!box.isEmpty()) {
            boxes.answer(vb::vbOK);
        }
        DialogScript script;
        if (command == "folder") {
            script.then("AddDirectory", pickFolder(f.files, false));
            f.w().Add_directory();
        } else {
            // An update picks b.txt, which the archive does not hold yet. A plain add picks a.txt.
            script.then("Filebox", pickFiles(f.files, {command == "update" ? "b.txt" : "a.txt"}));
            if (command == "update") {
                f.w().MNUUpdate_Click();
            } else {
                f.w().Add_file_procedure();
            }
        }
        QVERIFY(script.finished());
        QStringList texts;
        for (const auto &record : boxes.boxes()) {
            texts << record.text;
        }
        // Exactly one completion box is wanted when box is set, and none otherwise. When present
        // it must be the last box, with no icon and only an OK button.
        const auto completion = std::count_if(texts.begin(), texts.end(), [](const QString &t) {
            return t.startsWith("Add operation completed.");
        });
        QCOMPARE(int(completion), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty()) {
            QCOMPARE(texts.last(), box);
            QCOMPARE(boxes.boxes().last().icon(), 0);
            QCOMPARE(boxes.boxes().last().buttonSet(), vb::vbOKOnly);
        }
    }

    void updateTextsAndNoDelete() {
        CommandFixture f;
        f.write("files/a.txt");
        // This is an archive with no entries but with a comment, so ListedEntryCount is 0. The
        // comment surviving shows the update wrote into this file rather than deleting it and
        // making a new one.
        QVERIFY(makeEmptyZipWithComment(f.host("work/empty.zip"), "keep me"));
        f.open("work/empty.zip");
        QCOMPARE(core::ZipDeclare.ListedEntryCount, 0);
        DialogScript script;
        script.then("Filebox", [&](QDialog *d) {
            QCOMPARE(d->windowTitle(), QString("Update Files"));
            pickFiles(f.files, {"a.txt"})(d);
        });
        f.w().MNUUpdate_Click();
        QVERIFY(script.finished());
        QCOMPARE(zipComment(f.host("work/empty.zip")), QString("keep me"));
        QCOMPARE(zipNames(f.host("work/empty.zip")), QStringList{"a.txt"});
        // The update mode flag must be cleared again once the command ends.
        QVERIFY(!core::ZipDeclare.FileboxUpdateMode);
    }

    // Utilities, "De&lete Files ..." opens the file picker in its delete mode; the picker
    // deletes from the disk itself and the window is neither locked nor listed again.
    void deleteFilesOpensThePickerInDeleteMode() {
        CommandFixture f;
        f.write("files/old.log");
        f.write("files/keep.txt");
        QVERIFY(makeZip(f.host("work/a.zip"), {"one.txt"}));
        f.open("work/a.zip");
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        // The menu item at index 22 of "Delete" is the Utilities command. It must be enabled for a
        // window that is shown with an open archive.
        QVERIFY(f.menu("Delete", 22)->isEnabled());
        form_runtime::MsgBoxHook boxes;
        // The one Yes answers the picker's own confirmation listing the files to delete.
        boxes.answer(vb::vbYes);
        bool deleteMode = false;
        DialogScript script;
        script.then("Filebox", [&](QDialog *d) {
            auto *box = qobject_cast<Filebox *>(d);
            QVERIFY(box);
            deleteMode = box->deleteMode();
            QCOMPARE(box->windowTitle(), QStringLiteral("Delete Files"));
            box->Dir1->setPath(f.files);
            for (int i = 0; i < box->FilesBox->listCount(); ++i) {
                box->FilesBox->setSelected(i, box->FilesBox->list(i) == "old.log");
            }
            // In delete mode the add button deletes the selection. Cancel then closes the picker,
            // which stays open after a delete.
            QTest::mouseClick(box->add_btn, Qt::LeftButton); // "Delete", confirmed Yes
            QTest::mouseClick(box->Cancel, Qt::LeftButton);
        });
        f.menu("Delete", 22)->trigger();
        QVERIFY(script.finished());
        QVERIFY(deleteMode);
        QCOMPARE(boxes.boxes().size(), 1);
        QVERIFY(boxes.boxes()[0].text.startsWith("You are about to Delete the folowing files: "));
        QVERIFY(!QFile::exists(f.host("files/old.log")));
        QVERIFY(QFile::exists(f.host("files/keep.txt")));
        QVERIFY(!core::ZipDeclare.FileboxDeleteMode);
        QVERIFY(!core::ZipDeclare.BusyAnimation);
        QVERIFY(f.w().ControlsEnabled);
        // The listing still has its one row, and the busy flag and delete mode are off, so the
        // window was neither locked nor listed again.
        QCOMPARE(f.w().ListView1Items->rowCount(), 1);
    }

    // Before an add into an archive that lists no entries, only a 0-byte file or a file the
    // engine reads as a valid empty archive without a comment is deleted; any other file stays
    // (a commented empty archive receives the add) and the engine's result is shown, at the
    // opening (the listing reads every file) and at the add.
    void emptyArchiveDelete_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QString>("error");
        QTest::newRow("valid empty archive") << "empty" << QStringList{"a.txt"} << ""
                                             << "";
        QTest::newRow("0-byte file") << "zero" << QStringList{"a.txt"} << ""
                                     << "";
        QTest::newRow("commented empty archive kept")
            << "commented" << QStringList{"a.txt"} << "old"
            << "";
        QTest::newRow("damaged archive kept") << "damaged" << QStringList{"<error>"} << ""
                                              << "corrupted";
        QTest::newRow("text file opened by mistake") << "text" << QStringList{"<error>"} << ""
                                                     << "corrupted";
        QTest::newRow("archive with unlisted entries")
            << "unlisted" << QStringList{"a.txt", "old.txt"} << ""
            << "";
        QTest::newRow("listed archive") << "listed" << QStringList{"a.txt", "old.txt"} << ""
                                        << "";
    }
    void emptyArchiveDelete() {
        QFETCH(QString, kind);
        QFETCH(QStringList, after);
        QFETCH(QString, comment);
        QFETCH(QString, error);
        CommandFixture f;
        f.write("files/a.txt");
        const QString zip = f.host("work/target.zip");
        // Each kind writes a different file at the same path before it is opened. Only "empty" and
        // "zero" are expected to be deleted, so the add makes a fresh archive with no comment.
        if (kind == "empty") {
            QVERIFY(makeEmptyZipWithComment(zip, ""));
        } else if (kind == "commented") {
            QVERIFY(makeEmptyZipWithComment(zip, "old"));
        } else if (kind == "zero") {
            f.write("work/target.zip", "");
        } else if (kind == "damaged") {
            QVERIFY(makeZip(zip, {"old.txt=4000"}));
            QByteArray bytes = readAll(zip);
            // Python writes no archive comment here, so the end record is the file's last 22
            // bytes. Cutting 30 removes it along with the tail of the central directory.
            bytes.chop(30); // the end record is gone
            f.write("work/target.zip", bytes);
        } else if (kind == "text") {
            f.write("work/target.zip", "my notes, not an archive\n");
        } else {
            QVERIFY(makeZip(zip, {"old.txt=40"}));
        }
        form_runtime::MsgBoxHook boxes;
        // Damaged and text files each raise the engine's "corrupted" result twice, once at the
        // opening listing and once at the add. Both boxes are answered OK.
        const bool broken = kind == "damaged" || kind == "text";
        if (broken) {
            boxes.answer(vb::vbOK); // the engine's result for the listing
            boxes.answer(vb::vbOK); // and for the add
        }
        // The file is hidden during the opening so the listing finds nothing. It is then put back,
        // with its old.txt entry, before the add.
        if (kind == "unlisted") {
            // Opened while the file was not there yet, so nothing was listed.
            QFile::rename(zip, zip + ".away");
            f.open("work/target.zip");
            QFile::rename(zip + ".away", zip);
        } else {
            f.open("work/target.zip");
        }
        // Only "listed" lists its entry. Every other kind reaches the add with a count of 0, which
        // is the case the delete decision applies to.
        QCOMPARE(core::ZipDeclare.ListedEntryCount, kind == "listed" ? 1 : 0);
        const QByteArray before = readAll(zip);
        DialogScript script;
        script.then("Filebox", pickFiles(f.files, {"a.txt"}));
        f.w().Add_file_procedure();
        QVERIFY(script.finished());
        QCOMPARE(zipNames(zip), after);
        // A broken file must stay byte for byte as it was. For the others, the comment shows which
        // file received the add: "old" survives only in the kept commented archive.
        if (broken) {
            QCOMPARE(readAll(zip), before);
        } else {
            QCOMPARE(zipComment(zip), comment);
        }
        QCOMPARE(boxes.boxes().size(), error.isEmpty() ? 0 : 2);
        for (const auto &box : boxes.boxes()) {
            // With an empty error string, contains() is true for every text. Such rows are checked
            // only by the box count above.
            QVERIFY2(box.text.contains(error), qPrintable(box.text));
        }
        QVERIFY(f.w().ControlsEnabled);
    }

    // The file specification list of a whole folder for the four combinations of the
    // sub-folder choice and the folder-name option.
    void folderSpecList_data() {
        QTest::addColumn<bool>("subs");
        QTest::addColumn<bool>("folderName");
        QTest::newRow("no subs, no name") << false << false;
        QTest::newRow("no subs, name") << false << true;
        QTest::newRow("subs, no name") << true << false;
        QTest::newRow("subs, name") << true << true;
    }
    void folderSpecList() {
        QFETCH(bool, subs);
        QFETCH(bool, folderName);
        CommandFixture f;
        for (const char *n : {"files/one.txt", "files/two.txt", "files/three.txt",
                              "files/sub/deep.txt", "files/.hidden"}) {
            f.write(QLatin1String(n));
        }
        auto &zd = core::ZipDeclare;
        zd.AddFolderPath = f.files;
        zd.ProgramOptions.IncludeDirectories = subs;
        zd.ProgramOptions.IncludeFolderName = folderName;
        // folderSpecList reads AddFolderPath and the two options from ZipDeclare, so these are set
        // directly with no dialog.
        const QString list = f.w().folderSpecList();
        if (!subs) {
            // Without sub-folders the list is a single pattern, *.*, prefixed with the folder path
            // when the folder name is wanted.
            QCOMPARE(list, folderName ? f.files + "*.*" : QString("*.*"));
            return;
        }
        // With sub-folders the list is a run of items, each preceded by a character 13. It holds
        // the three visible files and the folder sub but not sub's contents or .hidden, which
        // makes 4.
        QVERIFY(list.startsWith(QChar(13)));
        QStringList items = list.mid(1).split(QChar(13));
        QCOMPARE(items.size(), 4);
        const QString prefix = folderName ? f.files : QString();
        for (const QString &item : items) {
            QVERIFY2(item.startsWith(prefix), qPrintable(item));
        }
        for (QString &item : items) {
            item = item.mid(prefix.size());
        }
        items.sort();
        // After the prefix is stripped and the items sorted, they are one.txt, sub, three.txt and
        // two.txt.
        QCOMPARE(items, (QStringList{"one.txt", "sub", "three.txt", "two.txt"}));
        // With hidden entries wanted, the hidden file joins the listing.
        zd.ProgramOptions.IncludeHidden = true;
        QVERIFY(f.w().folderSpecList().contains(QString(QChar(13)) + prefix + ".hidden"));
    }

    void wholeFolderWithSubfolders_data() {
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("subs");
        QTest::addColumn<QStringList>("names");
        // The add with sub-folders stores folder entries too, sub/ and the empty sub/empty/,
        // besides the files.
        const QStringList deep{"one.txt", "sub/", "sub/deep.txt", "sub/empty/"};
        QTest::newRow("dialog turns sub-folders on") << false << true << deep;
        QTest::newRow("dialog turns them off") << true << false << QStringList{"one.txt"};
    }
    void wholeFolderWithSubfolders() {
        QFETCH(bool, option);
        QFETCH(bool, subs);
        QFETCH(QStringList, names);
        CommandFixture f;
        f.write("files/one.txt");
        f.write("files/sub/deep.txt");
        QDir().mkpath(f.host("files/sub/empty"));
        auto &options = core::ZipDeclare.ProgramOptions;
        options.IncludeDirectories = option;
        core::SetIniSection("Options", "BRANWY.INI");
        // The option is written to the settings file as well, and the file's bytes are kept, to
        // prove the dialog's choice is never written back.
        core::WriteIniString("IncludeDirectories", option ? "true" : "false");
        const QString ini = platform::toHostPath("C:\\WINDOWS\\BRANWY.INI");
        const QByteArray settings = readAll(ini);
        f.open("work/folder.zip");
        // Both start opposite to the expected value. If no GlobalStatus event fires during the
        // add, the comparisons below fail.
        bool duringOption = !subs;
        bool duringSwitch = !subs;
        auto c = QObject::connect(f.w().MainXz, &ZipEngine::GlobalStatus, f.w().MainXz, [&] {
            // Sampled while the add runs, the option and the engine's switch must both follow the
            // dialog's choice for this add only. Afterwards the option is back to its stored
            // value.
            duringOption = options.IncludeDirectories;
            duringSwitch = f.w().MainXz->SubfolderSwitchA();
        });
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbYes);
        DialogScript script;
        script.then("AddDirectory", pickFolder(f.files, subs));
        f.w().Menu("MNUAddDirectory", 7)->trigger();
        QObject::disconnect(c);
        QVERIFY(script.finished());
        QCOMPARE(zipNames(f.host("work/folder.zip")), names);
        QCOMPARE(duringOption, subs);
        QCOMPARE(duringSwitch, subs);
        QCOMPARE(options.IncludeDirectories, option);
        QCOMPARE(readAll(ini), settings);
        QCOMPARE(f.w().StatusPanel->text(), f.w().StatusText);
        // After the add: switches off, list emptied, the default folder current.
        QVERIFY(!f.w().MainXz->SubfolderSwitchA() && !f.w().MainXz->SubfolderSwitchB() &&
                !f.w().MainXz->UseStoredPaths() && !f.w().MainXz->AddHiddenFiles());
        QCOMPARE(f.w().MainXz->FileSpecList(), QString());
        QCOMPARE(platform::CurDir() + "\\", f.work);
        QVERIFY(f.w().ControlsEnabled);
    }

    // What the engine cannot add from a whole folder, a named pipe and a sub-folder it may not
    // read, brings a box each with its reason, and the add ends with the access message; the
    // rest is added.
    void wholeFolderReportsWhatCannotBeAdded() {
        CommandFixture f;
        f.write("files/one.txt");
        f.write("files/noread/inside.txt");
        // A named pipe and a folder with no permissions give the engine two things it cannot open.
        // The scope guard restores 0755 so the temporary tree can still be removed.
        QCOMPARE(::mkfifo(QFile::encodeName(f.host("files/pipe")).constData(), 0600), 0);
        const QByteArray noread = QFile::encodeName(f.host("files/noread"));
        QCOMPARE(::chmod(noread.constData(), 0), 0);
        const auto readable = qScopeGuard([&] { ::chmod(noread.constData(), 0755); });
        test_support::PermissionBits bits;
        // When PermissionBits reports the permission bits unusable here, the test is skipped with
        // the reason it gives.
        if (!bits.ok()) {
            QSKIP(qPrintable(bits.why()));
        }
        core::ZipDeclare.ProgramOptions.IncludeDirectories = true;
        f.open("work/folder.zip");
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbYes); // "... will be added"
        for (int i = 0; i < 3; ++i) {
            boxes.answer(vb::vbOK); // two skipped, and the result
        }
        DialogScript script;
        script.then("AddDirectory", pickFolder(f.files, true));
        f.w().Menu("MNUAddDirectory", 7)->trigger();
        QVERIFY(script.finished());
        QVERIFY(boxes.verifyAllAnswered());
        // The unreadable folder is named with a trailing backslash and the pipe without one. The
        // access message comes last, with the critical icon.
        QCOMPARE(form_runtime::textsOf(boxes.boxes()).mid(1),
                 (QStringList{"Skipping file " + f.files + "noread\\ Unable to open.",
                              "Skipping file " + f.files + "pipe Unable to open.",
                              "Could not access the ZIP file or one of the files to process."}));
        QCOMPARE(boxes.boxes().last().icon(), vb::vbCritical);
        QCOMPARE(zipNames(f.host("work/folder.zip")), QStringList{"one.txt"});
        QVERIFY(f.w().ControlsEnabled);
    }

    void emptyFolderWithSubfolders() {
        CommandFixture f;
        QDir().mkpath(f.host("files/nothing"));
        f.open("work/e.zip");
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbYes); // confirmation
        boxes.answer(vb::vbOK);  // "Nothing to ADD"
        DialogScript script;
        script.then("AddDirectory", pickFolder(f.files + "nothing", true));
        f.w().Add_directory();
        QVERIFY(script.finished());
        // The first box is the confirmation. The second must be "Nothing to ADD", since the chosen
        // folder is empty.
        QCOMPARE(boxes.boxes().at(1).text, QString("Nothing to ADD"));
        QCOMPARE(boxes.boxes().at(1).icon(), vb::vbInformation);
        QCOMPARE(f.w().StatusText, f.w().StatusPanel->text());
        QVERIFY(f.w().ControlsEnabled);
    }

    void driveRoot_data() {
        QTest::addColumn<bool>("subs");
        QTest::addColumn<int>("calls");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one pattern") << false << 1 << QStringList{"a.txt", "b.txt"};
        // With sub-folders the drive root is added in three engine calls, matching the three
        // entries at its top: a.txt, b.txt and sub. Without them it takes one call with a single
        // pattern.
        QTest::newRow("entry by entry")
            << true << 3 << QStringList{"a.txt", "b.txt", "sub/", "sub/c.txt"};
    }
    void driveRoot() {
        QFETCH(bool, subs);
        QFETCH(int, calls);
        QFETCH(QStringList, names);
        CommandFixture f;
        f.write("disk/a.txt");
        f.write("disk/b.txt");
        f.write("disk/sub/c.txt");
        // D: is mapped to the host folder disk, so the dialog can be given a Windows drive root.
        platform::mapDrive('D', f.host("disk"));
        f.open("work/disk.zip");
        core::ZipDeclare.ProgramOptions.IncludeDirectories = subs;
        QStringList announced;
        auto c = QObject::connect(f.w().MainXz, &ZipEngine::GlobalStatus, f.w().MainXz, [&] {
            // At every progress event the entry-by-entry flag must match the sub-folder choice. A
            // mismatch is recorded rather than failing inside the engine's signal.
            if (core::ZipDeclare.AddingEntryByEntry != subs) {
                announced << "<switch wrong>";
            }
        });
        CallCounter counter(f.w());
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbYes); // "Whole Disk D: will be added ..."
        DialogScript script;
        script.then("AddDirectory", [&](QDialog *d) {
            auto *dialog = qobject_cast<AddDirectory *>(d);
            dialog->Directory->setPath("D:\\");
            QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        });
        f.w().Add_directory();
        QObject::disconnect(c);
        QVERIFY(script.finished());
        QVERIFY(announced.isEmpty());
        QVERIFY2(boxes.boxes().first().text.startsWith("Whole Disk D: "),
                 qPrintable(boxes.boxes().first().text));
        QCOMPARE(counter.calls, calls);
        QCOMPARE(zipNames(f.host("work/disk.zip")), names);
        // After the add the entry-by-entry flag, the engine switches and the current folder are
        // all restored.
        QVERIFY(!core::ZipDeclare.AddingEntryByEntry);
        QVERIFY(!f.w().MainXz->SubfolderSwitchA() && !f.w().MainXz->UseStoredPaths());
        QCOMPARE(platform::CurDir() + "\\", f.work);
        QVERIFY(f.w().ControlsEnabled);
    }

    void driveRootEntryErrorsAreReportedEach() {
        CommandFixture f;
        f.write("disk/a.txt");
        // Two links point at files that do not exist, so two entries of the root fail while a.txt
        // is added.
        QVERIFY(QFile::link(f.host("disk/gone.txt"), f.host("disk/b-link.txt")));
        QVERIFY(QFile::link(f.host("disk/gone2.txt"), f.host("disk/c-link.txt")));
        platform::mapDrive('D', f.host("disk"));
        f.open("work/disk.zip");
        core::ZipDeclare.ProgramOptions.IncludeDirectories = true;
        // AddHardDrive is called directly, so the state the command would set up first is set by
        // hand. That state is the folder path, both switches and the disabled controls.
        core::ZipDeclare.AddFolderPath = "D:\\";
        f.w().MainXz->setSubfolderSwitchA(true);
        f.w().MainXz->setUseStoredPaths(true);
        // This hook takes whatever boxes come, without queued answers. The test then counts the
        // ones whose text mentions adding: one per dangling link.
        form_runtime::MsgBoxHook boxes(
            [](const QString &) {}); // the skip boxes and result boxes come as they come
        f.w().EnableControls(false);
        f.w().AddHardDrive();
        int adding = 0;
        for (const auto &record : boxes.boxes()) {
            if (record.text.contains("adding")) {
                ++adding;
            }
        }
        QCOMPARE(adding, 2); // one box per failing entry
        QCOMPARE(zipNames(f.host("work/disk.zip")), QStringList{"a.txt"});
        // The controls were disabled before the call, so their being enabled shows that
        // AddHardDrive re-enables them on its own.
        QVERIFY(f.w().ControlsEnabled);
    }

    void emptyDriveRootWithSubfolders() {
        CommandFixture f;
        QDir().mkpath(f.host("floppy"));
        platform::mapDrive('E', f.host("floppy"));
        f.open("work/disk.zip");
        core::ZipDeclare.ProgramOptions.IncludeDirectories = true;
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbYes);
        boxes.answer(vb::vbOK);
        DialogScript script;
        script.then("AddDirectory", [&](QDialog *d) {
            auto *dialog = qobject_cast<AddDirectory *>(d);
            dialog->Directory->setPath("E:\\");
            QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
        });
        f.w().Add_directory();
        QVERIFY(script.finished());
        // An empty drive root with sub-folders reports "Nothing to do." It makes no archive and
        // leaves the entry-by-entry state and the switch off.
        QCOMPARE(boxes.boxes().at(1).text, QString("Nothing to do."));
        QCOMPARE(boxes.boxes().at(1).icon(), vb::vbInformation);
        QVERIFY(!QFile::exists(f.host("work/disk.zip")));
        QVERIFY(!core::ZipDeclare.AddingEntryByEntry);
        QVERIFY(!f.w().MainXz->SubfolderSwitchA());
        QVERIFY(f.w().ControlsEnabled);
        QVERIFY(f.w().NewZip_button->isEnabled());
    }
};

// QTEST_MAIN makes the application object the window and its dialogs need.
QTEST_MAIN(AddingTest)
#include "tst_adding.moc"
