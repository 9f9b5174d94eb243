// The download browser: what it lists and how the category filter and the type options change
// that, and each command (open, run, rename, delete, categorize, cancel) on downloads and on the
// archive the main window has open; the main window's Browse Downloaded Files command.

#include "../archive_window/WindowTestSupport.h"
#include "../dialogs/DialogTestSupport.h"
#include "DownloadsTestSupport.h"

#include "downloads/BrowseDownload.h"
#include "downloads/Categorize.h"
#include "downloads/RenameDLG.h"
#include "form_runtime/FileListBox.h"
#include "platform/Shell.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

using core::ZipDeclare;
using dialogtest::clickItem;
using dialogtest::itemTexts;
using downloadtest::errorText;
using downloadtest::ExeFolder;
using downloadtest::storeValues;
using downloadtest::TempFolder;
using downloadtest::workFolder;
using downloadtest::ZipFolder;
using form_runtime::MsgBoxHook;
using test_support::ModalDriver;

namespace {

// A name with non-ASCII letters and blanks. It sorts between "empty.zip" and "tool.zip" in
// AllZips, so the listing also shows that order.
const QString Spiel = QString::fromUtf8("Spiel für Ä b.zip");
// Only the *.zip files that prepareDownloads writes. "a" and "notes.txt" lie in the same folder
// but never appear, so the ZIP list holds 5 of the 7 files there.
const QStringList AllZips{"a;b.zip", "b.zip", "empty.zip", Spiel, "tool.zip"};
// The programs prepareDownloads writes into ExeFolder, in the order the EXE list shows them.
const QStringList AllExes{"b.exe", "my setup.exe", "setup.exe"};

/// Chooses a category in the browser's filter as the user does.
void choose(BrowseDownload &browser, const QString &category) {
    // findText needs the exact text. A miss fails the test, and QVERIFY2 returns from this helper
    // only, so the caller runs on after the failure is recorded.
    const int index = browser.Category->findText(category);
    QVERIFY2(index >= 0, qPrintable(category));
    browser.Category->setCurrentIndex(index);
    // setCurrentIndex does not send activated, which a user's pick does. The signal is emitted by
    // hand so the browser reacts as it would to a real choice.
    emit browser.Category->activated(index);
}

QStringList comboItems(const QComboBox *box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

// True only when all four buttons that act on a selection are on. Cancel is not one of them.
bool commandsEnabled(const BrowseDownload &browser) {
    return browser.DefaultB->isEnabled() && browser.Command2->isEnabled() &&
           browser.ReCategorize->isEnabled() && browser.DelButton->isEnabled();
}

// Takes a Windows-style path into the emulated drives, not a host path.
bool existsAt(const QString &winPath) {
    return platform::FileExists(winPath);
}

/// PATH for the length of a test: a folder that holds a stand-in "wine", or one without it.
class PathWithWine {
public:
    // m_folder is declared first, so the folder exists before PATH is saved. PATH is then set to
    // this one folder alone, so a wine elsewhere on the host can never be found; without withWine
    // the folder is empty and the lookup fails.
    explicit PathWithWine(bool withWine) : m_saved(qgetenv("PATH")) {
        if (withWine) {
            QFile wine(m_folder.filePath("wine"));
            wine.open(QIODevice::WriteOnly);
            wine.write("#!/bin/sh\nexit 0\n");
            wine.close();
            // The script only exits 0, and it is made executable for its owner so a lookup on PATH
            // accepts it.
            wine.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", m_folder.path().toLocal8Bit());
    }
    // The destructor body runs before m_folder is destroyed, so PATH is restored while the folder
    // still exists.
    ~PathWithWine() { qputenv("PATH", m_saved); }
    QString wine() const { return m_folder.filePath("wine"); }

private:
    QTemporaryDir m_folder;
    QByteArray m_saved;
};

} // namespace

class TestBrowseDownload : public QObject {
    Q_OBJECT

private slots:
    // The archive holds three entries, one of them the folder "docs/". Its bytes are kept in
    // m_toolZip because init resets the folders before every case and prepareDownloads writes
    // tool.zip again from them.
    void initTestCase() {
        // One real archive, made once: every case copies it.
        QVERIFY(window_test::makeZip(m_fixtures.filePath("tool.zip"),
                                     {"docs/", "docs/readme.txt=1000", "setup.exe=250"}));
        QFile zip(m_fixtures.filePath("tool.zip"));
        QVERIFY(zip.open(QIODevice::ReadOnly));
        m_toolZip = zip.readAll();
    }
    void init() {
        // The order matters: the store and folders are reset before prepareDownloads writes the
        // files and their categories into them.
        m_main = dialogtest::freshProgram();
        downloadtest::freshStore();
        downloadtest::freshFolders();
        prepareDownloads();
    }
    void cleanup() {
        // Both hooks are cleared because tests install lambdas that capture their own locals by
        // reference, and a later test must not reach those. Drive D is unmapped for
        // theOpenArchiveIsRefused.
        platform::setProgramStarter({});
        platform::setOpenHandler({});
        platform::unmapDrive(QLatin1Char('D'));
        m_main.reset();
    }

    // A damaged store (bytes of no registry file) is named, once, when the browser fills its
    // category list; the files are listed all the same and the store stays as it was.
    void damagedStoreIsNamedOnce() {
        const QString path = platform::hiveFilePath(platform::HKEY_CURRENT_USER);
        // Arbitrary bytes that do not form a registry file.
        const QByteArray noise("\x93\x1f\xc4\x00\xe2\x7a\x01\xff\x8d\x42", 10);
        {
            QFile hive(path);
            QVERIFY(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
            hive.write(noise);
        }
        MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        BrowseDownload browser;
        // The browser's constructor alone brings the box; nothing is clicked. Exactly one box is
        // allowed.
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text,
                 "The settings store " + path +
                     " is damaged: it is not a registry file (REGEDIT4). The categories of the "
                     "downloaded files cannot be read or changed until it is repaired or "
                     "removed; the file was left as it is.");
        // With the categories unreadable, only "All Files" is offered, yet the ZIP files are still
        // listed.
        QCOMPARE(comboItems(browser.Category), QStringList{"All Files"});
        QCOMPARE(itemTexts(browser.DLFiles), AllZips);
        QFile hive(path);
        QVERIFY(hive.open(QIODevice::ReadOnly));
        QCOMPARE(hive.readAll(), noise);
    }

    void opensOnTheZipFolder() {
        BrowseDownload browser;
        QCOMPARE(browser.windowTitle(), QStringLiteral("Browse Downloaded Files"));
        QVERIFY(!(browser.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QVERIFY(browser.ZIPOp->isChecked());
        QCOMPARE(browser.Frame1->title(), QStringLiteral("Type of Files"));
        QCOMPARE(browser.ZIPOp->text(), QStringLiteral("ZIP Files"));
        QCOMPARE(browser.EXEOp->text(), QStringLiteral("EXE Files"));
        QCOMPARE(browser.Frame2->title(), QStringLiteral("Category"));
        QCOMPARE(browser.FileFrame->title(), QStringLiteral("Downloaded ZIP Files"));
        QCOMPARE(itemTexts(browser.DLFiles), AllZips);
        QCOMPARE(comboItems(browser.Category), (QStringList{"All Files", "Games", "Tools"}));
        QVERIFY(!browser.Category->isEditable());
        // No category is chosen at the start, even though the combo holds items.
        QCOMPARE(browser.Category->currentText(), QString());
        QCOMPARE(browser.DefaultB->text(), QStringLiteral("Open"));
        QVERIFY(browser.DefaultB->isDefault());
        QVERIFY(browser.DefaultB->font().bold());
        QCOMPARE(browser.Command2->text(), QStringLiteral("Rename"));
        QCOMPARE(browser.ReCategorize->text(), QStringLiteral("Categorize"));
        QCOMPARE(browser.DelButton->text(), QStringLiteral("Delete"));
        QCOMPARE(browser.Command1->text(), QStringLiteral("Cancel"));
        QVERIFY(!browser.DefaultB->isEnabled() && !browser.Command2->isEnabled() &&
                !browser.ReCategorize->isEnabled() && !browser.DelButton->isEnabled());
        QVERIFY(browser.ShowingZipFiles);
        QCOMPARE(browser.SelectedFileName, QString());
        // Below the main window's SSFrame1: its place (990, 60 twips) + 600 twips down.
        const QPoint corner = m_main->window.frameGeometry().topLeft();
        // At 15 twips to a pixel, 990 / 15 gives 66 across, and (60 + 600) / 15 gives 44 down,
        // from the main window's frame corner.
        QCOMPARE(browser.pos(), corner + QPoint(66, 44));
    }

    void filter_data() {
        QTest::addColumn<bool>("zip");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("listed");
        // The Games and Tools rows follow the categories prepareDownloads stores. setup.exe is
        // stored as "tools " in lower case with a trailing blank, yet it is listed under "Tools",
        // and the combo shows no separate entry for it.
        QTest::newRow("ZIP, All Files") << true << "All Files" << AllZips;
        QTest::newRow("EXE, All Files") << false << "All Files" << AllExes;
        QTest::newRow("ZIP, Games") << true << "Games" << QStringList{"tool.zip"};
        QTest::newRow("EXE, Games") << false << "Games" << QStringList{"b.exe"};
        QTest::newRow("ZIP, a name holding ;") << true << "Tools" << QStringList{"a;b.zip"};
        QTest::newRow("EXE, stored in another case")
            << false << "Tools" << QStringList{"setup.exe"};
    }
    void filter() {
        QFETCH(bool, zip);
        QFETCH(QString, category);
        QFETCH(QStringList, listed);
        BrowseDownload browser;
        if (!zip) {
            // The type is switched before the category is chosen, so the filter applies to the EXE
            // folder.
            QTest::mouseClick(browser.EXEOp, Qt::LeftButton);
        }
        choose(browser, category);
        QCOMPARE(itemTexts(browser.DLFiles), listed);
    }

    void switchingTheTypeKeepsTheFilter() {
        BrowseDownload browser;
        choose(browser, "Games");
        clickItem(browser.DLFiles, "tool.zip");
        QVERIFY(commandsEnabled(browser));
        QCOMPARE(browser.SelectedFileName, QStringLiteral("tool.zip"));
        // Switching the type keeps the Games filter: the EXE list shows only b.exe. The selection
        // is dropped, so every selection-bound button goes off and the default button reads Run.
        QTest::mouseClick(browser.EXEOp, Qt::LeftButton);
        QVERIFY(!browser.ShowingZipFiles);
        QCOMPARE(itemTexts(browser.DLFiles), QStringList{"b.exe"});
        QCOMPARE(browser.DefaultB->text(), QStringLiteral("Run"));
        QCOMPARE(browser.FileFrame->title(), QStringLiteral("Downloaded EXE Files"));
        QVERIFY(!browser.DefaultB->isEnabled() && !browser.Command2->isEnabled() &&
                !browser.ReCategorize->isEnabled() && !browser.DelButton->isEnabled());
        QTest::mouseClick(browser.ZIPOp, Qt::LeftButton);
        QCOMPARE(itemTexts(browser.DLFiles), QStringList{"tool.zip"});
        QCOMPARE(browser.DefaultB->text(), QStringLiteral("Open"));
    }

    void commandsDoNothingWithoutASelection() {
        BrowseDownload browser;
        browser.show();
        clickItem(browser.DLFiles, "tool.zip");
        // The buttons stay on after the list is read again, which is exactly the state where each
        // command must check the selection itself.
        choose(browser, "All Files"); // the list is read again: no selection, buttons stay on
        QVERIFY(commandsEnabled(browser));
        QCOMPARE(browser.NumFilesSelected(), 0);
        // The marker shows whether Open wrote a path; it must survive every click below.
        ZipDeclare.DownloadedZipToOpen = "untouched";
        // No box and no dialog may come (the main window's hook fails the test on one).
        for (QPushButton *button :
             {browser.Command2, browser.ReCategorize, browser.DelButton, browser.DefaultB}) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // The Delete key on the list is a separate way in from the button and must also do
        // nothing.
        QTest::keyClick(browser.DLFiles, Qt::Key_Delete);
        QVERIFY(browser.isVisible());
        QCOMPARE(ZipDeclare.DownloadedZipToOpen, QStringLiteral("untouched"));
        QCOMPARE(itemTexts(browser.DLFiles), AllZips);
    }

    void openHandsBackTheArchive_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("Open") << "tool.zip" << false;
        QTest::newRow("double click") << Spiel << true;
    }
    void openHandsBackTheArchive() {
        QFETCH(QString, name);
        QFETCH(bool, doubleClick);
        BrowseDownload browser;
        // runModal runs the lambda while the browser is shown modally, so the choice ends the
        // modal loop.
        dialogtest::runModal(browser, [&] {
            if (doubleClick) {
                dialogtest::doubleClickItem(browser.DLFiles, name);
            } else {
                clickItem(browser.DLFiles, name);
                QTest::mouseClick(browser.DefaultB, Qt::LeftButton);
            }
        });
        // The path handed back is the ZIP folder plus the name as listed, non-ASCII letters and
        // blanks included.
        QCOMPARE(ZipDeclare.DownloadedZipToOpen, ZipFolder + name);
    }

    void closingWithoutAChoice_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("close box") << "close";
    }
    void closingWithoutAChoice() {
        QFETCH(QString, how);
        BrowseDownload browser;
        // A stale path from an earlier choice; every way of closing without Open must clear it.
        ZipDeclare.DownloadedZipToOpen = "C:\\stale.zip";
        dialogtest::runModal(browser, [&] {
            clickItem(browser.DLFiles, "tool.zip");
            if (how == "cancel") {
                QTest::mouseClick(browser.Command1, Qt::LeftButton);
            } else if (how == "esc") {
                QTest::keyClick(browser.DLFiles, Qt::Key_Escape);
            } else {
                browser.close();
            }
        });
        QCOMPARE(ZipDeclare.DownloadedZipToOpen, QString());
    }

    // The program run is the file the list shows, never a twin beside it.
    void runCopiesAndStartsTheProgram_data() {
        QTest::addColumn<QString>("name");
        // In the "leading blank" row, "setup.exe" is one of AllExes and already exists, so only "
        // setup.exe" is written.
        QTest::addColumn<QString>("twin"); // written beside it when not one of AllExes
        QTest::newRow("plain") << "setup.exe" << QString();
        QTest::newRow("with a blank") << "my setup.exe" << QString();
        QTest::newRow("leading blank") << " setup.exe"
                                       << "setup.exe";
        // The twin spells the odd character as U+FFFD, so a run that lost the exact name would
        // reach the twin instead of the listed file.
        QTest::newRow("not UTF-8") << "bad" + QString(QChar(0xF0FF)) + ".exe"
                                   << "bad\uFFFD.exe";
    }
    void runCopiesAndStartsTheProgram() {
        QFETCH(QString, name);
        QFETCH(QString, twin);
        for (const QString &file : {name, twin}) {
            // Files already written by prepareDownloads are not written again; an empty twin means
            // the row has none.
            if (!file.isEmpty() && !AllExes.contains(file)) {
                dialogtest::writeFile(ExeFolder + file, "MZ program " + file.toUtf8());
            }
        }
        // A user's file and folder in the temporary folder; both must survive the run.
        dialogtest::writeFile(TempFolder + "the user's.txt");
        QVERIFY(QDir().mkpath(platform::toHostPath(TempFolder + "install-1")));
        PathWithWine path(true);
        QList<QStringList> started;
        platform::setProgramStarter(
            [&](const QString &program, const QStringList &args, const QString &workingFolder) {
                started.append(QStringList{program} + args + QStringList{workingFolder});
                // Any process id will do; the run only needs the start to be reported as
                // successful.
                return qint64(4242);
            });
        MsgBoxHook boxes;
        boxes.answer(vb::vbYes);
        BrowseDownload browser;
        ZipDeclare.DownloadedZipToOpen = "C:\\stale.zip";
        browser.show();
        QTest::mouseClick(browser.EXEOp, Qt::LeftButton);
        clickItem(browser.DLFiles, name);
        QTest::mouseClick(browser.DefaultB, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, "This will copy the file " + name +
                                            " to your temporary folder and run it, are you sure "
                                            "you want to do this?");
        // Yes/No with the exclamation icon, added together as the message-box flags.
        QCOMPARE(boxes.boxes()[0].buttons, vb::vbYesNo + vb::vbExclamation);
        // The copy is made and run in the program's work folder; nothing else of the
        // temporary folder is touched.
        QVERIFY(existsAt(TempFolder + "the user's.txt"));
        QVERIFY(platform::FolderExists(TempFolder + "install-1"));
        const QString copy = platform::toHostPath(workFolder() + name);
        const QString workHost = QDir::cleanPath(platform::toHostPath(workFolder()));
        // Exactly one start: wine with the host path of the copy, in the work folder as a cleaned
        // host path.
        QCOMPARE(started, (QList<QStringList>{{path.wine(), copy, workHost}}));
        QCOMPARE(dialogtest::readFile(workFolder() + name), "MZ program " + name.toUtf8());
        if (!twin.isEmpty()) {
            // Only the listed file is copied; its twin must not reach the work folder.
            QVERIFY(!existsAt(workFolder() + twin));
        }
        QVERIFY(!browser.isVisible());
        // A run also clears any archive left to open.
        QCOMPARE(ZipDeclare.DownloadedZipToOpen, QString());
    }

    void runAnsweredNoKeepsTheWindow() {
        MsgBoxHook boxes;
        boxes.answer(vb::vbNo);
        BrowseDownload browser;
        browser.show();
        QTest::mouseClick(browser.EXEOp, Qt::LeftButton);
        clickItem(browser.DLFiles, "setup.exe");
        QTest::mouseClick(browser.DefaultB, Qt::LeftButton);
        QVERIFY(browser.isVisible());
        // Answering No makes no copy in the temporary folder and keeps the browser open.
        QVERIFY(!existsAt(TempFolder + "setup.exe"));
    }

    void runThatStartsNothing_data() {
        QTest::addColumn<QString>("why");
        QTest::addColumn<int>("answer"); // of the second box
        QTest::addColumn<bool>("staysOpen");
        // The answer is to the second box, since the first box, the run question, is always
        // answered Yes.
        QTest::newRow("the copy fails") << "copy" << int(vb::vbOK) << false;
        QTest::newRow("a temporary folder that may not be used") << "temp" << int(vb::vbOK) << true;
        QTest::newRow("no Wine, the folder opened") << "wine" << int(vb::vbYes) << false;
        QTest::newRow("no Wine") << "wine" << int(vb::vbNo) << false;
    }
    void runThatStartsNothing() {
        QFETCH(QString, why);
        QFETCH(int, answer);
        QFETCH(bool, staysOpen);
        const QString name = "my setup.exe";
        // Wine is present except in the wine rows, so those rows fail only at the Wine lookup and
        // the other rows fail before it.
        PathWithWine path(why != "wine");
        int starts = 0;
        platform::setProgramStarter([&](const QString &, const QStringList &, const QString &) {
            ++starts;
            return qint64(4242);
        });
        QStringList opened;
        platform::setOpenHandler([&](const QString &target) {
            opened.append(target);
            return true;
        });
        if (why == "temp") {
            // The temporary folder becomes the ZIP folder, which the program refuses to copy into.
            ZipDeclare.ProgramOptions.TempDir = ZipFolder; // the user chose a download folder
        }
        MsgBoxHook boxes;
        boxes.answer(vb::vbYes);
        boxes.answer(answer);
        BrowseDownload browser;
        browser.show();
        QTest::mouseClick(browser.EXEOp, Qt::LeftButton);
        clickItem(browser.DLFiles, name);
        if (why == "copy") {
            // The file is removed after it is selected, so the list still shows it when the copy
            // is attempted.
            QVERIFY(QFile::remove(platform::toHostPath(ExeFolder + name)));
        }
        QTest::mouseClick(browser.DefaultB, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 2);
        const QString message =
            why == "copy"   ? errorText(53)
            : why == "temp" ? core::tempFolderRefusalText(ZipFolder)
                            : name + " is a Windows program. Running it needs Wine, which is not "
                                     "installed on this computer. Open the folder that holds it?";
        QCOMPARE(boxes.boxes()[1].text, message);
        QCOMPARE(starts, 0);
        QCOMPARE(browser.isVisible(), staysOpen);
        if (why == "temp") {
            // The refusal writes nothing: the ZIP folder still holds its 5 zips plus "a" and
            // "notes.txt", which makes AllZips.size() + 2 = 7 entries.
            QVERIFY(!existsAt(ZipFolder + name)); // nothing copied over the user's files
            QCOMPARE(platform::listFolder(ZipFolder, "*", 0).size(), AllZips.size() + 2);
        }
        if (why == "wine") {
            // Without Wine the copy is still made, so the user can run it by hand from the opened
            // folder.
            QVERIFY(existsAt(workFolder() + name)); // copied, ready to be run by hand
        }
        // Only a Yes to the second box opens the work folder, once, as a cleaned host path.
        QCOMPARE(opened, answer == vb::vbYes
                             ? QStringList{QDir::cleanPath(platform::toHostPath(workFolder()))}
                             : QStringList{});
    }

    void rename_data() {
        QTest::addColumn<bool>("zip");
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QStringList>("store");
        // Each store list is the values after the rename, in order. The renamed value goes from
        // its place and is appended after "Default=None", which the browser's session adds.
        QTest::newRow("only the case, category kept")
            << true << "tool.zip"
            << "TOOL.ZIP"
            << QStringList{"b.exe=Games", "a;b.zip=Tools", "setup.exe=tools ", "Default=None",
                           "TOOL.ZIP=Games"};
        QTest::newRow("new name, category carried")
            << true << "tool.zip" << QString::fromUtf8("Wërkzeug 2.zip")
            << QStringList{"b.exe=Games", "a;b.zip=Tools", "setup.exe=tools ", "Default=None",
                           QString::fromUtf8("Wërkzeug 2.zip=Games")};
        // Spiel has no category, so the store only gains "Default=None".
        QTest::newRow("no category, none written")
            << true << Spiel << "x.zip"
            << QStringList{"tool.zip=Games", "b.exe=Games", "a;b.zip=Tools", "setup.exe=tools ",
                           "Default=None"};
        // The program's category is carried verbatim, lower case and trailing blank included.
        QTest::newRow("program") << false << "setup.exe"
                                 << "install.exe"
                                 << QStringList{"tool.zip=Games", "b.exe=Games", "a;b.zip=Tools",
                                                "Default=None", "install.exe=tools "};
    }
    void rename() {
        QFETCH(bool, zip);
        QFETCH(QString, oldName);
        QFETCH(QString, newName);
        QFETCH(QStringList, store);
        const QString folder = zip ? ZipFolder : ExeFolder;
        BrowseDownload browser;
        browser.show();
        if (!zip) {
            QTest::mouseClick(browser.EXEOp, Qt::LeftButton);
        }
        // The EXE row renames under the Tools filter, to show that the filter is reset afterwards.
        choose(browser, zip ? "All Files" : "Tools");
        clickItem(browser.DLFiles, oldName);
        ModalDriver driver([&](QWidget *modal) {
            auto *dialog = qobject_cast<RenameDLG *>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->Label3->text(), oldName);
            dialog->NewName->setText(newName); // typed: keyClicks takes ASCII only
            QTest::mouseClick(dialog->Command1, Qt::LeftButton);
        });
        QTest::mouseClick(browser.Command2, Qt::LeftButton);
        QVERIFY(driver.ran());
        // The folder is listed again from disk, so this checks the file itself, not the list
        // shown.
        QVERIFY(platform::listFolder(folder, "*", 0).contains(newName));
        QVERIFY(!platform::listFolder(folder, "*", 0).contains(oldName));
        QCOMPARE(storeValues(), store);
        QCOMPARE(browser.SelectedFileName, newName);
        QCOMPARE(browser.Category->currentText(), QString()); // the filter was reset
        QVERIFY(itemTexts(browser.DLFiles).contains(newName));
        // The full list is shown again, with the same count as before: 5 zips or 3 programs.
        QCOMPARE(itemTexts(browser.DLFiles).size(), zip ? AllZips.size() : AllExes.size());
    }

    void renameFailureKeepsTheCategory() {
        MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        BrowseDownload browser;
        browser.show();
        clickItem(browser.DLFiles, "tool.zip");
        const QStringList before = storeValues();
        ModalDriver driver([&](QWidget *modal) {
            auto *dialog = qobject_cast<RenameDLG *>(modal);
            QVERIFY(dialog);
            // The name differs from "empty.zip" only in case, and the rename is refused as a clash
            // with error 58.
            QTest::keyClicks(dialog->NewName, "EMPTY.zip"); // another download's name
            QTest::mouseClick(dialog->Command1, Qt::LeftButton);
        });
        QTest::mouseClick(browser.Command2, Qt::LeftButton);
        QVERIFY(driver.ran());
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, errorText(58));
        QVERIFY(existsAt(ZipFolder + "tool.zip"));
        // empty.zip keeps its 0 bytes, so nothing was written over it.
        QCOMPARE(QFile(platform::toHostPath(ZipFolder + "empty.zip")).size(), 0);
        QCOMPARE(storeValues(), before);
        QCOMPARE(browser.SelectedFileName, QStringLiteral("tool.zip"));
    }

    void renameCancelledChangesNothing() {
        BrowseDownload browser;
        browser.show();
        clickItem(browser.DLFiles, "tool.zip");
        ModalDriver driver([&](QWidget *modal) {
            auto *dialog = qobject_cast<RenameDLG *>(modal);
            QVERIFY(dialog);
            QTest::keyClicks(dialog->NewName, "other.zip");
            // Command2 of the rename dialog leaves without renaming.
            QTest::mouseClick(dialog->Command2, Qt::LeftButton);
        });
        QTest::mouseClick(browser.Command2, Qt::LeftButton);
        QVERIFY(driver.ran());
        QCOMPARE(itemTexts(browser.DLFiles), AllZips);
        QVERIFY(storeValues().contains("tool.zip=Games"));
    }

    void deleteDownload_data() {
        QTest::addColumn<bool>("zip");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("key");
        // When the row has no value to drop, removeAll removes nothing, because every store value
        // holds "=".
        QTest::addColumn<QString>("dropped"); // the store value that goes; empty: none
        QTest::newRow("ZIP, button") << true << "tool.zip" << false << "tool.zip=Games";
        QTest::newRow("ZIP, key, uncategorised") << true << Spiel << true << "";
        QTest::newRow("EXE, key") << false << "b.exe" << true << "b.exe=Games";
        QTest::newRow("EXE, button, uncategorised") << false << "my setup.exe" << false << "";
        // A 0-byte file is deleted like any other, with the question and no error.
        QTest::newRow("0-byte download") << true << "empty.zip" << false << "";
    }
    void deleteDownload() {
        QFETCH(bool, zip);
        QFETCH(QString, name);
        QFETCH(bool, key);
        QFETCH(QString, dropped);
        const QString folder = zip ? ZipFolder : ExeFolder;
        QStringList expected = storeValues();
        expected.removeAll(dropped);
        // The browser adds "Default=None" after the existing values, as the rename rows also show.
        expected.append("Default=None");
        MsgBoxHook boxes;
        boxes.answer(vb::vbYes);
        BrowseDownload browser;
        browser.show();
        if (!zip) {
            QTest::mouseClick(browser.EXEOp, Qt::LeftButton);
        }
        // Games and then All Files are chosen, so the check that the filter is empty afterwards
        // shows a reset, not a choice that was never made.
        choose(browser, "Games");
        choose(browser, "All Files");
        clickItem(browser.DLFiles, name);
        if (key) {
            QTest::keyClick(browser.DLFiles, Qt::Key_Delete);
        } else {
            QTest::mouseClick(browser.DelButton, Qt::LeftButton);
        }
        QCOMPARE(boxes.boxes().size(), 1); // the question, and no error
        QCOMPARE(boxes.boxes()[0].text,
                 "This will delete the file " + name + " are you sure you want to do this?");
        QCOMPARE(boxes.boxes()[0].buttons, vb::vbYesNo + vb::vbExclamation);
        QVERIFY(!existsAt(folder + name));
        QCOMPARE(storeValues(), expected);
        QVERIFY(!itemTexts(browser.DLFiles).contains(name));
        QCOMPARE(browser.Category->currentText(), QString());
    }

    void deleteAnsweredNo() {
        MsgBoxHook boxes;
        boxes.answer(vb::vbNo);
        BrowseDownload browser;
        browser.show();
        choose(browser, "Games");
        clickItem(browser.DLFiles, "tool.zip");
        QTest::mouseClick(browser.DelButton, Qt::LeftButton);
        QVERIFY(existsAt(ZipFolder + "tool.zip"));
        // Answering No leaves the filter on Games, so the list was not read again.
        QCOMPARE(browser.Category->currentText(), QStringLiteral("Games")); // nothing refreshed
    }

    void deleteFailureIsReportedAndKeepsTheCategory_data() {
        QTest::addColumn<bool>("key");
        QTest::newRow("button") << false;
        QTest::newRow("Delete key") << true;
    }
    void deleteFailureIsReportedAndKeepsTheCategory() {
        QFETCH(bool, key);
        const QString host = platform::toHostPath(ZipFolder + "tool.zip");
        // The file loses its write permission, and the delete then fails with error 75.
        QVERIFY(QFile::setPermissions(host, QFile::ReadOwner | QFile::ReadGroup));
        MsgBoxHook boxes;
        boxes.answer(vb::vbYes);
        // The answers go in order: Yes to the question, then OK to the error box.
        boxes.answer(vb::vbOK);
        BrowseDownload browser;
        browser.show();
        clickItem(browser.DLFiles, "tool.zip");
        if (key) {
            QTest::keyClick(browser.DLFiles, Qt::Key_Delete);
        } else {
            QTest::mouseClick(browser.DelButton, Qt::LeftButton);
        }
        QCOMPARE(boxes.boxes().size(), 2);
        QCOMPARE(boxes.boxes()[1].text, errorText(75));
        QVERIFY(QFile::exists(host));
        // A failed delete keeps the file's category in the store.
        QVERIFY(storeValues().contains("tool.zip=Games"));
    }

    void theOpenArchiveIsRefused_data() {
        QTest::addColumn<QString>("archivePath");
        QTest::addColumn<bool>("rename");
        // The drive letter and the folder names differ only in case from the ZIP folder, yet the
        // path is taken as the same file.
        QTest::newRow("delete, same text in another case")
            << "c:\\DOWNLOADS\\ZIP\\TOOL.ZIP" << false;
        QTest::newRow("delete, another spelling of the file") << "D:\\zip\\tool.zip" << false;
        QTest::newRow("rename, another spelling of the file") << "D:\\ZIP\\Tool.Zip" << true;
    }
    void theOpenArchiveIsRefused() {
        QFETCH(QString, archivePath);
        QFETCH(bool, rename);
        // D: maps onto the host folder of C:\downloads, so D:\zip\tool.zip names the same file as
        // the ZIP folder's tool.zip.
        platform::mapDrive(QLatin1Char('D'), platform::toHostPath("C:\\downloads"));
        m_main->engine.setArchivePath(archivePath);
        MsgBoxHook boxes;
        // A rename asks no question before its refusal, so only the delete rows queue a Yes ahead
        // of the OK.
        if (!rename) {
            boxes.answer(vb::vbYes);
        }
        boxes.answer(vb::vbOK);
        BrowseDownload browser;
        browser.show();
        choose(browser, "Games");
        clickItem(browser.DLFiles, "tool.zip");
        QTest::mouseClick(rename ? browser.Command2 : browser.DelButton, Qt::LeftButton);
        QCOMPARE(boxes.boxes().last().text,
                 rename ? QStringLiteral("Can't rename a File that is currently open, Close it "
                                         "first.")
                        : QStringLiteral("Can't delete a File that is currently open, Close it "
                                         "first."));
        QCOMPARE(boxes.boxes().last().buttons, vb::vbOKOnly + vb::vbExclamation);
        QVERIFY(existsAt(ZipFolder + "tool.zip"));
        QVERIFY(storeValues().contains("tool.zip=Games"));
        if (!rename) {
            // The list is read again all the same.
            QCOMPARE(browser.Category->currentText(), QString());
            QCOMPARE(itemTexts(browser.DLFiles), AllZips);
        }
    }

    // The open archive blocks only itself. Deleting "a;b.zip" beside it goes ahead and removes
    // just that one file.
    void otherDownloadsOfTheOpenArchivesFolderGo() {
        m_main->engine.setArchivePath(ZipFolder + "tool.zip");
        MsgBoxHook boxes;
        boxes.answer(vb::vbYes);
        BrowseDownload browser;
        browser.show();
        clickItem(browser.DLFiles, "a;b.zip");
        QTest::mouseClick(browser.DelButton, Qt::LeftButton);
        QVERIFY(!existsAt(ZipFolder + "a;b.zip"));
        QVERIFY(existsAt(ZipFolder + "a")); // a name holding ";" is one file, not two
        QVERIFY(existsAt(ZipFolder + "b.zip"));
    }

    void categorizeRoundTrip() {
        BrowseDownload browser;
        browser.show();
        choose(browser, "Games");
        clickItem(browser.DLFiles, "tool.zip");
        ModalDriver driver([&](QWidget *modal) {
            auto *dialog = qobject_cast<Categorize *>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->SelFile->text(), QStringLiteral("Name : tool.zip"));
            QCOMPARE(dialog->CurrCategory->text(), QStringLiteral("Current Category: Games"));
            // The blanks typed around the name are dropped: the store holds "Spiele", and the
            // combo lists it in sorted place between Games and Tools.
            QTest::keyClicks(dialog->Category, " Spiele ");
            QTest::mouseClick(dialog->Accept, Qt::LeftButton);
        });
        QTest::mouseClick(browser.ReCategorize, Qt::LeftButton);
        QVERIFY(driver.ran());
        QVERIFY(storeValues().contains("tool.zip=Spiele"));
        QCOMPARE(comboItems(browser.Category),
                 (QStringList{"All Files", "Games", "Spiele", "Tools"}));
        // After the category is changed, the filter is reset and the whole ZIP list is shown.
        QCOMPARE(browser.Category->currentText(), QString());
        QCOMPARE(itemTexts(browser.DLFiles), AllZips);
        choose(browser, "Spiele");
        QCOMPARE(itemTexts(browser.DLFiles), QStringList{"tool.zip"});
    }

    void aMissingFolderIsReportedAndListsNothing() {
        // The EXE folder is gone, so switching the type reports error 76 instead of showing the
        // ZIP list.
        QDir(platform::toHostPath(ExeFolder)).removeRecursively();
        MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        BrowseDownload browser;
        browser.show();
        QTest::mouseClick(browser.EXEOp, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, errorText(76));
        QCOMPARE(itemTexts(browser.DLFiles), QStringList{}); // not the ZIP files
    }

    void browseCommandOpensTheChosenArchive() {
        // The stub main window is dropped so the real window fixture replaces it.
        m_main.reset();
        window_test::Fixture f;
        f.w().show(); // loads the options
        // The folders are made after show, which loads the options.
        downloadtest::freshFolders();
        dialogtest::writeFile(ZipFolder + "tool.zip", m_toolZip);
        f.w().EnableControls(true);
        QAction *command = f.menu("BrowseDL", 1378);
        QCOMPARE(command->text(), QStringLiteral("Browse Downloaded Files..."));
        QCOMPARE(command->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
        f.w().AlwaysOnTop_Click(45);
        QVERIFY(f.w().isTopmost());
        // This is set inside the driver while the browser is open; the window must lose topmost
        // then and get it back afterwards.
        bool topmostWhileOpen = true;
        ModalDriver driver([&](QWidget *modal) {
            auto *browser = qobject_cast<BrowseDownload *>(modal);
            QVERIFY(browser);
            topmostWhileOpen = f.w().isTopmost();
            clickItem(browser->DLFiles, "tool.zip");
            QTest::mouseClick(browser->DefaultB, Qt::LeftButton);
        });
        command->trigger();
        QVERIFY(driver.ran());
        QVERIFY(!topmostWhileOpen);
        QVERIFY(f.w().isTopmost());
        QCOMPARE(f.w().MainXz->ArchivePath(), ZipFolder + "tool.zip");
        // The title shows the opened path in upper case after the program's name.
        QCOMPARE(f.w().windowTitle(), "Brannoway - " + (ZipFolder + "tool.zip").toUpper());
        // The first column of the opened archive: the docs folder and its two files, as built in
        // initTestCase.
        QCOMPARE(window_test::column(f.w(), 0), (QStringList{"<dir>", "readme.txt", "setup.exe"}));
    }

    void browseCommandCancelledOpensNothing() {
        m_main.reset();
        window_test::Fixture f;
        f.w().show();
        downloadtest::freshFolders();
        f.w().EnableControls(true);
        f.w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.w()));
        ModalDriver driver([&](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
        // The Ctrl+D shortcut on the main window opens the browser, as the menu command does.
        QTest::keyClick(&f.w(), Qt::Key_D, Qt::ControlModifier);
        QVERIFY(driver.ran());
        QCOMPARE(f.w().MainXz->ArchivePath(), QString());
        // Topmost was never turned on here, and closing the browser must not turn it on.
        QVERIFY(!f.w().isTopmost()); // the menu item is not checked
    }

    // A file beside its twin (" a.zip" beside "a.zip"; "bad" 0xFF ".zip", a name that is not
    // UTF-8, beside "bad\uFFFD.zip"): every command acts on the file the list shows, blanks,
    // bytes and all, and its category is that file's own.
    void aFileBesideItsTwin_data() {
        QTest::addColumn<QString>("plain"); // the file left alone
        QTest::addColumn<QString>("twin");  // the file selected
        QTest::addColumn<QString>("command");
        // Which of plain, twin and b2.zip exist afterwards, in that order, as the test gathers
        // them.
        QTest::addColumn<QStringList>("files"); // of the ZIP folder afterwards, of the two
        QTest::addColumn<QStringList>("store"); // the values of the two (and a new name)
        const QString byte = "bad" + QString(QChar(0xF0FF)) + ".zip";
        const struct {
            const char *pair;
            QString plain;
            QString twin;
        } pairs[] = {{"blank", "a.zip", " a.zip"},
                     {"not UTF-8", "bad\uFFFD.zip", byte},
                     {"U+FFFD", byte, "bad\uFFFD.zip"}};
        for (const auto &p : pairs) {
            auto row = [&](const char *what, const char *command, const QStringList &files,
                           const QStringList &store) {
                QTest::addRow("%s: %s", p.pair, what)
                    << p.plain << p.twin << QString(command) << files << store;
            };
            row("Delete button", "delete", {p.plain}, {p.plain + "=Games"});
            row("Delete key", "key", {p.plain}, {p.plain + "=Games"});
            // A rename moves the twin's Tools category onto b2.zip, and plain keeps Games.
            row("Rename", "rename", {p.plain, "b2.zip"}, {p.plain + "=Games", "b2.zip=Tools"});
            row("Categorize", "categorize", {p.plain, p.twin},
                {p.plain + "=Games", p.twin + "=Spiele"});
            // Open touches no file and no value; it only hands back the twin's path.
            row("Open", "open", {p.plain, p.twin}, {p.plain + "=Games", p.twin + "=Tools"});
        }
    }
    void aFileBesideItsTwin() {
        QFETCH(QString, plain);
        QFETCH(QString, twin);
        QFETCH(QString, command);
        QFETCH(QStringList, files);
        QFETCH(QStringList, store);
        dialogtest::writeFile(ZipFolder + plain, "the plain one");
        dialogtest::writeFile(ZipFolder + twin, "the twin");
        // Each twin gets its own category, so a command that confused the two would show it in the
        // store.
        downloadtest::file(plain, "Games");
        downloadtest::file(twin, "Tools");
        MsgBoxHook boxes;
        BrowseDownload browser;
        browser.show();
        QVERIFY(itemTexts(browser.DLFiles).contains(plain));
        clickItem(browser.DLFiles, twin);
        QCOMPARE(browser.SelectedFileName, twin);
        QString categoryShown;
        std::unique_ptr<ModalDriver> driver;
        if (command == "rename") {
            driver = std::make_unique<ModalDriver>([&](QWidget *modal) {
                auto *dialog = qobject_cast<RenameDLG *>(modal);
                QVERIFY(dialog);
                QCOMPARE(dialog->Label3->text(), twin);
                QTest::keyClicks(dialog->NewName, "b2.zip");
                QTest::mouseClick(dialog->Command1, Qt::LeftButton);
            });
            QTest::mouseClick(browser.Command2, Qt::LeftButton);
        } else if (command == "categorize") {
            driver = std::make_unique<ModalDriver>([&](QWidget *modal) {
                auto *dialog = qobject_cast<Categorize *>(modal);
                QVERIFY(dialog);
                categoryShown = dialog->CurrCategory->text();
                QTest::keyClicks(dialog->Category, "Spiele");
                QTest::mouseClick(dialog->Accept, Qt::LeftButton);
            });
            QTest::mouseClick(browser.ReCategorize, Qt::LeftButton);
        } else if (command == "open") {
            QTest::mouseClick(browser.DefaultB, Qt::LeftButton);
        } else {
            // A delete asks one question, queued just before the click; the other commands must
            // bring no box.
            boxes.answer(vb::vbYes);
            if (command == "key") {
                QTest::keyClick(browser.DLFiles, Qt::Key_Delete);
            } else {
                QTest::mouseClick(browser.DelButton, Qt::LeftButton);
            }
        }
        if (driver) {
            QVERIFY(driver->ran());
        }
        if (command == "delete" || command == "key") {
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes()[0].text,
                     "This will delete the file " + twin + " are you sure you want to do this?");
        } else {
            QVERIFY(boxes.boxes().isEmpty());
        }
        if (command == "categorize") {
            QCOMPARE(categoryShown, QStringLiteral("Current Category: Tools"));
        }
        if (command == "open") {
            QCOMPARE(ZipDeclare.DownloadedZipToOpen, ZipFolder + twin);
        }
        QStringList present;
        for (const QString &name : {plain, twin, QStringLiteral("b2.zip")}) {
            if (existsAt(ZipFolder + name)) {
                present << name;
            }
        }
        QCOMPARE(present, files);
        // Under every command, the plain file keeps its own bytes.
        QCOMPARE(dialogtest::readFile(ZipFolder + plain), QByteArray("the plain one"));
        if (command == "rename") {
            // b2.zip holds the twin's bytes, so the rename moved the selected file.
            QCOMPARE(dialogtest::readFile(ZipFolder + "b2.zip"), QByteArray("the twin"));
        }
        QStringList values;
        for (const QString &value : storeValues()) {
            // Only the values of the two files and b2.zip are kept, so "Default=None" and the
            // other downloads' values do not matter here.
            if (value.startsWith(plain + "=") || value.startsWith(twin + "=") ||
                value.startsWith("b2.zip=")) {
                values << value;
            }
        }
        // Both lists are sorted because only which values exist is checked, not their order in the
        // store.
        values.sort();
        store.sort();
        QCOMPARE(values, store);
    }

private:
    void prepareDownloads() {
        // tool.zip is the only real archive; the other zips hold a few bytes that do not form one.
        dialogtest::writeFile(ZipFolder + "tool.zip", m_toolZip);
        for (const QString &name :
             {Spiel, QStringLiteral("a;b.zip"), QStringLiteral("a"), QStringLiteral("b.zip")}) {
            dialogtest::writeFile(ZipFolder + name, "PK not really");
        }
        dialogtest::writeFile(ZipFolder + "empty.zip", "");
        // notes.txt has no .zip ending and is never listed.
        dialogtest::writeFile(ZipFolder + "notes.txt");
        for (const QString &name : AllExes) {
            dialogtest::writeFile(ExeFolder + name, "MZ program " + name.toUtf8());
        }
        downloadtest::file("tool.zip", "Games");
        downloadtest::file("b.exe", "Games");
        downloadtest::file("a;b.zip", "Tools");
        // Lower case with a trailing blank, yet it is shown under the "Tools" filter.
        downloadtest::file("setup.exe", "tools ");
    }

    // The main window stub made for each case; the Browse command tests reset it to use the real
    // window.
    std::unique_ptr<dialogtest::MainWindowStub> m_main;
    // Holds the archive built in initTestCase for as long as the test object lives.
    QTemporaryDir m_fixtures;
    QByteArray m_toolZip;
};

QTEST_MAIN(TestBrowseDownload)
#include "tst_browsedownload.moc"
