// The file picker in its three modes: the lists it returns, its messages, the pattern box, and
// in delete mode the files it deletes, the open archive it spares and the folder button.

#include "DialogTestSupport.h"

#include "dialogs/DialogPaths.h"
#include "dialogs/Filebox.h"
#include "form_runtime/DirListBox.h"
#include "form_runtime/DriveListBox.h"
#include "form_runtime/FileListBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>

using core::ZipDeclare;
using dialogtest::clickItem;
using dialogtest::doubleClickItem;
using dialogtest::filesIn;
using dialogtest::itemTexts;
using dialogtest::runModal;
using dialogtest::writeFile;
using form_runtime::MsgBoxHook;

namespace {

const QString CR(QChar(13));

/// A folder on C: holding A.TXT, B.TXT, C.DOC and D.ZIP, made the current folder.
QString folderWithFiles() {
    // Each call gets a new, empty DATA folder, so every test starts with exactly these four files
    // and no others.
    const QString folder = dialogtest::freshFolder(QStringLiteral("DATA"));
    for (const char *name : {"A.TXT", "B.TXT", "C.DOC", "D.ZIP"}) {
        writeFile(folder + QLatin1Char('\\') + QLatin1String(name));
    }
    // The box reads the current folder when it is built, which is why pickedLists can compare
    // folderPrefix with this folder plus one backslash.
    platform::ChDir(folder);
    return folder;
}

// Test-side choice of mode; only the Filebox flags in ZipDeclare carry it into the dialog.
enum class Mode { Add, Update, Delete };

// Delete sets only FileboxDeleteMode and Update only FileboxUpdateMode; Add clears both, so no
// flag is left over from an earlier row.
void setMode(Mode mode) {
    ZipDeclare.FileboxUpdateMode = mode == Mode::Update;
    ZipDeclare.FileboxDeleteMode = mode == Mode::Delete;
}

} // namespace

// QtTest calls init before and cleanup after each test function, and for data-driven tests around
// each data row, so each case gets a new main window stub.
class TestFilebox : public QObject {
    Q_OBJECT

private slots:
    void init() { m_main = dialogtest::freshProgram(); }
    void cleanup() { m_main.reset(); }

    void pickedLists_data();
    void pickedLists();
    void pathsAtADriveRootHaveOneBackslash();
    void captionsAndTopicsFollowTheMode_data();
    void captionsAndTopicsFollowTheMode();
    void nothingToPickKeepsTheDialogOpen();
    void cancelAndCloseBox_data();
    void cancelAndCloseBox();
    void patternBox();
    void invalidTypedPatternIsEmptied();
    void unavailableDriveOffersRetryAndCancel();
    void placedBelowTheMainWindowsFrame();

    void deleteAsksThenDeletesTheSelection();
    void deleteAnsweredNoKeepsEverything();
    void deleteSparesTheOpenArchive();
    void deleteAllOfType();
    void fileThatCannotBeDeletedStopsTheDeletion();
    void deleteTakesOnlyTheNameSpeltSo();
    void folderButton_data();
    void folderButton();
    void folderButtonRemovesTheFolder();
    void doubleClickDeleteLeavesTheFolderButton();
    void containsFiles_data();
    void containsFiles();

private:
    // Owner of the stub main window: its window is the box's parent and placement reference, and
    // its engine holds the archive path that delete mode must spare.
    std::unique_ptr<dialogtest::MainWindowStub> m_main;
};

void TestFilebox::pickedLists_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("lastHasReturn");

    // Add and a double-click put a carriage return after every path; "Add all of Type" none
    // after the last.
    QTest::newRow("add two selected") << int(Mode::Add) << "add"
                                      << "" << true;
    // Update mode uses the same button and the same list format as Add; only its captions and
    // topics differ.
    QTest::newRow("update two selected") << int(Mode::Update) << "add"
                                         << "" << true;
    // The exact text of a list entry, so findText finds it and the test takes the activated path.
    QTest::newRow("add all of type chosen") << int(Mode::Add) << "all"
                                            << "*.TXT (Text Files)" << false;
    // Not a list entry, so it is typed; its lower case still lists A.TXT and B.TXT, which shows
    // that matching ignores letter case.
    QTest::newRow("update all of type typed") << int(Mode::Update) << "all"
                                              << "*.txt" << false;
    QTest::newRow("double-click") << int(Mode::Add) << "dblclick"
                                  << "" << true;
}

void TestFilebox::pickedLists() {
    QFETCH(int, mode);
    QFETCH(QString, action);
    QFETCH(QString, pattern);
    QFETCH(bool, lastHasReturn);
    const QString folder = folderWithFiles();
    setMode(Mode(mode));
    // Constructing the box clears BusyAnimation; a finished pick sets it again, as checked after
    // the dialog closes.
    Filebox box;
    QCOMPARE(box.folderPrefix(), folder + QLatin1Char('\\'));
    QCOMPARE(ZipDeclare.BusyAnimation, false);

    // The lambda drives the box while it is open; in each case here it ends with an action that
    // closes the box.
    runModal(box, [&] {
        if (!pattern.isEmpty()) {
            // For "*.TXT (Text Files)" findText returns a valid index; for "*.txt" it returns -1
            // and the else branch types the text instead.
            const int index = box.FilePattern->findText(pattern);
            if (index >= 0) {
                box.FilePattern->setCurrentIndex(index);
                // setCurrentIndex alone does not emit activated, which Qt emits only on a user
                // choice, so the test emits it for the box to react to.
                emit box.FilePattern->activated(index);
            } else {
                // Selecting first makes keyClicks replace "*.* (All Files)" rather than append to
                // it.
                box.FilePattern->lineEdit()->selectAll();
                QTest::keyClicks(box.FilePattern->lineEdit(), pattern);
            }
            // Either route filters C.DOC and D.ZIP out of the list.
            QCOMPARE(itemTexts(box.FilesBox), (QStringList{"A.TXT", "B.TXT"}));
        }
        if (action == QLatin1String("add")) {
            clickItem(box.FilesBox, QStringLiteral("A.TXT"));
            clickItem(box.FilesBox, QStringLiteral("B.TXT"));
            // Two single clicks leave two items selected, so a click adds to the selection rather
            // than replacing it.
            QCOMPARE(box.NumFilesSelected(), 2);
            QTest::mouseClick(box.add_btn, Qt::LeftButton);
        } else if (action == QLatin1String("all")) {
            QTest::mouseClick(box.Add_ALL, Qt::LeftButton);
        } else {
            clickItem(box.FilesBox, QStringLiteral("A.TXT"));
            // The expected list names both A.TXT and B.TXT, so a double-click picks the whole
            // selection, not only the item under the mouse.
            doubleClickItem(box.FilesBox, QStringLiteral("B.TXT"));
        }
    });

    // Example with folder C:\DATA: "C:\DATA\A.TXT" CR "C:\DATA\B.TXT", plus a trailing CR for add
    // and double-click.
    QString expected = folder + "\\A.TXT" + CR + folder + "\\B.TXT";
    if (lastHasReturn) {
        expected += CR;
    }
    QCOMPARE(ZipDeclare.FileboxFileList, expected);
    QCOMPARE(ZipDeclare.FileboxCancelled, false);
    // After a pick BusyAnimation is true and both mode flags have been cleared by the box.
    QCOMPARE(ZipDeclare.BusyAnimation, true);
    QCOMPARE(ZipDeclare.FileboxUpdateMode, false);
    QCOMPARE(ZipDeclare.FileboxDeleteMode, false);
    // Only FileboxFileList carries the result; the four files are still on disk.
    QCOMPARE(filesIn(folder).size(), 4); // picking never touches the files
}

void TestFilebox::pathsAtADriveRootHaveOneBackslash() {
    writeFile(QStringLiteral("C:\\ROOTFILE.TXT"));
    platform::ChDir(QStringLiteral("C:\\"));
    Filebox box;
    // At a root the current folder already ends in a backslash, so the prefix is "C:\" and not
    // "C:\\".
    QCOMPARE(box.folderPrefix(), QStringLiteral("C:\\"));
    runModal(box, [&] {
        clickItem(box.FilesBox, QStringLiteral("ROOTFILE.TXT"));
        QTest::keyClick(&box, Qt::Key_Return); // the default button
    });
    // The same format as in pickedLists: one path, then a carriage return.
    QCOMPARE(ZipDeclare.FileboxFileList, "C:\\ROOTFILE.TXT" + CR);
}

void TestFilebox::captionsAndTopicsFollowTheMode_data() {
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("erase");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("allButton");
    QTest::addColumn<int>("firstTopic");

    // firstTopic is the base for the four mode-dependent controls: in add mode FilePattern has 76,
    // FilesBox 77, add_btn 78 and Add_ALL 79.
    QTest::newRow("add") << false << false << "Add files to ZIP"
                         << "Type of files to Add:"
                         << "Add"
                         << "Add all of Type" << 76;
    QTest::newRow("update") << true << false << "Update Files"
                            << "Type of files to Update:"
                            << "Update"
                            << "Update all of Type" << 85;
    QTest::newRow("delete") << false << true << "Delete Files"
                            << "Type of files to Delete:"
                            << "Delete"
                            << "Delete all of Type" << 80;
    // With both flags set the box takes delete's texts and topics, so the delete flag is checked
    // first.
    QTest::newRow("delete wins over update") << true << true << "Delete Files"
                                             << "Type of files to Delete:"
                                             << "Delete"
                                             << "Delete all of Type" << 80;
}

void TestFilebox::captionsAndTopicsFollowTheMode() {
    QFETCH(bool, update);
    QFETCH(bool, erase);
    QFETCH(QString, caption);
    QFETCH(QString, frame);
    QFETCH(QString, button);
    QFETCH(QString, allButton);
    QFETCH(int, firstTopic);
    ZipDeclare.FileboxUpdateMode = update;
    ZipDeclare.FileboxDeleteMode = erase;
    Filebox box;
    QCOMPARE(box.windowTitle(), caption);
    QCOMPARE(box.Frame1->title(), frame);
    QCOMPARE(box.add_btn->text(), button);
    QCOMPARE(box.Add_ALL->text(), allButton);
    // The box shows "*.* (All Files)" while entry 0 is "*.*   (All Files)"; the list filter at
    // start is the bare "*.*", not the five-character cut that patternBox gets from choosing entry
    // 0.
    QCOMPARE(box.FilePattern->currentText(), QStringLiteral("*.* (All Files)"));
    QCOMPARE(box.FilePattern->count(), 7);
    QCOMPARE(box.FilePattern->itemText(0), QStringLiteral("*.*   (All Files)"));
    QCOMPARE(box.FilesBox->pattern(), QStringLiteral("*.*"));
    using form_runtime::helpContextID;
    QCOMPARE(helpContextID(box.FilePattern), firstTopic);
    QCOMPARE(helpContextID(box.FilesBox), firstTopic + 1);
    QCOMPARE(helpContextID(box.add_btn), firstTopic + 2);
    QCOMPARE(helpContextID(box.Add_ALL), firstTopic + 3);
    // These four topics are the same in every mode.
    QCOMPARE(helpContextID(box.Drive1), 997);
    QCOMPARE(helpContextID(box.Dir1), 996);
    QCOMPARE(helpContextID(box.Cancel), 999);
    QCOMPARE(helpContextID(box.DFold), 84);
    QVERIFY(box.windowFlags() & Qt::WindowContextHelpButtonHint);
    QVERIFY(!(box.windowFlags() & Qt::WindowMinMaxButtonsHint));
    QVERIFY(box.add_btn->isDefault());
    // The folder button is hidden in every mode until delete mode empties a folder.
    QVERIFY(box.DFold->isHidden());
}

void TestFilebox::nothingToPickKeepsTheDialogOpen() {
    const QString folder = folderWithFiles();
    Filebox box;
    // Each hook.answer queues the reply for the next message box, so it is queued before the click
    // that raises that box.
    MsgBoxHook hook;
    runModal(box, [&] {
        hook.answer(vb::vbOK);
        QTest::mouseClick(box.add_btn, Qt::LeftButton);
        // With nothing selected the box stays open after the message.
        QVERIFY(box.isVisible());

        // A double-click on the empty space below the files selects nothing and says nothing.
        QTest::mouseDClick(box.FilesBox->viewport(), Qt::LeftButton, {},
                           QPoint(5, box.FilesBox->viewport()->height() - 3));
        QVERIFY(box.isVisible());

        // Add all of Type in a folder with nothing of the type.
        box.FilePattern->lineEdit()->selectAll();
        QTest::keyClicks(box.FilePattern->lineEdit(), QStringLiteral("*.PDF"));
        // Typing the pattern re-filters at once; no file matches "*.PDF".
        QCOMPARE(box.FilesBox->listCount(), 0);
        hook.answer(vb::vbOK);
        QTest::mouseClick(box.Add_ALL, Qt::LeftButton);
        QVERIFY(box.isVisible());
        QTest::mouseClick(box.Cancel, Qt::LeftButton);
    });
    // Only two messages came, so the double-click on empty space raised none.
    QCOMPARE(hook.boxes().size(), 2);
    QCOMPARE(hook.boxes()[0].text, QStringLiteral("No files Selected"));
    QCOMPARE(hook.boxes()[0].buttons, vb::vbOKOnly);
    QCOMPARE(hook.boxes()[1].text, QStringLiteral("No files of Type"));
    QCOMPARE(hook.boxes()[1].buttons, vb::vbOKOnly);
    // Cancel after those messages still counts as cancelling.
    QCOMPARE(ZipDeclare.FileboxCancelled, true);
}

void TestFilebox::cancelAndCloseBox_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("busyAfter");

    // busyAfter: cancelling add or update leaves BusyAnimation true, while cancelling in delete
    // mode leaves it false.
    QTest::newRow("add, Cancel") << int(Mode::Add) << "cancel" << true;
    QTest::newRow("add, Esc") << int(Mode::Add) << "esc" << true;
    QTest::newRow("update, close box") << int(Mode::Update) << "closebox" << true;
    QTest::newRow("delete, Cancel") << int(Mode::Delete) << "cancel" << false;
    QTest::newRow("delete, close box") << int(Mode::Delete) << "closebox" << false;
}

void TestFilebox::cancelAndCloseBox() {
    QFETCH(int, mode);
    QFETCH(QString, how);
    QFETCH(bool, busyAfter);
    folderWithFiles();
    // Stale values are set before construction to show that the constructor clears the list and
    // BusyAnimation.
    ZipDeclare.FileboxFileList = QStringLiteral("left over");
    ZipDeclare.BusyAnimation = true;
    setMode(Mode(mode));
    Filebox box;
    QCOMPARE(ZipDeclare.FileboxFileList, QString());
    QCOMPARE(ZipDeclare.BusyAnimation, false);
    runModal(box, [&] {
        // The selection exists when the box is dismissed, yet FileboxFileList stays empty.
        clickItem(box.FilesBox, QStringLiteral("A.TXT"));
        if (how == QLatin1String("cancel")) {
            QTest::mouseClick(box.Cancel, Qt::LeftButton);
        } else if (how == QLatin1String("esc")) {
            QTest::keyClick(&box, Qt::Key_Escape);
        } else {
            // Closing the window goes the same way as Cancel.
            box.close();
        }
    });
    QCOMPARE(ZipDeclare.FileboxCancelled, true);
    QCOMPARE(ZipDeclare.FileboxFileList, QString());
    QCOMPARE(ZipDeclare.BusyAnimation, busyAfter);
    // Both flags are cleared by every way of dismissing the box.
    QCOMPARE(ZipDeclare.FileboxUpdateMode, false);
    QCOMPARE(ZipDeclare.FileboxDeleteMode, false);
}

void TestFilebox::patternBox() {
    const QString folder = folderWithFiles();
    // E.zip is lower case so that the ZIP filter has to match regardless of letter case.
    writeFile(folder + "\\E.zip");
    Filebox box;
    runModal(box, [&] {
        const auto choose = [&](int index) {
            box.FilePattern->setCurrentIndex(index);
            emit box.FilePattern->activated(index);
        };
        choose(1); // "*.ZIP (ZIP Files)"
        // Only the part before the parenthesis becomes the list pattern.
        QCOMPARE(box.FilesBox->pattern(), QStringLiteral("*.ZIP"));
        QCOMPARE(itemTexts(box.FilesBox), (QStringList{"D.ZIP", "E.zip"}));
        choose(0); // the first five characters: "*.*" and two blanks
        QCOMPARE(box.FilesBox->pattern(), QStringLiteral("*.*  "));
        // The trailing blanks do not stop the pattern from matching all five files, A to E.
        QCOMPARE(box.FilesBox->listCount(), 5);

        // A typed pattern without a parenthesis is used whole.
        box.FilePattern->lineEdit()->selectAll();
        // Typed text with no parenthesis goes to the list whole; the semicolon separates two
        // patterns here.
        QTest::keyClicks(box.FilePattern->lineEdit(), QStringLiteral("*.txt;*.doc"));
        QCOMPARE(box.FilesBox->pattern(), QStringLiteral("*.txt;*.doc"));
        QCOMPARE(itemTexts(box.FilesBox), (QStringList{"A.TXT", "B.TXT", "C.DOC"}));
        QTest::mouseClick(box.Cancel, Qt::LeftButton);
    });
}

void TestFilebox::invalidTypedPatternIsEmptied() {
    folderWithFiles();
    Filebox box;
    MsgBoxHook hook;
    runModal(box, [&] {
        box.FilePattern->lineEdit()->selectAll();
        QTest::keyClicks(box.FilePattern->lineEdit(), QStringLiteral("*.TXT"));
        hook.answer(vb::vbOK);
        // Appending "|" makes the text "*.TXT|"; the box reports it once, empties the combo and
        // the list pattern, and the list then shows all four files.
        QTest::keyClicks(box.FilePattern->lineEdit(), QStringLiteral("|"));
        QCOMPARE(box.FilePattern->currentText(), QString());
        QCOMPARE(box.FilesBox->pattern(), QString());
        QCOMPARE(box.FilesBox->listCount(), 4);
        QTest::mouseClick(box.Cancel, Qt::LeftButton);
    });
    QCOMPARE(hook.boxes().size(), 1);
    QCOMPARE(hook.boxes()[0].text, QStringLiteral("File Pattern Invalid"));
    QCOMPARE(hook.boxes()[0].buttons, vb::vbOKOnly);
}

void TestFilebox::unavailableDriveOffersRetryAndCancel() {
    const QString folder = folderWithFiles();
    QTemporaryDir gone;
    // A: is mapped to a path inside the temporary folder that is never created, so the drive
    // exists in the list but has no folder behind it.
    platform::mapDrive(QLatin1Char('A'), gone.path() + "/no-medium", true);
    Filebox box;
    MsgBoxHook hook;
    runModal(box, [&] {
        // Retry is answered first, which brings the same message again; Cancel is answered second,
        // which gives up on A:.
        hook.answer(vb::vbRetry);
        hook.answer(vb::vbCancel);
        const int a = box.Drive1->findText(QStringLiteral("a:"));
        QVERIFY(a >= 0);
        box.Drive1->setListIndex(a);
        // After the cancel the drive list is back on c:, and the folder and file lists still
        // agree.
        QCOMPARE(box.Drive1->drive(), QStringLiteral("c:"));
        QVERIFY(box.Dir1->path().startsWith(QStringLiteral("C:\\")));
        QCOMPARE(box.FilesBox->path(), box.Dir1->path());
        QTest::mouseClick(box.Cancel, Qt::LeftButton);
    });
    // The mapping is removed after the modal run so that later tests do not see an A: drive.
    platform::unmapDrive(QLatin1Char('A'));
    QCOMPARE(hook.boxes().size(), 2);
    for (const auto &record : hook.boxes()) {
        QCOMPARE(record.text, QStringLiteral("Device a: is unavailable."));
        QCOMPARE(record.buttons, vb::vbRetryCancel | vb::vbExclamation);
    }
}

void TestFilebox::placedBelowTheMainWindowsFrame() {
    folderWithFiles();
    Filebox box;
    // SSFrame1 at 990, 60 twips: 66 px right of the main window's outer corner, 4 + 40 px down.
    QCOMPARE(box.pos(), m_main->window.frameGeometry().topLeft() + QPoint(66, 4 + 40));
    // The main window is the box's parent.
    QCOMPARE(box.parentWidget(), &m_main->window);
}

void TestFilebox::deleteAsksThenDeletesTheSelection() {
    const QString folder = folderWithFiles();
    setMode(Mode::Delete);
    // Set beforehand so the test shows that a delete-mode session leaves BusyAnimation false.
    ZipDeclare.BusyAnimation = true;
    Filebox box;
    MsgBoxHook hook;
    runModal(box, [&] {
        clickItem(box.FilesBox, QStringLiteral("B.TXT"));
        clickItem(box.FilesBox, QStringLiteral("D.ZIP"));
        hook.answer(vb::vbYes);
        QTest::mouseClick(box.add_btn, Qt::LeftButton);
        QVERIFY(box.isVisible()); // delete mode stays open for more
        // After deleting, the list is read again and shows only the files that are left.
        QCOMPARE(itemTexts(box.FilesBox), (QStringList{"A.TXT", "C.DOC"}));
        QTest::mouseClick(box.Cancel, Qt::LeftButton);
    });
    QCOMPARE(filesIn(folder), (QStringList{"A.TXT", "C.DOC"}));
    QCOMPARE(hook.boxes().size(), 1);
    // The question names the files without their folder, separated by ", ", with a full stop and
    // then CR, CR, CR before the question.
    QCOMPARE(hook.boxes()[0].text, "You are about to Delete the folowing files: " + CR +
                                       "B.TXT, D.ZIP." + CR + CR +
                                       "Are you sure you want to do this?");
    QCOMPARE(hook.boxes()[0].buttons, vb::vbYesNo);
    QCOMPARE(ZipDeclare.BusyAnimation, false);
    QCOMPARE(ZipDeclare.FileboxDeleteMode, false);
}

void TestFilebox::deleteAnsweredNoKeepsEverything() {
    const QString folder = folderWithFiles();
    setMode(Mode::Delete);
    Filebox box;
    MsgBoxHook hook;
    runModal(box, [&] {
        clickItem(box.FilesBox, QStringLiteral("A.TXT"));
        hook.answer(vb::vbNo);
        QTest::mouseClick(box.add_btn, Qt::LeftButton);
        QVERIFY(box.isVisible());
        // Answering No deletes nothing and keeps the selection of one.
        QCOMPARE(box.NumFilesSelected(), 1);
        // Nothing selected: the message, no question.
        clickItem(box.FilesBox, QStringLiteral("A.TXT"));
        hook.answer(vb::vbOK);
        QTest::mouseClick(box.add_btn, Qt::LeftButton);
        QTest::mouseClick(box.Cancel, Qt::LeftButton);
    });
    QCOMPARE(filesIn(folder).size(), 4);
    // The first box is the question, the second the message for an empty selection.
    QCOMPARE(hook.boxes().size(), 2);
    QCOMPARE(hook.boxes()[1].text, QStringLiteral("No files Selected"));
}

void TestFilebox::deleteSparesTheOpenArchive() {
    const QString folder = folderWithFiles();
    // The open archive, named in another letter case than the disk spells it.
    m_main->engine.setArchivePath(folder.toLower() + "\\d.zip");
    setMode(Mode::Delete);
    Filebox box;
    MsgBoxHook hook;
    runModal(box, [&] {
        clickItem(box.FilesBox, QStringLiteral("A.TXT"));
        clickItem(box.FilesBox, QStringLiteral("D.ZIP"));
        clickItem(box.FilesBox, QStringLiteral("C.DOC"));
        // One Yes covers all three files; the OK answers the message that refuses the open
        // archive.
        hook.answer(vb::vbYes);
        hook.answer(vb::vbOK);
        QTest::mouseClick(box.add_btn, Qt::LeftButton);
        QTest::mouseClick(box.Cancel, Qt::LeftButton);
    });
    // A.TXT and C.DOC went, so refusing D.ZIP did not stop the other deletions.
    QCOMPARE(filesIn(folder), (QStringList{"B.TXT", "D.ZIP"}));
    QCOMPARE(hook.boxes().size(), 2);
    QCOMPARE(hook.boxes()[1].text,
             QStringLiteral("Can't delete a File that is currently open, Close it first."));
    QCOMPARE(hook.boxes()[1].buttons, vb::vbOKOnly | vb::vbExclamation);
}

void TestFilebox::deleteAllOfType() {
    const QString folder = folderWithFiles();
    setMode(Mode::Delete);
    Filebox box;
    MsgBoxHook hook;
    runModal(box, [&] {
        box.FilePattern->lineEdit()->selectAll();
        QTest::keyClicks(box.FilePattern->lineEdit(), QStringLiteral("*.TXT"));
        hook.answer(vb::vbYes);
        // Add_ALL in delete mode asks about every listed file, here A.TXT and B.TXT, and then
        // deletes them.
        QTest::mouseClick(box.Add_ALL, Qt::LeftButton);
        QCOMPARE(box.FilesBox->listCount(), 0);
        hook.answer(vb::vbOK);
        QTest::mouseClick(box.Add_ALL, Qt::LeftButton); // nothing of the type is left
        QTest::mouseClick(box.Cancel, Qt::LeftButton);
    });
    QCOMPARE(filesIn(folder), (QStringList{"C.DOC", "D.ZIP"}));
    QCOMPARE(hook.boxes()[0].text, "You are about to Delete the folowing files: " + CR +
                                       "A.TXT, B.TXT." + CR + CR +
                                       "Are you sure you want to do this?");
    QCOMPARE(hook.boxes()[1].text, QStringLiteral("No files of Type"));
}

void TestFilebox::fileThatCannotBeDeletedStopsTheDeletion() {
    const QString folder = folderWithFiles();
    // The folder path is turned into its host path so that chmod can make B.TXT read-only; the
    // test expects the platform delete to fail on that file.
    const QByteArray host = QFile::encodeName(platform::toHostPath(folder + "\\B.TXT"));
    QCOMPARE(::chmod(host.constData(), 0444), 0);
    setMode(Mode::Delete);
    Filebox box;
    MsgBoxHook hook;
    // Both answers are queued before the box runs; they are used in order: Yes for the question,
    // then OK for the error box.
    hook.answer(vb::vbYes); // the question
    hook.answer(vb::vbOK);  // the run-time error
    runModal(box, [&] {
        QTest::mouseClick(box.Add_ALL, Qt::LeftButton);
        QCOMPARE(box.FilesBox->listCount(), 4); // not read again after the failure
        QVERIFY(box.isVisible());
        QTest::mouseClick(box.Cancel, Qt::LeftButton);
    });
    ::chmod(host.constData(), 0644);
    QCOMPARE(hook.boxes().size(), 2);
    // The error box uses the text that ReportErrorText gives for the code the delete raised, with
    // the critical icon.
    QCOMPARE(hook.boxes()[1].text, core::ReportErrorText(75));
    QCOMPARE(hook.boxes()[1].icon(), vb::vbCritical);
    // A.TXT went first, B.TXT refused (75, reported), C.DOC and D.ZIP were not reached.
    QCOMPARE(filesIn(folder), (QStringList{"B.TXT", "C.DOC", "D.ZIP"}));
}

void TestFilebox::deleteTakesOnlyTheNameSpeltSo() {
    // The host keeps names that differ only in letter case apart; a delete takes only the one
    // the user picked, never its case-variant.
    const QString folder = dialogtest::freshFolder(QStringLiteral("Case"));
    // The lower-case file is made through the program's own path layer.
    writeFile(folder + "\\notes.txt", "lower");
    QFile upper(platform::toHostPath(folder) + "/NOTES.TXT"); // made on the host: Windows can't
    QVERIFY(upper.open(QIODevice::WriteOnly));
    upper.close();
    platform::ChDir(folder);
    setMode(Mode::Delete);
    Filebox box;
    MsgBoxHook hook;
    runModal(box, [&] {
        QCOMPARE(box.FilesBox->listCount(), 2);
        // The order of the two names in the list is not fixed, so the row of "notes.txt" is looked
        // up before clicking it.
        const int row = box.FilesBox->list(0) == QLatin1String("notes.txt") ? 0 : 1;
        QTest::mouseClick(box.FilesBox->viewport(), Qt::LeftButton, {},
                          dialogtest::itemCentre(box.FilesBox, row));
        hook.answer(vb::vbYes);
        QTest::mouseClick(box.add_btn, Qt::LeftButton);
        QTest::mouseClick(box.Cancel, Qt::LeftButton);
    });
    // Only the upper-case file survives.
    QCOMPARE(filesIn(folder), QStringList{"NOTES.TXT"});
}

void TestFilebox::folderButton_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("shown");

    // The button appears only after the last file of an ordinary folder is deleted.
    QTest::newRow("ordinary folder") << "plain" << true;
    QTest::newRow("the temporary folder") << "temp" << false;
    // The default archive and extraction folders behave like the temporary folder.
    QTest::newRow("the default archive folder") << "default" << false;
    QTest::newRow("the default extraction folder") << "extract" << false;
    // Folders typed in the options need not end in "\".
    QTest::newRow("the default archive folder typed without \\") << "default-typed" << false;
    QTest::newRow("the default extraction folder typed without \\") << "extract-typed" << false;
    // A leftover hidden file or empty sub-folder also keeps the button hidden, because the folder
    // still holds something.
    QTest::newRow("a hidden file is left") << "hidden" << false;
    QTest::newRow("an empty sub-folder is left") << "subfolder" << false;
}

void TestFilebox::folderButton() {
    QFETCH(QString, kind);
    QFETCH(bool, shown);
    const QString folder = dialogtest::freshFolder(QStringLiteral("Empty"));
    writeFile(folder + "\\LAST.TXT");
    // All three option folders first point elsewhere, so in each row at most one of them names the
    // test folder.
    auto &options = ZipDeclare.ProgramOptions;
    options.TempDir = QStringLiteral("C:\\TEMP\\");
    options.DefaultDirectory = QStringLiteral("C:\\ARCHIVES\\");
    options.DefaultExtractDirectory = QStringLiteral("C:\\EXTRACT\\");
    if (kind == QLatin1String("temp")) {
        // Lower case, so the comparison with the temporary folder must ignore letter case.
        options.TempDir = folder.toLower() + QLatin1Char('\\');
    } else if (kind == QLatin1String("default")) {
        options.DefaultDirectory = folder + QLatin1Char('\\');
    } else if (kind == QLatin1String("extract")) {
        options.DefaultExtractDirectory = folder + QLatin1Char('\\');
    } else if (kind == QLatin1String("default-typed")) {
        // Both lower case and without the trailing backslash.
        options.DefaultDirectory = folder.toLower();
    } else if (kind == QLatin1String("extract-typed")) {
        options.DefaultExtractDirectory = folder;
    } else if (kind == QLatin1String("hidden")) {
        // The file list does not show this dot-file, yet it keeps the folder from counting as
        // empty.
        writeFile(folder + "\\.hidden");
    } else if (kind == QLatin1String("subfolder")) {
        platform::MkDir(folder + "\\SUB");
    }
    platform::ChDir(folder);
    setMode(Mode::Delete);
    Filebox box;
    MsgBoxHook hook;
    runModal(box, [&] {
        QVERIFY(box.DFold->isHidden());
        clickItem(box.FilesBox, QStringLiteral("LAST.TXT"));
        hook.answer(vb::vbYes);
        QTest::mouseClick(box.add_btn, Qt::LeftButton);
        // The list is empty in every row; only the button differs.
        QCOMPARE(box.FilesBox->listCount(), 0);
        QCOMPARE(box.DFold->isVisible(), shown);
        QTest::mouseClick(box.Cancel, Qt::LeftButton);
    });
}

void TestFilebox::folderButtonRemovesTheFolder() {
    const QString parent = dialogtest::freshFolder(QStringLiteral("Parent"));
    const QString folder = parent + "\\Leaf";
    platform::MkDir(folder);
    writeFile(folder + "\\ONLY.TXT");
    platform::ChDir(folder);
    setMode(Mode::Delete);
    Filebox box;
    MsgBoxHook hook;
    runModal(box, [&] {
        clickItem(box.FilesBox, QStringLiteral("ONLY.TXT"));
        hook.answer(vb::vbYes);
        QTest::mouseClick(box.add_btn, Qt::LeftButton);
        // Deleting the only file of Leaf shows the button.
        QVERIFY(box.DFold->isVisible());
        hook.answer(vb::vbNo);
        // Answering No to the folder question keeps both the folder and the dialog.
        QTest::mouseClick(box.DFold, Qt::LeftButton);
        QVERIFY(box.isVisible());
        QVERIFY(platform::FolderExists(folder));
        hook.answer(vb::vbYes);
        // Yes removes Leaf but not its parent and closes the box as a finished pick, not as a
        // cancel.
        QTest::mouseClick(box.DFold, Qt::LeftButton);
    });
    QVERIFY(!platform::FolderExists(folder));
    QVERIFY(platform::FolderExists(parent));
    // boxes[0] was the file question; the folder question quotes the path without a trailing
    // backslash.
    QCOMPARE(hook.boxes()[1].text,
             "This will Delete the Folder " + folder + ", are you sure you want to do this?");
    QCOMPARE(hook.boxes()[1].buttons, vb::vbYesNo);
    QCOMPARE(ZipDeclare.FileboxCancelled, false);
    QCOMPARE(ZipDeclare.BusyAnimation, false);

    // Going to a folder re-evaluates the button: an empty ordinary folder shows it at once.
    ZipDeclare.FileboxDeleteMode = true;
    Filebox again;
    runModal(again, [&] {
        QVERIFY(again.DFold->isHidden());
        // Other is created after the box opened; Dir1 is refreshed before the test moves into it.
        platform::MkDir(parent + "\\Other");
        again.Dir1->refresh();
        again.Dir1->setPath(parent + "\\Other");
        // Arriving at an empty ordinary folder shows the button without any delete.
        QVERIFY(again.DFold->isVisible());
        again.Dir1->setPath(QStringLiteral("C:\\"));
        QVERIFY(again.DFold->isHidden()); // never at a drive root
        QTest::mouseClick(again.Cancel, Qt::LeftButton);
    });
}

void TestFilebox::doubleClickDeleteLeavesTheFolderButton() {
    const QString folder = dialogtest::freshFolder(QStringLiteral("Dbl"));
    writeFile(folder + "\\ONE.TXT");
    platform::ChDir(folder);
    setMode(Mode::Delete);
    Filebox box;
    MsgBoxHook hook;
    runModal(box, [&] {
        hook.answer(vb::vbYes);
        // The double-click deletes after its Yes, but unlike add_btn it does not show the folder
        // button, even though the folder is left empty.
        doubleClickItem(box.FilesBox, QStringLiteral("ONE.TXT"));
        QCOMPARE(box.FilesBox->listCount(), 0);
        QVERIFY(box.DFold->isHidden());
        QVERIFY(box.isVisible());
        QTest::mouseClick(box.Cancel, Qt::LeftButton);
    });
    // The folder keeps nothing, yet the button stayed hidden.
    QCOMPARE(filesIn(folder), QStringList());
}

void TestFilebox::containsFiles_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("contains");

    QTest::newRow("empty") << "" << false;
    QTest::newRow("a file") << "file" << true;
    QTest::newRow("a hidden file") << "hidden" << true;
    QTest::newRow("an empty sub-folder") << "folder" << true;
    // A drive root counts as holding files, whatever is in it.
    QTest::newRow("a drive root") << "root" << true;
}

void TestFilebox::containsFiles() {
    QFETCH(QString, content);
    QFETCH(bool, contains);
    QString folder = dialogtest::freshFolder(QStringLiteral("Holds"));
    if (content == QLatin1String("file")) {
        writeFile(folder + "\\x.txt");
    } else if (content == QLatin1String("hidden")) {
        writeFile(folder + "\\.x");
    } else if (content == QLatin1String("folder")) {
        platform::MkDir(folder + "\\sub");
    } else if (content == QLatin1String("root")) {
        // The same root check, here applied to D:.
        folder = QStringLiteral("D:\\");
    }
    Filebox box;
    QCOMPARE(box.ContainsFiles(folder), contains);
    // With a trailing backslash every folder reports true, the empty one too: in the "empty" row
    // ContainsFiles(folder) is false but ContainsFiles(folder + "\") is true.
    if (content != QLatin1String("root")) {
        QCOMPARE(box.ContainsFiles(folder + QLatin1Char('\\')), true);
    }
}

QTEST_MAIN(TestFilebox)
#include "tst_filebox.moc"
