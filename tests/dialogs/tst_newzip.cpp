// The new-archive dialog: the name rules, multi-disk by drive, the overwrite question, invalid
// names, the narrowing list, cancelling, its new-folder prompt; and the add-method choice.

#include "DialogTestSupport.h"

#include "dialogs/AddSelect.h"
#include "dialogs/DialogPaths.h"
#include "dialogs/NewFolderDialog2.h"
#include "dialogs/NewZIP_Dialog.h"
#include "form_runtime/DirListBox.h"
#include "form_runtime/DriveListBox.h"
#include "form_runtime/FileListBox.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using core::ZipDeclare;
using dialogtest::clickItem;
using dialogtest::filesIn;
using dialogtest::itemTexts;
using dialogtest::runModal;
using dialogtest::writeFile;
using form_runtime::MsgBoxHook;

namespace {

/// What the dialog did to the main window through its actions.
struct WindowRecord {
    // Counts clearEntryList calls: an accepted name gives exactly one, while a cancelled or
    // refused name gives none.
    int cleared = 0;
    // Holds each showMultiDisk argument in call order, so one accepted name yields a one-element
    // list.
    QList<bool> multiDisk;
    QStringList captions;

    // Replaces all three WindowActions callbacks with lambdas that capture this, so the record
    // must stay alive while the dialog can still fire them; the tests keep it in scope through
    // runModal.
    void install(NewZIP_Dialog &dialog) {
        dialog.WindowActions.clearEntryList = [this] { ++cleared; };
        dialog.WindowActions.showMultiDisk = [this](bool on) { multiDisk << on; };
        dialog.WindowActions.setCaption = [this](const QString &caption) { captions << caption; };
    }
};

/// Types name into the dialog's name box and clicks Accept.
void acceptName(NewZIP_Dialog &dialog, const QString &name) {
    // Clears first because keyClicks appends; each typed character also changes the text, which
    // re-narrows the file list on the way, as typingNarrowsTheList shows.
    dialog.FilenameText->clear();
    QTest::keyClicks(dialog.FilenameText, name);
    QTest::mouseClick(dialog.Command1, Qt::LeftButton);
}

} // namespace

class TestNewZip : public QObject {
    Q_OBJECT

private slots:
    // Runs before every data row, so each row gets a new main-window stub and an empty temporary
    // folder to host mapped drives.
    void init() {
        m_main = dialogtest::freshProgram();
        m_drives.reset(new QTemporaryDir);
    }
    // Unmaps A, B and D whether or not the test mapped them, so no drive mapping carries over into
    // the next row.
    void cleanup() {
        for (QChar letter : {QLatin1Char('A'), QLatin1Char('B'), QLatin1Char('D')}) {
            platform::unmapDrive(letter);
        }
        m_main.reset();
    }

    void acceptedNames_data();
    void acceptedNames();
    void multiDiskFollowsTheDrive_data();
    void multiDiskFollowsTheDrive();
    void existingFileIsOverwrittenOnlyOnYes();
    void emptyNameIsRefused();
    void invalidNames_data();
    void invalidNames();
    void typingNarrowsTheList();
    void cancelAndCloseBox_data();
    void cancelAndCloseBox();
    void createNewFolder();
    void newFolderBlankNameAndCancel();
    void startsOnTheDefaultFolder();
    void captionWithoutActionsGoesToTheMainWindow();

    void addMethodChoice_data();
    void addMethodChoice();
    void addMethodChoiceIsCentredWithoutDefaultOrCancel();

private:
    // Creates a folder named after the letter under the temporary folder and maps the drive onto
    // it; for 'D' the result is "D:\\", with the root backslash ready to join to a file name.
    QString mapDrive(QChar letter, bool removable = false) {
        const QString host = m_drives->path() + QLatin1Char('/') + letter;
        QDir().mkpath(host);
        platform::mapDrive(letter, host, removable);
        return QString(letter) + QStringLiteral(":\\");
    }

    std::unique_ptr<dialogtest::MainWindowStub> m_main;
    std::unique_ptr<QTemporaryDir> m_drives;
};

// The typed name is cut at its first dot and ".zip" is added, keeping the stem's case:
// "report.old.zip" gives "report.zip", "DATA.ZIP" gives "DATA.zip", and "x.tar.gz" gives "x.zip".
void TestNewZip::acceptedNames_data() {
    QTest::addColumn<QString>("folder"); // "" = a fresh folder on C:
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("plain name") << ""
                                << "backup"
                                << "backup.zip";
    QTest::newRow("everything from the first dot") << ""
                                                   << "report.old.zip"
                                                   << "report.zip";
    QTest::newRow("extension case") << ""
                                    << "DATA.ZIP"
                                    << "DATA.zip";
    QTest::newRow("drive root") << "D:\\"
                                << "x.tar.gz"
                                << "x.zip";
}

void TestNewZip::acceptedNames() {
    QFETCH(QString, folder);
    QFETCH(QString, typed);
    QFETCH(QString, fileName);
    // An empty folder column means a fresh folder on C: with its trailing backslash; otherwise the
    // row names the D: root, so D must be mapped before the dialog opens.
    if (folder.isEmpty()) {
        folder = dialogtest::freshFolder(QStringLiteral("ARCHIVES")) + QLatin1Char('\\');
    } else {
        mapDrive(QLatin1Char('D'));
    }
    ZipDeclare.ProgramOptions.DefaultDirectory = folder;
    // These counters and the cancelled flag start nonzero or true, so the checks after the run
    // prove the dialog reset them rather than finding them already cleared.
    ZipDeclare.ListedEntryCount = 7;
    ZipDeclare.ListedTotalSize = 700;
    ZipDeclare.ListedPackedSize = 70;
    ZipDeclare.NewZipCancelled = true;
    NewZIP_Dialog dialog;
    // Constructing the dialog alone clears NewZipCancelled and BusyAnimation, before any input
    // reaches it.
    QCOMPARE(ZipDeclare.NewZipCancelled, false);
    QCOMPARE(ZipDeclare.BusyAnimation, false);
    WindowRecord window;
    window.install(dialog);
    runModal(dialog, [&] { acceptName(dialog, typed); });

    // The folder already ends in a backslash, so "D:\\" + "x.zip" gives "D:\\x.zip" and a fresh
    // folder gives "...\\ARCHIVES\\backup.zip".
    const QString path = folder + fileName; // one backslash, also at a drive root
    QCOMPARE(m_main->engine.ArchivePath(), path);
    // The caption is set once: the fixed prefix followed by the whole path in upper case.
    QCOMPARE(window.captions, QStringList{"Brannoway - " + path.toUpper()});
    QCOMPARE(window.cleared, 1);
    QCOMPARE(window.multiDisk, QList<bool>{false});
    QCOMPARE(m_main->engine.MultiVolumeMode(), false);
    QCOMPARE(ZipDeclare.ListedEntryCount, 0);
    QCOMPARE(ZipDeclare.ListedTotalSize, 0);
    QCOMPARE(ZipDeclare.ListedPackedSize, 0);
    QCOMPARE(ZipDeclare.NewZipCancelled, false);
    QCOMPARE(ZipDeclare.BusyAnimation, true);
    // Accepting only records the path on the engine; nothing is written to disk yet.
    QVERIFY(!platform::FileExists(path)); // the first add writes it
}

void TestNewZip::multiDiskFollowsTheDrive_data() {
    QTest::addColumn<QChar>("drive");
    QTest::addColumn<bool>("multiDisk");

    // A and B are mapped as removable and must switch multi-disk mode on, while D, mapped as
    // fixed, must switch it off.
    QTest::newRow("A:") << QChar('A') << true;
    QTest::newRow("B:") << QChar('B') << true;
    QTest::newRow("D:") << QChar('D') << false;
}

void TestNewZip::multiDiskFollowsTheDrive() {
    QFETCH(QChar, drive);
    QFETCH(bool, multiDisk);
    const QString root = mapDrive(drive, drive != QLatin1Char('D'));
    // Starting the engine in the opposite mode shows that the dialog sets the mode rather than
    // leaving it as it was.
    m_main->engine.setMultiVolumeMode(!multiDisk);
    ZipDeclare.ProgramOptions.DefaultDirectory = root;
    NewZIP_Dialog dialog;
    // The drive list reports the letter in lower case followed by a colon, so only its first two
    // characters are compared.
    QCOMPARE(dialog.Drive->drive().left(2), QString(drive.toLower()) + QLatin1Char(':'));
    WindowRecord window;
    window.install(dialog);
    runModal(dialog, [&] { acceptName(dialog, QStringLiteral("span")); });
    QCOMPARE(m_main->engine.ArchivePath(), root + "span.zip");
    QCOMPARE(m_main->engine.MultiVolumeMode(), multiDisk);
    QCOMPARE(window.multiDisk, QList<bool>{multiDisk});
}

void TestNewZip::existingFileIsOverwrittenOnlyOnYes() {
    const QString folder = dialogtest::freshFolder(QStringLiteral("OVER"));
    const QString elsewhere = dialogtest::freshFolder(QStringLiteral("ELSE"));
    writeFile(folder + "\\old.zip", "old archive");
    writeFile(folder + "\\old.txt", "keep");
    writeFile(elsewhere + "\\old.zip", "another folder's");
    // With the current folder holding a file of the same name, only a check against the chosen
    // folder can pass the assertions below.
    platform::ChDir(elsewhere); // the program's current folder holds a file of the same name
    m_main->engine.setArchivePath(QStringLiteral("C:\\OPEN.ZIP"));
    ZipDeclare.ProgramOptions.DefaultDirectory = folder + QLatin1Char('\\');
    NewZIP_Dialog dialog;
    MsgBoxHook hook;
    // The first answer is No: the dialog stays open, keeps the typed name, leaves the open archive
    // path alone and deletes nothing. The second click of Accept, without retyping, is answered
    // Yes.
    runModal(dialog, [&] {
        hook.answer(vb::vbNo);
        acceptName(dialog, QStringLiteral("old"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.FilenameText->text(), QStringLiteral("old"));
        QCOMPARE(m_main->engine.ArchivePath(), QStringLiteral("C:\\OPEN.ZIP"));
        QVERIFY(platform::FileExists(folder + "\\old.zip"));
        hook.answer(vb::vbYes);
        QTest::mouseClick(dialog.Command1, Qt::LeftButton);
    });
    // Exactly one question per click of Accept; the text and buttons of the first are checked.
    QCOMPARE(hook.boxes().size(), 2);
    QCOMPARE(hook.boxes()[0].text, QStringLiteral("This File already exists, Overwrite?"));
    QCOMPARE(hook.boxes()[0].buttons, vb::vbYesNo | vb::vbExclamation);
    QCOMPARE(m_main->engine.ArchivePath(), folder + "\\old.zip");
    // After Yes, old.zip in the chosen folder is gone while its neighbour old.txt and the other
    // folder's old.zip survive.
    QCOMPARE(filesIn(folder), QStringList{"old.txt"});
    QCOMPARE(filesIn(elsewhere), QStringList{"old.zip"});
}

void TestNewZip::emptyNameIsRefused() {
    ZipDeclare.ProgramOptions.DefaultDirectory = dialogtest::freshFolder() + QLatin1Char('\\');
    NewZIP_Dialog dialog;
    MsgBoxHook hook;
    // An empty box and a box holding only three spaces are both refused with the same information
    // box, and the dialog stays open until Cancel (Command2).
    runModal(dialog, [&] {
        hook.answer(vb::vbOK);
        QTest::mouseClick(dialog.Command1, Qt::LeftButton);
        hook.answer(vb::vbOK);
        acceptName(dialog, QStringLiteral("   ")); // blanks only name no file either
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(dialog.Command2, Qt::LeftButton);
    });
    QCOMPARE(hook.boxes().size(), 2);
    for (const auto &record : hook.boxes()) {
        QCOMPARE(record.text, QStringLiteral("You must enter a Filename"));
        QCOMPARE(record.buttons, vb::vbOKOnly | vb::vbInformation);
    }
    // No refused attempt set an archive path.
    QCOMPARE(m_main->engine.ArchivePath(), QString());
}

void TestNewZip::invalidNames_data() {
    QTest::addColumn<QString>("typed");

    // Rows cover wildcards, a pipe, a path separator, a drive colon and a reserved device name.
    QTest::newRow("asterisk") << "a*";
    QTest::newRow("question mark") << "a?.zip";
    QTest::newRow("bar") << "a|b";
    QTest::newRow("backslash") << "sub\\x";
    QTest::newRow("colon") << "c:x";
    QTest::newRow("device name") << "con";
}

void TestNewZip::invalidNames() {
    QFETCH(QString, typed);
    const QString folder = dialogtest::freshFolder(QStringLiteral("BAD"));
    // These files match "a*" and "a?.zip" as patterns; they must survive, so an invalid name is
    // never used to pick files.
    writeFile(folder + "\\a1.zip"); // what "a*" or "a?" would match as a pattern
    writeFile(folder + "\\ab.zip");
    ZipDeclare.ProgramOptions.DefaultDirectory = folder + QLatin1Char('\\');
    NewZIP_Dialog dialog;
    WindowRecord window;
    window.install(dialog);
    MsgBoxHook hook;
    runModal(dialog, [&] {
        hook.answer(vb::vbOK);
        acceptName(dialog, typed);
        QVERIFY(dialog.isVisible());
        // After the refusal the name box is emptied, unlike the overwrite No answer, which keeps
        // the typed name.
        QCOMPARE(dialog.FilenameText->text(), QString());
        // Escape closes the dialog and ends the modal run.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    QCOMPARE(hook.boxes().size(), 1);
    QCOMPARE(hook.boxes()[0].text,
             QStringLiteral("The Filename you have entered is invalid. Please enter another one."));
    QCOMPARE(hook.boxes()[0].buttons, vb::vbOKOnly | vb::vbExclamation);
    QCOMPARE(filesIn(folder), (QStringList{"a1.zip", "ab.zip"}));
    QCOMPARE(m_main->engine.ArchivePath(), QString());
    QCOMPARE(window.cleared, 0);
    QVERIFY(window.captions.isEmpty());
}

void TestNewZip::typingNarrowsTheList() {
    const QString folder = dialogtest::freshFolder(QStringLiteral("LIST"));
    for (const char *name : {"rep1.zip", "REPORT.ZIP", "other.zip", "report.txt"}) {
        writeFile(folder + QLatin1Char('\\') + QLatin1String(name));
    }
    ZipDeclare.ProgramOptions.DefaultDirectory = folder + QLatin1Char('\\');
    NewZIP_Dialog dialog;
    // The list matches regardless of case and is sorted regardless of case: rep1.zip and
    // REPORT.ZIP both match "*.ZIP", report.txt does not, and "other" sorts first.
    QCOMPARE(dialog.File1->pattern(), QStringLiteral("*.ZIP"));
    QCOMPARE(itemTexts(dialog.File1), (QStringList{"other.zip", "rep1.zip", "REPORT.ZIP"}));
    runModal(dialog, [&] {
        QTest::keyClicks(dialog.FilenameText, QStringLiteral("rep"));
        // The typed stem becomes the pattern with "*.zip" appended.
        QCOMPARE(dialog.File1->pattern(), QStringLiteral("rep*.zip"));
        QCOMPARE(itemTexts(dialog.File1), (QStringList{"rep1.zip", "REPORT.ZIP"}));
        // Appending ".old" leaves the pattern unchanged, because only the text before the first
        // dot counts, as in the accept rule.
        QTest::keyClicks(dialog.FilenameText, QStringLiteral(".old"));
        QCOMPARE(dialog.File1->pattern(), QStringLiteral("rep*.zip"));
        QTest::keyClick(dialog.FilenameText, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(dialog.FilenameText, Qt::Key_Delete);
        // An emptied box gives a lower-case "*.zip" and the list shows all three archives again.
        QCOMPARE(dialog.File1->pattern(), QStringLiteral("*.zip"));
        QCOMPARE(dialog.File1->listCount(), 3);
        // "a|" yields no usable pattern, so the list is left empty rather than showing every file.
        QTest::keyClicks(dialog.FilenameText, QStringLiteral("a|")); // no pattern: no file
        QCOMPARE(dialog.File1->count(), 0);
        QTest::keyClick(dialog.FilenameText, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(dialog.FilenameText, Qt::Key_Delete);

        // A click copies the name, which narrows the list to it.
        clickItem(dialog.File1, QStringLiteral("REPORT.ZIP"));
        QCOMPARE(dialog.FilenameText->text(), QStringLiteral("REPORT.ZIP"));
        QCOMPARE(itemTexts(dialog.File1), QStringList{"REPORT.ZIP"});
        QTest::mouseClick(dialog.Command2, Qt::LeftButton);
    });
}

void TestNewZip::cancelAndCloseBox_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "closebox";
}

// An archive is open and the entry count is nonzero, so the checks can show that each way of
// cancelling leaves both untouched.
void TestNewZip::cancelAndCloseBox() {
    QFETCH(QString, how);
    ZipDeclare.ProgramOptions.DefaultDirectory = dialogtest::freshFolder() + QLatin1Char('\\');
    m_main->engine.setArchivePath(QStringLiteral("C:\\OPEN.ZIP"));
    ZipDeclare.ListedEntryCount = 3;
    NewZIP_Dialog dialog;
    WindowRecord window;
    window.install(dialog);
    runModal(dialog, [&] {
        QTest::keyClicks(dialog.FilenameText, QStringLiteral("never"));
        if (how == QLatin1String("cancel")) {
            QTest::mouseClick(dialog.Command2, Qt::LeftButton);
        } else if (how == QLatin1String("esc")) {
            QTest::keyClick(dialog.FilenameText, Qt::Key_Escape);
        } else {
            dialog.close();
        }
    });
    // Every cancel path sets the cancelled flag and leaves BusyAnimation true, although the
    // constructor had cleared it.
    QCOMPARE(ZipDeclare.NewZipCancelled, true);
    QCOMPARE(ZipDeclare.BusyAnimation, true);
    QCOMPARE(m_main->engine.ArchivePath(), QStringLiteral("C:\\OPEN.ZIP"));
    QCOMPARE(ZipDeclare.ListedEntryCount, 3);
    QCOMPARE(window.cleared, 0);
    QVERIFY(window.captions.isEmpty());
}

void TestNewZip::createNewFolder() {
    const QString folder = dialogtest::freshFolder(QStringLiteral("PARENT"));
    ZipDeclare.ProgramOptions.DefaultDirectory = folder + QLatin1Char('\\');
    NewZIP_Dialog dialog;
    runModal(dialog, [&] {
        // The driver handles the next modal widget opened while it is alive, which here is the
        // prompt opened by the NeFld click; ran() confirms the handler was reached.
        test_support::ModalDriver prompt([&](QWidget *modal) {
            auto *newFolder = qobject_cast<NewFolderDialog2 *>(modal);
            QVERIFY(newFolder);
            QCOMPARE(newFolder->windowTitle(), QStringLiteral("Create New Folder"));
            // The prompt shows the current folder with a trailing backslash and opens 20 pixels
            // below the dialog's frame top-left.
            QCOMPARE(newFolder->OldPath->text(), folder + QLatin1Char('\\'));
            QCOMPARE(newFolder->pos(), dialog.frameGeometry().topLeft() + QPoint(0, 20));
            QTest::keyClicks(newFolder->NewFolderTXT, QStringLiteral("Made Here"));
            // Return accepts the prompt with the typed folder name, which contains a space.
            QTest::keyClick(newFolder->NewFolderTXT, Qt::Key_Return);
        });
        QTest::mouseClick(dialog.NeFld, Qt::LeftButton);
        QVERIFY(prompt.ran());
        QVERIFY(dialog.isVisible());
        // Both the directory list and the file list move into the new folder, without a trailing
        // backslash, and the accepted name is placed there.
        QCOMPARE(dialog.Directory->path(), folder + "\\Made Here");
        QCOMPARE(dialog.File1->path(), folder + "\\Made Here");
        acceptName(dialog, QStringLiteral("fresh"));
    });
    QVERIFY(platform::FolderExists(folder + "\\Made Here"));
    QCOMPARE(m_main->engine.ArchivePath(), folder + "\\Made Here\\fresh.zip");
}

void TestNewZip::newFolderBlankNameAndCancel() {
    const QString folder = dialogtest::freshFolder(QStringLiteral("KEEP"));
    ZipDeclare.ProgramOptions.DefaultDirectory = folder + QLatin1Char('\\');
    NewZIP_Dialog dialog;
    runModal(dialog, [&] {
        test_support::ModalDriver prompt([&](QWidget *modal) {
            auto *newFolder = qobject_cast<NewFolderDialog2 *>(modal);
            QVERIFY(newFolder);
            QTest::keyClicks(newFolder->NewFolderTXT, QStringLiteral("   "));
            QTest::mouseClick(newFolder->OKButt, Qt::LeftButton);
            // OK with a blank name keeps the prompt open, and Cancel then closes it without
            // creating anything.
            QVERIFY(newFolder->isVisible()); // blanks only: nothing happens
            QTest::mouseClick(newFolder->Cancel, Qt::LeftButton);
        });
        QTest::mouseClick(dialog.NeFld, Qt::LeftButton);
        QVERIFY(prompt.ran());
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.Directory->path(), folder);
        QTest::mouseClick(dialog.Command2, Qt::LeftButton);
    });
    // Listing only directories in the parent finds none, so neither the blank name nor Cancel
    // created a folder.
    QCOMPARE(platform::listFolder(folder, QStringLiteral("*"), platform::vbDirectory),
             QStringList());
}

void TestNewZip::startsOnTheDefaultFolder() {
    mapDrive(QLatin1Char('D'));
    platform::MkDir(QStringLiteral("D:\\ZIPS"));
    ZipDeclare.ProgramOptions.DefaultDirectory = QStringLiteral("D:\\ZIPS\\");
    NewZIP_Dialog dialog;
    // The trailing backslash of DefaultDirectory is dropped in both list paths, and the drive list
    // shows "d:".
    QCOMPARE(dialog.Drive->drive().left(2), QStringLiteral("d:"));
    QCOMPARE(dialog.Directory->path(), QStringLiteral("D:\\ZIPS"));
    QCOMPARE(dialog.File1->path(), QStringLiteral("D:\\ZIPS"));
    QCOMPARE(dialog.FilenameText->text(), QString());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Create New ZIP File"));
    // The dialog opens offset by (66, 44) from the main window's frame top-left, with Accept
    // (Command1) as the default button.
    QCOMPARE(dialog.pos(), m_main->window.frameGeometry().topLeft() + QPoint(66, 44));
    QVERIFY(dialog.Command1->isDefault());
    using form_runtime::helpContextID;
    // Each control carries a fixed help context ID, checked one by one.
    QCOMPARE(helpContextID(dialog.Drive), 997);
    QCOMPARE(helpContextID(dialog.Directory), 996);
    QCOMPARE(helpContextID(dialog.FilenameText), 71);
    QCOMPARE(helpContextID(dialog.File1), 72);
    QCOMPARE(helpContextID(dialog.Command1), 70);
    QCOMPARE(helpContextID(dialog.Command2), 999);
    QCOMPARE(helpContextID(dialog.NeFld), 995);
}

void TestNewZip::captionWithoutActionsGoesToTheMainWindow() {
    ZipDeclare.ProgramOptions.DefaultDirectory = dialogtest::freshFolder() + QLatin1Char('\\');
    NewZIP_Dialog dialog;
    // With the actions emptied, the dialog falls back to setting the main window's title itself,
    // in the same format as the caption action.
    dialog.WindowActions = {};
    runModal(dialog, [&] { acceptName(dialog, QStringLiteral("plain")); });
    QCOMPARE(m_main->window.windowTitle(), "Brannoway - " + m_main->engine.ArchivePath().toUpper());
}

void TestNewZip::addMethodChoice_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("choice");

    // Add Files stores 1, Add Whole Folder stores 2, and closing by the window box stores 0.
    QTest::newRow("Add Files") << "files" << 1;
    QTest::newRow("Add Whole Folder") << "folder" << 2;
    QTest::newRow("close box") << "closebox" << 0;
}

void TestNewZip::addMethodChoice() {
    QFETCH(QString, how);
    QFETCH(int, choice);
    // Nine is a value no button stores, so reading 0 right after construction proves the
    // constructor reset it.
    ZipDeclare.AddMethodChoice = 9;
    AddSelect dialog;
    QCOMPARE(ZipDeclare.AddMethodChoice, 0);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Select an Add Method"));
    QCOMPARE(dialog.Label1->text(),
             QStringLiteral("How do you want to add files to this new ZIP file?"));
    // The window has no context-help button in its title bar.
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    runModal(dialog, [&] {
        if (how == QLatin1String("files")) {
            QTest::mouseClick(dialog.Command1, Qt::LeftButton);
        } else if (how == QLatin1String("folder")) {
            QTest::mouseClick(dialog.Command2, Qt::LeftButton);
        } else {
            dialog.close();
        }
    });
    // Converted to int so that it compares with the choice column.
    QCOMPARE(int(ZipDeclare.AddMethodChoice), choice);
}

void TestNewZip::addMethodChoiceIsCentredWithoutDefaultOrCancel() {
    AddSelect dialog;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The frame must sit centred on the primary screen to within one pixel on each axis.
    QVERIFY(qAbs(dialog.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(dialog.frameGeometry().center().y() - screen.center().y()) <= 1);
    QVERIFY(!dialog.Command1->isDefault() && !dialog.Command2->isDefault());
    runModal(dialog, [&] {
        // Escape neither closes the dialog nor stores a choice, since no button acts as Cancel.
        QTest::keyClick(&dialog, Qt::Key_Escape); // no cancel button
        QVERIFY(dialog.isVisible());
        QCOMPARE(ZipDeclare.AddMethodChoice, 0);
        // No default button either: Enter clicks only the button that has the focus.
        dialog.Command2->setFocus();
        // Return on the focused Command2 clicks it and stores 2.
        QTest::keyClick(dialog.Command2, Qt::Key_Return);
    });
    QCOMPARE(ZipDeclare.AddMethodChoice, 2);
}

// QTEST_MAIN supplies main(), and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(TestNewZip)
#include "tst_newzip.moc"
