// The folder dialogs: add-whole-folder (its questions, results and the sub-folder box) and
// extraction-folder (its preset, OK, cancelling and its new-folder prompt).

#include "DialogTestSupport.h"
#include "core/WorkFolder.h"

#include "dialogs/AddDirectory.h"
#include "dialogs/DialogPaths.h"
#include "dialogs/ExtractDialog.h"
#include "dialogs/NewFolderDialog.h"
#include "form_runtime/DirListBox.h"
#include "form_runtime/DriveListBox.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using core::ZipDeclare;
using dialogtest::runModal;
using form_runtime::MsgBoxHook;

namespace {

/// Double-clicks the folder list's entry named name (opens that folder, as a user does).
void openFolder(form_runtime::DirListBox *list, const QString &name) {
    // The helper double-clicks the named item, which moves the list into that folder.
    dialogtest::doubleClickItem(list, name);
}

} // namespace

class TestFolderDialogs : public QObject {
    Q_OBJECT

private slots:
    // Before each test D: is mapped to a new empty host folder, so tests can make folders on a
    // second drive.
    void init() {
        m_main = dialogtest::freshProgram();
        // reset deletes the previous QTemporaryDir, which removes its folder and what the last
        // test left there.
        m_drives.reset(new QTemporaryDir);
        const QString host = m_drives->path() + QStringLiteral("/D");
        QDir().mkpath(host);
        platform::mapDrive(QLatin1Char('D'), host);
    }
    void cleanup() {
        // D: is unmapped before the stub goes, so no later test sees it.
        platform::unmapDrive(QLatin1Char('D'));
        m_main.reset();
    }

    void addFolderAsksAndReturns_data();
    void addFolderAsksAndReturns();
    void addFolderNoKeepsTheDialog();
    void addFolderSubFolderBox_data();
    void addFolderSubFolderBox();
    void addFolderStartsOnDriveC();
    void addFolderCloseBox();

    void extractPreset_data();
    void extractPreset();
    void extractMissingPresetIsReported();
    void extractOk_data();
    void extractOk();
    void extractCancelAndCloseBox_data();
    void extractCancelAndCloseBox();
    void extractRefusesAWorkFolder_data();
    void extractRefusesAWorkFolder();
    void extractNewFolder();
    void extractNewFolderThatExists();
    void extractNewFolderBlankAndCancel();
    void extractDownloadHandlerLooks();
    void extractDownloadHandlerPreset_data();
    void extractDownloadHandlerPreset();

    void placementAndTopics();

private:
    std::unique_ptr<dialogtest::MainWindowStub> m_main;
    // Owns the host folder behind D: for the length of one test.
    std::unique_ptr<QTemporaryDir> m_drives;
};

void TestFolderDialogs::addFolderAsksAndReturns_data() {
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QStringList>("open");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("question");

    // Folders named in open are double-clicked one after another from C:'s current folder; the
    // returned path ends in a backslash.
    QTest::newRow("folder") << "c:" << QStringList{"WORK", "DOCS"} << "C:\\WORK\\DOCS\\"
                            << "The whole Folder of C:\\WORK\\DOCS\\ will be added to the archive "
                               "are you sure you want to do this?";
    // No folders are opened, and the question uses the "Whole Disk" wording instead of the folder
    // wording.
    QTest::newRow("drive root") << "d:" << QStringList{} << "D:\\"
                                << "Whole Disk D: will be added to the archive are you sure you "
                                   "want to do this?";
}

void TestFolderDialogs::addFolderAsksAndReturns() {
    QFETCH(QString, drive);
    QFETCH(QStringList, open);
    QFETCH(QString, path);
    QFETCH(QString, question);
    platform::silently([] { platform::MkDir(QStringLiteral("C:\\WORK")); });
    platform::silently([] { platform::MkDir(QStringLiteral("C:\\WORK\\DOCS")); });
    // Stale values show that constructing the dialog resets the path, the cancel flag and
    // BusyAnimation.
    ZipDeclare.AddFolderPath = QStringLiteral("old");
    ZipDeclare.AddFolderCancelled = true;
    ZipDeclare.BusyAnimation = true;
    AddDirectory dialog;
    QCOMPARE(ZipDeclare.AddFolderPath, QString());
    QCOMPARE(ZipDeclare.AddFolderCancelled, false);
    QCOMPARE(ZipDeclare.BusyAnimation, false);
    MsgBoxHook hook;
    runModal(dialog, [&] {
        if (drive != QLatin1String("c:")) {
            // The drive entry's text begins with the drive letter and colon, so MatchStartsWith
            // finds it.
            dialog.Drive->setListIndex(dialog.Drive->findText(drive, Qt::MatchStartsWith));
        }
        for (const QString &name : open) {
            openFolder(dialog.Directory, name);
        }
        // The label follows Directory's path as folders open, without the trailing backslash the
        // result gets.
        QCOMPARE(dialog.Folder->text(), "Folder to be added: " + dialog.Directory->path());
        hook.answer(vb::vbYes);
        // Return goes to OkButton, the default button.
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    QCOMPARE(hook.boxes().size(), 1);
    QCOMPARE(hook.boxes()[0].text, question);
    QCOMPARE(hook.boxes()[0].buttons, vb::vbYesNo);
    QCOMPARE(ZipDeclare.AddFolderPath, path);
    QCOMPARE(ZipDeclare.AddFolderCancelled, false);
    // A confirmed add sets BusyAnimation back to true.
    QCOMPARE(ZipDeclare.BusyAnimation, true);
}

void TestFolderDialogs::addFolderNoKeepsTheDialog() {
    AddDirectory dialog;
    MsgBoxHook hook;
    runModal(dialog, [&] {
        dialog.Directory->setPath(QStringLiteral("C:\\WINDOWS"));
        hook.answer(vb::vbNo);
        QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(ZipDeclare.AddFolderCancelled, false);
        // AddFolderPath is already written when the question is asked, so answering No leaves it
        // set.
        QCOMPARE(ZipDeclare.AddFolderPath, QStringLiteral("C:\\WINDOWS\\"));
        QCOMPARE(ZipDeclare.BusyAnimation, false);
        QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
    });
    QCOMPARE(ZipDeclare.AddFolderCancelled, true);
    // Cancel keeps that path but sets the cancel flag.
    QCOMPARE(ZipDeclare.AddFolderPath, QStringLiteral("C:\\WINDOWS\\"));
    QCOMPARE(ZipDeclare.BusyAnimation, true);
}

void TestFolderDialogs::addFolderSubFolderBox_data() {
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("click");
    QTest::addColumn<bool>("includeSubs");

    // The box starts from IncludeDirectories; AddFolderIncludeSubs takes the box's state at OK;
    // the option itself is not changed.
    QTest::newRow("option on, box left") << true << false << true;
    QTest::newRow("option on, box cleared") << true << true << false;
    QTest::newRow("option off, box ticked") << false << true << true;
}

void TestFolderDialogs::addFolderSubFolderBox() {
    QFETCH(bool, option);
    QFETCH(bool, click);
    QFETCH(bool, includeSubs);
    ZipDeclare.ProgramOptions.IncludeDirectories = option;
    // Seeded with the opposite value to show that the constructor overwrites it from the option.
    ZipDeclare.AddFolderIncludeSubs = !option;
    AddDirectory dialog;
    QCOMPARE(dialog.IncldSub->isChecked(), option);
    QCOMPARE(ZipDeclare.AddFolderIncludeSubs, option);
    MsgBoxHook hook;
    runModal(dialog, [&] {
        if (click) {
            QTest::mouseClick(dialog.IncldSub, Qt::LeftButton);
        }
        hook.answer(vb::vbYes);
        QTest::mouseClick(dialog.OkButton, Qt::LeftButton);
    });
    QCOMPARE(ZipDeclare.AddFolderIncludeSubs, includeSubs);
    QCOMPARE(ZipDeclare.ProgramOptions.IncludeDirectories, option);
}

void TestFolderDialogs::addFolderStartsOnDriveC() {
    platform::MkDir(QStringLiteral("D:\\ELSEWHERE"));
    platform::MkDir(QStringLiteral("C:\\CURRENT"));
    platform::ChDir(QStringLiteral("C:\\CURRENT"));
    // D: becomes the current drive, yet the dialog still opens on C:'s current folder.
    platform::ChDrive(QStringLiteral("D"));
    platform::ChDir(QStringLiteral("D:\\ELSEWHERE"));
    AddDirectory dialog;
    QCOMPARE(dialog.Drive->drive(), QStringLiteral("c:"));
    QCOMPARE(dialog.Directory->path(), QStringLiteral("C:\\CURRENT"));
    QCOMPARE(dialog.Folder->text(), QStringLiteral("Folder to be added: C:\\CURRENT"));
}

void TestFolderDialogs::addFolderCloseBox() {
    AddDirectory dialog;
    // Closing the window counts as cancelling and leaves BusyAnimation true.
    runModal(dialog, [&] { dialog.close(); });
    QCOMPARE(ZipDeclare.AddFolderCancelled, true);
    QCOMPARE(ZipDeclare.BusyAnimation, true);
}

void TestFolderDialogs::extractPreset_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("tempDir");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("shown");

    QTest::newRow("target on another drive") << "D:\\OUT"
                                             << "C:\\TMP\\"
                                             << "d:"
                                             << "D:\\OUT";
    // With no target the dialog shows the default extraction folder without its trailing
    // backslash.
    QTest::newRow("no target: the default") << ""
                                            << "C:\\TMP\\"
                                            << "c:"
                                            << "C:\\EXTRACT";
    QTest::newRow("target at a root") << "D:\\"
                                      << "C:\\TMP\\"
                                      << "d:"
                                      << "D:\\";
    // A view or an install leaves the work folder (or a folder in it) as the target; its files
    // go at the next view, install or start. The temporary folder itself is nobody's to empty.
    QTest::newRow("target is the work folder: the default") << "<work>"
                                                            << "D:\\OUT\\"
                                                            << "c:"
                                                            << "C:\\EXTRACT";
    QTest::newRow("target in the work folder, other spelling: the default")
        << "<work-lower>install-1"
        << "D:\\OUT\\"
        << "c:"
        << "C:\\EXTRACT";
    QTest::newRow("target is the temporary folder: kept") << "D:\\OUT\\"
                                                          << "D:\\OUT\\"
                                                          << "d:"
                                                          << "D:\\OUT";
}

void TestFolderDialogs::extractPreset() {
    QFETCH(QString, target);
    QFETCH(QString, tempDir);
    QFETCH(QString, drive);
    QFETCH(QString, shown);
    platform::silently([] { platform::MkDir(QStringLiteral("D:\\OUT")); });
    platform::silently([] { platform::MkDir(QStringLiteral("C:\\EXTRACT")); });
    ZipDeclare.ProgramOptions.DefaultExtractDirectory = QStringLiteral("C:\\EXTRACT\\");
    ZipDeclare.ProgramOptions.TempDir = tempDir;
    // The placeholders become the real work folder; "install-1" is appended straight after it, so
    // WorkFolder ends in a separator.
    if (target.startsWith(QLatin1String("<work"))) {
        const QString work = core::WorkFolder();
        platform::MkDir(work + QStringLiteral("install-1"));
        target.replace(QStringLiteral("<work>"), work)
            .replace(QStringLiteral("<work-lower>"), work.toLower());
    }
    m_main->engine.setTargetFolder(target);
    ExtractDialog dialog;
    QCOMPARE(dialog.extractdrive->drive().left(2), drive);
    QCOMPARE(dialog.ExtractDirListBox->path(), shown);
    QCOMPARE(m_main->engine.TargetFolder(), target); // loading writes nothing
}

void TestFolderDialogs::extractMissingPresetIsReported() {
    platform::MkDir(QStringLiteral("D:\\STAYS"));
    platform::ChDir(QStringLiteral("D:\\STAYS"));
    m_main->engine.setTargetFolder(QStringLiteral("D:\\GONE"));
    MsgBoxHook hook;
    // The message comes during construction, so its answer is queued before the dialog is built.
    hook.answer(vb::vbOK);
    ExtractDialog dialog;
    QCOMPARE(hook.boxes().size(), 1);
    // The missing D:\GONE is reported once with the text for that error code, and the list stays
    // on the current folder.
    QCOMPARE(hook.boxes()[0].text, core::ReportErrorText(76));
    QCOMPARE(dialog.ExtractDirListBox->path(), QStringLiteral("D:\\STAYS"));
}

void TestFolderDialogs::extractOk_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("target");

    // A root target keeps its backslash; an ordinary folder gets none.
    QTest::newRow("drive root keeps its backslash") << "C:\\"
                                                    << "C:\\";
    QTest::newRow("folder without a backslash") << "C:\\WINDOWS"
                                                << "C:\\WINDOWS";
}

void TestFolderDialogs::extractOk() {
    QFETCH(QString, folder);
    QFETCH(QString, target);
    ZipDeclare.ProgramOptions.DefaultExtractDirectory = QStringLiteral("C:\\WINDOWS\\SYSTEM\\");
    ZipDeclare.ExtractCancelled = true;
    ExtractDialog dialog;
    QCOMPARE(ZipDeclare.ExtractCancelled, true); // loading does not reset it
    runModal(dialog, [&] {
        dialog.ExtractDirListBox->setPath(folder);
        // Return pressed on the folder list reaches the default button.
        QTest::keyClick(dialog.ExtractDirListBox, Qt::Key_Return); // the default button
    });
    QCOMPARE(m_main->engine.TargetFolder(), target);
    QCOMPARE(ZipDeclare.ExtractCancelled, false);
}

// A work folder is emptied by the next view, install or start: OK there extracts nothing and
// says why; the dialog stays for another folder.
void TestFolderDialogs::extractRefusesAWorkFolder_data() {
    QTest::addColumn<bool>("downloadHandler");
    QTest::addColumn<QString>("folder"); // below the work folder
    // An empty folder entry stands for the work folder itself.
    QTest::newRow("main program, a folder in the work folder") << false << "install-1";
    QTest::newRow("main program, the work folder") << false << "";
    // This row uses the download-handler variant, which writes into its own engine.
    QTest::newRow("Kestrova, a folder in the work folder") << true << "install-1";
}

void TestFolderDialogs::extractRefusesAWorkFolder() {
    QFETCH(bool, downloadHandler);
    QFETCH(QString, folder);
    platform::silently([] { platform::MkDir(QStringLiteral("C:\\TMP")); });
    platform::silently([] { platform::MkDir(QStringLiteral("D:\\OUT")); });
    ZipDeclare.ProgramOptions.TempDir = QStringLiteral("C:\\TMP\\");
    const QString work = core::WorkFolder();
    platform::silently([&] { platform::MkDir(work + QStringLiteral("install-1")); });
    ZipEngine engine;
    // The engine the dialog would write to; the test later checks that its target is still D:\OUT.
    ZipEngine &target = downloadHandler ? engine : m_main->engine;
    target.setTargetFolder(QStringLiteral("D:\\OUT"));
    std::unique_ptr<ExtractDialog> dialog =
        downloadHandler
            ? std::make_unique<ExtractDialog>(ExtractDialog::DownloadHandlerVariant{}, &engine)
            : std::make_unique<ExtractDialog>();
    // This false becomes true only through the Cancel click that ends the run.
    ZipDeclare.ExtractCancelled = false;
    MsgBoxHook hook;
    hook.answer(vb::vbOK);
    QString shown;
    bool stayed = false;
    runModal(*dialog, [&] {
        dialog->ExtractDirListBox->setPath(folder.isEmpty() ? work : work + folder);
        // The path is recorded as the list spells it, because the message quotes that spelling.
        shown = dialog->ExtractDirListBox->path();
        QTest::mouseClick(dialog->OKbutton, Qt::LeftButton);
        // Read inside the run, since the dialog has closed once runModal returns.
        stayed = dialog->isVisible();
        QTest::mouseClick(dialog->Cancelbutton, Qt::LeftButton);
    });
    QVERIFY(stayed);
    QCOMPARE(hook.boxes().size(), 1);
    QCOMPARE(hook.boxes()[0].text,
             QStringLiteral("The folder ") + shown +
                 QStringLiteral(" lies in a work folder of the temporary folder, whose files are "
                                "deleted. Choose another folder to extract to."));
    QCOMPARE(hook.boxes()[0].icon(), vb::vbExclamation);
    QCOMPARE(target.TargetFolder(), QStringLiteral("D:\\OUT"));
    QVERIFY(ZipDeclare.ExtractCancelled);
}

void TestFolderDialogs::extractCancelAndCloseBox_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("cancelled");

    QTest::newRow("Cancel") << "cancel" << true;
    QTest::newRow("Esc") << "esc" << true;
    QTest::newRow("close box") << "closebox" << true;
    // done(Rejected) skips the dialog's own cancel handling, so ExtractCancelled keeps the false
    // it was seeded with.
    QTest::newRow("ended from outside") << "outside" << false;
}

void TestFolderDialogs::extractCancelAndCloseBox() {
    QFETCH(QString, how);
    QFETCH(bool, cancelled);
    m_main->engine.setTargetFolder(QStringLiteral("C:\\WINDOWS"));
    ZipDeclare.ExtractCancelled = false;
    ExtractDialog dialog;
    runModal(dialog, [&] {
        // Moving the list before dismissing shows that no way of dismissing writes the target.
        dialog.ExtractDirListBox->setPath(QStringLiteral("C:\\"));
        if (how == QLatin1String("cancel")) {
            QTest::mouseClick(dialog.Cancelbutton, Qt::LeftButton);
        } else if (how == QLatin1String("esc")) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else if (how == QLatin1String("closebox")) {
            dialog.close();
        } else {
            dialog.done(QDialog::Rejected); // any other way keeps the earlier value
        }
    });
    QCOMPARE(ZipDeclare.ExtractCancelled, cancelled);
    QCOMPARE(m_main->engine.TargetFolder(), QStringLiteral("C:\\WINDOWS"));
}

void TestFolderDialogs::extractNewFolder() {
    platform::MkDir(QStringLiteral("C:\\OUT"));
    m_main->engine.setTargetFolder(QStringLiteral("C:\\OUT"));
    ExtractDialog dialog;
    runModal(dialog, [&] {
        // The driver is set up before the click, because the click blocks in the nested prompt
        // until the driver closes it.
        test_support::ModalDriver prompt([&](QWidget *modal) {
            auto *newFolder = qobject_cast<NewFolderDialog *>(modal);
            QVERIFY(newFolder);
            // The prompt shows the current folder with a trailing backslash and sits 20 px below
            // the dialog's frame corner.
            QCOMPARE(newFolder->OldPath->text(), QStringLiteral("C:\\OUT\\"));
            QCOMPARE(newFolder->Label1->text(), QStringLiteral("Current Folder is:"));
            QCOMPARE(newFolder->Label3->text(), QStringLiteral("Name of New Folder:"));
            QCOMPARE(newFolder->pos(), dialog.frameGeometry().topLeft() + QPoint(0, 20));
            QTest::keyClicks(newFolder->NewFolderTXT, QStringLiteral("NEW"));
            QTest::mouseClick(newFolder->OKButt, Qt::LeftButton);
        });
        QTest::mouseClick(dialog.NewFolder, Qt::LeftButton);
        // ran() confirms the prompt really opened and was handled.
        QVERIFY(prompt.ran());
        QVERIFY(dialog.isVisible());
        // After OK the folder exists and the list has moved into it.
        QCOMPARE(dialog.ExtractDirListBox->path(), QStringLiteral("C:\\OUT\\NEW"));
        QTest::mouseClick(dialog.OKbutton, Qt::LeftButton);
    });
    QVERIFY(platform::FolderExists(QStringLiteral("C:\\OUT\\NEW")));
    QCOMPARE(m_main->engine.TargetFolder(), QStringLiteral("C:\\OUT\\NEW"));
}

void TestFolderDialogs::extractNewFolderThatExists() {
    platform::MkDir(QStringLiteral("C:\\HAS"));
    platform::MkDir(QStringLiteral("C:\\HAS\\THERE"));
    m_main->engine.setTargetFolder(QStringLiteral("C:\\HAS"));
    ExtractDialog dialog;
    MsgBoxHook hook;
    runModal(dialog, [&] {
        test_support::ModalDriver prompt([&](QWidget *modal) {
            auto *newFolder = qobject_cast<NewFolderDialog *>(modal);
            QVERIFY(newFolder);
            // "there" differs from THERE only in letter case; the folder already exists, so
            // creating it fails.
            QTest::keyClicks(newFolder->NewFolderTXT, QStringLiteral("there"));
            hook.answer(vb::vbOK);
            QTest::keyClick(newFolder->NewFolderTXT, Qt::Key_Return);
            QVERIFY(!newFolder->isVisible()); // reported, and the prompt still closes
        });
        QTest::mouseClick(dialog.NewFolder, Qt::LeftButton);
        QVERIFY(prompt.ran());
        // The error is reported, and the list still moves into the existing folder, spelt as on
        // disk.
        QCOMPARE(dialog.ExtractDirListBox->path(), QStringLiteral("C:\\HAS\\THERE"));
        QTest::mouseClick(dialog.Cancelbutton, Qt::LeftButton);
    });
    QCOMPARE(hook.boxes().size(), 1);
    QCOMPARE(hook.boxes()[0].text, core::ReportErrorText(75));
}

void TestFolderDialogs::extractNewFolderBlankAndCancel() {
    m_main->engine.setTargetFolder(QStringLiteral("C:\\WINDOWS"));
    ExtractDialog dialog;
    runModal(dialog, [&] {
        test_support::ModalDriver prompt([&](QWidget *modal) {
            auto *newFolder = qobject_cast<NewFolderDialog *>(modal);
            QVERIFY(newFolder);
            // An empty name leaves the prompt open.
            QTest::mouseClick(newFolder->OKButt, Qt::LeftButton);
            QVERIFY(newFolder->isVisible());
            // A name made of blanks is refused like an empty one.
            QTest::keyClicks(newFolder->NewFolderTXT, QStringLiteral("  "));
            QTest::mouseClick(newFolder->OKButt, Qt::LeftButton);
            QVERIFY(newFolder->isVisible());
            QTest::keyClick(newFolder->NewFolderTXT, Qt::Key_Escape);
        });
        QTest::mouseClick(dialog.NewFolder, Qt::LeftButton);
        QVERIFY(prompt.ran());
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.ExtractDirListBox->path(), QStringLiteral("C:\\WINDOWS"));
        QTest::mouseClick(dialog.Cancelbutton, Qt::LeftButton);
    });
    // Neither attempt created a folder; C:\WINDOWS still holds only SYSTEM.
    QCOMPARE(platform::listFolder(QStringLiteral("C:\\WINDOWS"), QStringLiteral("*"),
                                  platform::vbDirectory),
             QStringList{"SYSTEM"});
}

void TestFolderDialogs::extractDownloadHandlerLooks() {
    ZipEngine engine;
    ExtractDialog dialog(ExtractDialog::DownloadHandlerVariant{}, &engine);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Extract to..."));
    // Without a parent the variant becomes a top-level window.
    QVERIFY(!dialog.parentWidget()); // a window of its own, shown in the task bar
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    for (QWidget *control : dialog.findChildren<QWidget *>()) {
        QCOMPARE(form_runtime::helpContextID(control), 0);
    }
    const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
    // Centred on the primary screen, within 2 px for rounding.
    QVERIFY((dialog.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
    // OK and Cancel answer as in the main program, into the engine it was given.
    runModal(dialog, [&] { QTest::mouseClick(dialog.OKbutton, Qt::LeftButton); });
    QVERIFY(!ZipDeclare.ExtractCancelled);
    QCOMPARE(engine.TargetFolder(), dialog.ExtractDirListBox->path());
    // The main engine is never written by this variant.
    QCOMPARE(m_main->engine.TargetFolder(), QString());
}

void TestFolderDialogs::extractDownloadHandlerPreset_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("targetAfter"); // what the load leaves in TargetFolder
    QTest::addColumn<QString>("shown");
    QTest::newRow("a target: its drive and folder") << "D:\\OUT"
                                                    << "D:\\OUT"
                                                    << "D:\\OUT";
    // With no target the load writes the default, with its backslash, into TargetFolder.
    QTest::newRow("no target: the default, written") << ""
                                                     << "C:\\EXTRACT\\"
                                                     << "C:\\EXTRACT";
    QTest::newRow("the work folder: the default") << "<work>"
                                                  << "C:\\EXTRACT\\"
                                                  << "C:\\EXTRACT";
    // The target is kept, but the list shows the deepest folder above it that exists.
    QTest::newRow("missing: the nearest folder above") << "D:\\OUT\\GONE\\DEEPER"
                                                       << "D:\\OUT\\GONE\\DEEPER"
                                                       << "D:\\OUT";
    // Q: is not mapped, so the list falls back to the current folder.
    QTest::newRow("missing drive: the current folder") << "Q:\\OUT"
                                                       << "Q:\\OUT"
                                                       << "C:\\";
}

void TestFolderDialogs::extractDownloadHandlerPreset() {
    QFETCH(QString, target);
    QFETCH(QString, targetAfter);
    QFETCH(QString, shown);
    platform::silently([] { platform::MkDir(QStringLiteral("D:\\OUT")); });
    platform::silently([] { platform::MkDir(QStringLiteral("C:\\EXTRACT")); });
    platform::silently([] { platform::MkDir(QStringLiteral("C:\\TMP")); });
    ZipDeclare.ProgramOptions.DefaultExtractDirectory = QStringLiteral("C:\\EXTRACT\\");
    ZipDeclare.ProgramOptions.TempDir = QStringLiteral("C:\\TMP\\");
    ZipEngine engine;
    target.replace(QStringLiteral("<work>"), core::WorkFolder());
    engine.setTargetFolder(target);
    // The hook is installed with no answers queued.
    MsgBoxHook nothingReported;
    ExtractDialog dialog(ExtractDialog::DownloadHandlerVariant{}, &engine);
    QCOMPARE(engine.TargetFolder(), targetAfter);
    QCOMPARE(dialog.ExtractDirListBox->path(), shown);
    // The drive list spells the drive in lower case, so the shown path's first two characters are
    // lowered to compare.
    QCOMPARE(dialog.extractdrive->drive().left(2), shown.left(2).toLower());
    // A folder that exists became the current one, drive included.
    if (platform::FolderExists(targetAfter)) {
        QCOMPARE(platform::CurDir(), shown);
    }
}

void TestFolderDialogs::placementAndTopics() {
    using form_runtime::helpContextID;
    // The same 66, 4 + 40 offset as the file picker.
    const QPoint below = m_main->window.frameGeometry().topLeft() + QPoint(66, 44);
    // The opener may pass SSFrame1's place itself; 1500, 300 twips is 100, 20 px.
    const QRect frame(1500, 300, 6000, 4905);
    const QPoint given = m_main->window.frameGeometry().topLeft() + QPoint(100, 20 + 40);

    AddDirectory add;
    QCOMPARE(add.pos(), below);
    QCOMPARE(add.windowTitle(), QStringLiteral("Add whole Folder"));
    // When a frame rectangle is passed, its left and top in twips set the place instead.
    QCOMPARE(AddDirectory(nullptr, frame).pos(), given);
    QCOMPARE(helpContextID(add.Frame1), 58);
    QCOMPARE(helpContextID(add.Drive), 59);
    QCOMPARE(helpContextID(add.Label1), 58);
    QCOMPARE(helpContextID(add.Directory), 60);
    QCOMPARE(helpContextID(add.IncldSub), 61);
    QCOMPARE(helpContextID(add.Folder), 62);
    QCOMPARE(helpContextID(add.OkButton), 63);
    QCOMPARE(helpContextID(add.CancelButton), 999);
    QVERIFY(add.OkButton->isDefault());

    ExtractDialog extract;
    QCOMPARE(extract.pos(), below);
    QCOMPARE(extract.windowTitle(), QStringLiteral("Extract to..."));
    QCOMPARE(ExtractDialog(nullptr, frame).pos(), given);
    QCOMPARE(helpContextID(extract.extractdrive), 997);
    QCOMPARE(helpContextID(extract.ExtractDirListBox), 996);
    QCOMPARE(helpContextID(extract.NewFolder), 995);
    QCOMPARE(helpContextID(extract.Cancelbutton), 999);
    // OKbutton has no topic.
    QCOMPARE(helpContextID(extract.OKbutton), 0);
    QCOMPARE(extract.Label1->text(), QStringLiteral("Directory:"));
    QVERIFY(extract.windowFlags() & Qt::WindowContextHelpButtonHint);

    NewFolderDialog prompt(&extract);
    QCOMPARE(helpContextID(prompt.Label3), 994);
    QCOMPARE(helpContextID(prompt.NewFolderTXT), 994);
    QCOMPARE(helpContextID(prompt.Cancel), 999);
    QVERIFY(prompt.OKButt->isDefault());
    QCOMPARE(prompt.NewFolderTXT->text(), QString());

    // A What's This request on a control shows its topic.
    QList<int> shown;
    // The viewer records each topic it is asked to show; it is cleared afterwards so no later call
    // reaches a lambda that refers to this local list.
    form_runtime::setHelpTopicViewer([&](int topic, const QPoint &) { shown << topic; });
    // A What's This event sent straight to the check box, as a help request would arrive.
    QHelpEvent request(QEvent::WhatsThis, QPoint(1, 1), add.IncldSub->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(add.IncldSub, &request);
    form_runtime::setHelpTopicViewer({});
    QCOMPARE(shown, QList<int>{61});
}

QTEST_MAIN(TestFolderDialogs)
#include "tst_folderdialogs.moc"
