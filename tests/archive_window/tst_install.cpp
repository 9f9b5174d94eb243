// Install: the archive extracted into a fresh install folder of the temporary folder and its
// setup program started there (through a program starter hook and a stand-in wine, since no
// Windows program can run here), the window locked on both paths, and what a failed or partial
// extraction does.
#include "CommandTestSupport.h"

#include "archive_window/VerticalGauge.h"
#include "core/UniError.h"
#include "core/WorkFolder.h"
#include "dialogs/ExtractDialog.h"
#include "dialogs/File_password.h"
#include "form_runtime/DirListBox.h"
#include "form_runtime/Runtime.h"
#include "platform/Guard.h"

#include <QPushButton>
#include <QToolButton>

using namespace window_test;

namespace {

/// One start of a program, as the program starter saw it.
struct Start {
    // The program as it was passed, which is the Wine path when Wine is found.
    QString program;
    QStringList args;
    QString folder; ///< its working folder (Windows path)
};

/**
 * While it lives, programs are not started but recorded, and Wine is installed (as a stand-in
 * path, so that a Windows program can be started at all) or not.
 */
struct ProgramStarts {
    // Every start in call order; the tests count them and read the first one.
    QList<Start> starts;

    // Both hooks are replaced for the lifetime of this object; `wine` decides whether the locator
    // finds a Wine path or returns an empty string.
    explicit ProgramStarts(bool wine) {
        // An empty result is what the no-Wine rows run with: the program then offers to open the
        // folder instead.
        platform::setWineLocator(
            [wine] { return wine ? QStringLiteral("/opt/wine/bin/wine") : QString(); });
        // Records each call instead of starting anything.
        platform::setProgramStarter(
            [this](const QString &program, const QStringList &args, const QString &folder) {
                // The folder is stored in Windows form so that it can be compared with
                // `core::WorkFolder()` paths.
                starts.append({program, args, platform::toWindowsPath(folder)});
                return qint64(4242);
            });
    }
    // Clears both hooks so that no later test records into a destroyed object.
    ~ProgramStarts() {
        platform::setProgramStarter({});
        platform::setWineLocator({});
    }
    // The same path the locator returns, for the comparisons.
    QString wine() const { return QStringLiteral("/opt/wine/bin/wine"); }
};

// File contents made of four fixed bytes followed by the tag, so a test can tell which archive's
// program ended up in the folder: `exe("1")` differs from `exe("2")`.
QByteArray exe(const char *tag) {
    return QByteArray("MZ\x90\x00", 4) + tag;
}

/// A path below the window's work folder in the fixture's temporary folder, relative to the
/// fixture's tree ("temp/brannoway-<pid>/install-1/...").
QString inWork(const QString &relative) {
    // The work folder is named after the process id. An empty `relative` gives the work folder
    // itself, which the "the work folder" row uses.
    const QString work = "temp/brannoway-" + QString::number(QCoreApplication::applicationPid());
    return relative.isEmpty() ? work : work + "/" + relative;
}

} // namespace

// Each test builds its own fixture and archive; ProgramStarts and MsgBoxHook are scoped to the
// test that uses them.
class InstallTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function, so each one starts with the error reporter installed.
    void init() { core::InstallErrorReporter(); }

    // Rows are the programs put into the archive and the one that must start: setup.exe wins over
    // INSTALL.EXE, and any spelling of the name counts.
    void startsTheSetupProgram_data() {
        QTest::addColumn<QStringList>("programs");
        QTest::addColumn<QString>("started");
        QTest::newRow("setup.exe over install.exe")
            << QStringList{"INSTALL.EXE", "setup.exe"} << "setup.exe";
        QTest::newRow("install.exe alone") << QStringList{"install.exe"} << "install.exe";
        QTest::newRow("SETUP.EXE in capitals") << QStringList{"SETUP.EXE"} << "setup.exe";
    }
    // Install extracts the whole archive into install-1 of the work folder, starts the setup
    // program there through Wine, and leaves the engine and the current folder pointing at that
    // folder.
    void startsTheSetupProgram() {
        QFETCH(QStringList, programs);
        QFETCH(QString, started);
        CommandFixture f;
        // The programs are added next to a file in a subfolder and a readme, each program tagged
        // with its own name.
        QMap<QString, QByteArray> files{{"data/app.dat", "payload\n"}, {"readme.txt", "read\n"}};
        for (const QString &p : programs) {
            files.insert(p, exe(qPrintable(p)));
        }
        // `SetupFound` and the enabled Install button are only set after opening when the archive
        // holds a setup program at its root.
        zipWithInfoZip(f, "work/app.zip", files);
        f.open("work/app.zip");
        QVERIFY(core::ZipDeclare.SetupFound);
        QVERIFY(f.w().Install_Button->isEnabled());

        form_runtime::MsgBoxHook boxes;
        // Wine is found, so the program can be started and no message is expected.
        ProgramStarts starts(true);
        QTest::mouseClick(f.w().Install_Button, Qt::LeftButton);

        // The install folder ends in a backslash; the trailing backslash is dropped whenever it is
        // compared with folders that have none.
        const QString folder = core::WorkFolder() + "install-1\\";
        QCOMPARE(folder, f.winPath(inWork("install-1")) + "\\");
        // Exactly one start, even when the archive holds two candidate programs.
        QCOMPARE(starts.starts.size(), 1);
        const QString hostProgram =
            platform::toHostPath(folder + started); // resolves the archive's spelling
        // The Windows program is never started itself; Wine is, with the program's host path as
        // its only argument.
        QCOMPARE(starts.starts[0].program, starts.wine());
        QCOMPARE(starts.starts[0].args, QStringList{hostProgram});
        // Compared in lower case because the capitals row stores SETUP.EXE but expects
        // "setup.exe".
        QCOMPARE(starts.starts[0].args[0].section('/', -1).toLower(), started);
        // Compared in upper case, because Windows paths ignore case.
        QCOMPARE(starts.starts[0].folder.toUpper(), folder.chopped(1).toUpper());
        QVERIFY(boxes.boxes().isEmpty());
        // The whole archive with its folders is in the install folder.
        QCOMPARE(readAll(f.host(inWork("install-1/data/app.dat"))), QByteArray("payload\n"));
        // What the engine and the current folder keep afterwards.
        QVERIFY(f.w().MainXz->UseStoredPaths());
        // The engine keeps the install folder and the "*.*" file spec after Install.
        QCOMPARE(f.w().MainXz->TargetFolder(), folder);
        QCOMPARE(f.w().MainXz->FileSpecList(), QString("*.*"));
        // The current folder is left as the install folder, without its trailing backslash.
        QCOMPARE(platform::CurDir().toUpper(), folder.left(folder.size() - 1).toUpper());
        QVERIFY(f.w().ControlsEnabled);
        QVERIFY(f.w().ProgBar->isHidden() && f.w().TotalProgBar->isHidden());
        // The first row's archive holds four entries (two programs, data/app.dat and readme.txt);
        // the other rows hold three.
        QVERIFY(f.w().StatusText.startsWith("4 Files") || f.w().StatusText.startsWith("3 Files"));
    }

    // Only the setup program starts, through Wine, or the Wine message comes: never a native
    // program of its base name that the archive holds beside it, never a host program of that
    // name on PATH (stand-ins lie first on PATH here).
    void startsOnlyTheSetupProgram_data() {
        QTest::addColumn<QStringList>("programs"); // "*": a native program
        QTest::addColumn<bool>("wine");
        QTest::addColumn<QString>("started"); // the setup program started or named
        // With Wine the setup program is started under the archive's own spelling. Without it the
        // message names it in lower case, as these rows show.
        QTest::newRow("SETUP.EXE beside a native setup")
            << QStringList{"SETUP.EXE", "setup*"} << true << "SETUP.EXE";
        QTest::newRow("SETUP.EXE beside a native setup, no Wine")
            << QStringList{"SETUP.EXE", "setup*"} << false << "setup.exe";
        QTest::newRow("install.exe alone, install on PATH")
            << QStringList{"install.exe"} << true << "install.exe";
        QTest::newRow("install.exe alone, install on PATH, no Wine")
            << QStringList{"install.exe"} << false << "install.exe";
    }
    // Puts a native program named after the setup program both on PATH and in the archive, and
    // checks that only the Windows setup program is started (through Wine) or named.
    void startsOnlyTheSetupProgram() {
        QFETCH(QStringList, programs);
        QFETCH(bool, wine);
        QFETCH(QString, started);
        CommandFixture f;
        // Executable shell scripts named install and setup, later placed at the front of PATH.
        for (const char *name : {"install", "setup"}) {
            f.write(QStringLiteral("bin/") + name, "#!/bin/sh\n");
            QFile(f.host(QStringLiteral("bin/") + name))
                .setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        // PATH is put back right after the click, before any check, so a failing check cannot
        // leave it changed.
        qputenv("PATH", QFile::encodeName(f.host("bin")) + ":" + path);
        QMap<QString, QByteArray> files{{"readme.txt", "read\n"}};
        QStringList natives;
        // Entries ending in "*" become native scripts stored with the executable flag; the others
        // are Windows programs.
        for (QString p : programs) {
            if (p.endsWith('*')) {
                natives << p.chopped(1);
                files.insert(p.chopped(1), "#!/bin/sh\n");
            } else {
                files.insert(p, exe(qPrintable(p)));
            }
        }
        // The native entries are passed separately so the archive stores them as executable.
        zipWithInfoZip(f, "work/app.zip", files, {}, natives);
        f.open("work/app.zip");
        form_runtime::MsgBoxHook boxes;
        // Without Wine the offer to open the folder is answered No, so nothing is opened.
        if (!wine) {
            boxes.answer(vb::vbNo);
        }
        ProgramStarts starts(wine);
        QTest::mouseClick(f.w().Install_Button, Qt::LeftButton);
        qputenv("PATH", path);
        const QString folder = core::WorkFolder() + "install-1\\";
        // The native programs were extracted and are executable, so nothing but the choice of
        // program kept them from starting.
        for (const QString &native : natives) {
            QVERIFY(QFileInfo(platform::toHostPath(folder + native)).isExecutable());
        }
        if (wine) {
            QCOMPARE(starts.starts.size(), 1);
            QCOMPARE(starts.starts[0].program, starts.wine());
            QCOMPARE(starts.starts[0].args, QStringList{platform::toHostPath(folder + started)});
            QVERIFY(boxes.boxes().isEmpty());
        } else {
            // Without Wine nothing starts; only the question is shown.
            QVERIFY(starts.starts.isEmpty());
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes()[0].text,
                     started + " is a Windows program. Running it needs Wine, which is not "
                               "installed on this computer. Open the folder that holds it?");
        }
        QVERIFY(f.w().ControlsEnabled);
    }

    // Rows are the answer to the question about opening the folder.
    void withoutWineTheFolderIsOffered_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes opens the folder") << int(vb::vbYes);
        QTest::newRow("No") << int(vb::vbNo);
    }
    // Without Wine the program asks with Yes/No whether to open the install folder, and opens it
    // only on Yes.
    void withoutWineTheFolderIsOffered() {
        QFETCH(int, answer);
        CommandFixture f;
        zipWithInfoZip(f, "work/app.zip", {{"setup.exe", exe("s")}, {"readme.txt", "read\n"}});
        f.open("work/app.zip");
        form_runtime::MsgBoxHook boxes;
        boxes.answer(answer);
        ProgramStarts starts(false);
        // Called directly instead of through a mouse click, because Install runs the same way
        // either way.
        f.w().Install_Button_Click();
        QVERIFY(starts.starts.isEmpty());
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text,
                 QString("setup.exe is a Windows program. Running it needs Wine, which is not "
                         "installed on this computer. Open the folder that holds it?"));
        QCOMPARE(boxes.boxes()[0].buttonSet(), vb::vbYesNo);
        if (answer == vb::vbYes) {
            QCOMPARE(f.opened.size(), 1);
            // Both paths are made canonical before comparing, so differences in spelling or
            // symlinks do not matter.
            QCOMPARE(QFileInfo(f.opened[0]).canonicalFilePath(),
                     QFileInfo(f.host(inWork("install-1"))).canonicalFilePath());
        } else {
            QVERIFY(f.opened.isEmpty());
        }
        QVERIFY(f.w().ControlsEnabled);
    }

    // With the temporary folder set to the folder that holds the user's files, Install refuses,
    // extracts nothing and starts nothing.
    void refusedTemporaryFolderInstallsNothing() {
        CommandFixture f;
        zipWithInfoZip(f, "work/app.zip", {{"setup.exe", exe("s")}});
        f.open("work/app.zip");
        // A file of the user's in the folder that is about to become the temporary folder; it must
        // survive.
        f.write("work/mine.txt", "a file of the user's\n");
        core::ZipDeclare.ProgramOptions.TempDir = f.work; // the default archive folder
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        ProgramStarts starts(true);
        f.w().Install_Button_Click();
        // The single message is the refusal for that folder, answered OK.
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, core::tempFolderRefusalText(f.work));
        QVERIFY(starts.starts.isEmpty());
        // The user's file is still there, and neither the install folder nor the program was
        // written there.
        QVERIFY(QFileInfo::exists(f.host("work/mine.txt")));
        QVERIFY(!QFileInfo::exists(f.host("work/install-1")));
        QVERIFY(!QFileInfo::exists(f.host("work/setup.exe")));
        QVERIFY(f.w().ControlsEnabled);
    }

    // A setup program that lies only in a subfolder does not count: the archive is still
    // extracted, but the message says none was found.
    void noSetupProgram() {
        CommandFixture f;
        // The only setup.exe is in bin/.
        zipWithInfoZip(f, "work/plain.zip",
                       {{"readme.txt", "read\n"}, {"bin/setup.exe", exe("x")}});
        f.open("work/plain.zip");
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        ProgramStarts starts(true);
        // The menu item takes the same path as the button.
        f.w().MNUInstall_Click();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("No Installation application was Found."));
        QCOMPARE(boxes.boxes()[0].buttons, vb::vbOKOnly);
        QVERIFY(starts.starts.isEmpty());
        // The extraction still took place; only the start is left out.
        QVERIFY(QFileInfo::exists(f.host(inWork("install-1/bin/setup.exe"))));
        QVERIFY(f.w().ControlsEnabled);
    }

    // Install started from the menu keeps the window disabled and the menu item off for the whole
    // extraction, and restores both afterwards.
    void menuInstallLocksTheWindow() {
        CommandFixture f;
        zipWithInfoZip(f, "work/app.zip",
                       {{"setup.exe", exe("s")}, {"big.dat", QByteArray(300000, 'b')}});
        f.open("work/app.zip");
        // The Install item, looked up by its name and index.
        QAction *item = f.menu("MNUInstall", 1378);
        QVERIFY(item->isEnabled());
        // Both lists record a value on each Status emission, so they show the state during the
        // extraction.
        QList<bool> idleDuringExtraction;
        QObject::connect(f.w().MainXz, &ZipEngine::Status, &f.w(),
                         [&] { idleDuringExtraction << f.w().ControlsEnabled; });
        QList<bool> itemDuringExtraction;
        QObject::connect(f.w().MainXz, &ZipEngine::Status, &f.w(),
                         [&] { itemDuringExtraction << item->isEnabled(); });
        ProgramStarts starts(true);
        item->trigger();
        // At least one Status came, so the checks below cover the extraction; big.dat's 300000
        // bytes give it time to report.
        QVERIFY(!idleDuringExtraction.isEmpty());
        QVERIFY(!idleDuringExtraction.contains(true));
        QVERIFY(!itemDuringExtraction.contains(true));
        QCOMPARE(starts.starts.size(), 1);
        QVERIFY(f.w().ControlsEnabled);
        QVERIFY(item->isEnabled());
    }

    // When an entry fails to extract, the setup program is not started and the corruption message
    // is shown.
    void failedExtractionStartsNothing() {
        CommandFixture f;
        zipWithInfoZip(f, "work/bad.zip", {{"setup.exe", exe("s")}, {"readme.txt", noise(20000)}});
        const QString bad = f.host("work/bad.zip");
        // The readme entry is damaged in the archive's bytes, which are then written back over the
        // file.
        const QByteArray damaged = withDamagedEntry(readAll(bad), "readme.txt", 8, 32);
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(damaged);
        out.close();
        f.open("work/bad.zip");
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK); // Skipping file readme.txt ...
        boxes.answer(vb::vbOK); // the extraction's result
        ProgramStarts starts(true);
        // One skip message, then the final error with a critical icon.
        f.w().Install_Button_Click();
        QVERIFY(starts.starts.isEmpty());
        QCOMPARE(boxes.boxes().size(), 2);
        QVERIFY(boxes.boxes()[0].text.startsWith("Skipping file readme.txt"));
        QCOMPARE(boxes.boxes()[1].text,
                 QString("The archive file is corrupted. Try using the Fix option on it."));
        QCOMPARE(boxes.boxes()[1].icon(), vb::vbCritical);
        QVERIFY(f.w().ControlsEnabled);
    }

    // Rows are the answer to "start anyway?" and the number of starts it must lead to.
    void skippedEntriesAskFirst_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("startsExpected");
        QTest::newRow("Yes starts") << int(vb::vbYes) << 1;
        QTest::newRow("No starts nothing") << int(vb::vbNo) << 0;
    }
    // When an encrypted entry is skipped, the program asks whether to start the setup program
    // anyway, and starts it only on Yes.
    void skippedEntriesAskFirst() {
        QFETCH(int, answer);
        QFETCH(int, startsExpected);
        CommandFixture f;
        // key.dat is stored encrypted, so extracting it asks for a password.
        zipWithInfoZip(f, "work/locked.zip", {{"setup.exe", exe("s")}, {"key.dat", "secret data"}},
                       {"key.dat"});
        f.open("work/locked.zip");
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK); // Skipping file key.dat Password incorrect.
        boxes.answer(answer);
        // The password dialog is answered with Skip, so key.dat is skipped and its skip message
        // follows.
        DialogScript script;
        script.then("File_password", [](QDialog *d) {
            QTest::mouseClick(qobject_cast<File_password *>(d)->Skip, Qt::LeftButton);
        });
        ProgramStarts starts(true);
        f.w().Install_Button_Click();
        // The dialog was really shown and handled.
        QVERIFY(script.finished());
        QCOMPARE(boxes.boxes().size(), 2);
        QCOMPARE(boxes.boxes()[1].text,
                 QString("Some files were skipped while extracting. Start setup.exe anyway?"));
        QCOMPARE(boxes.boxes()[1].buttonSet(), vb::vbYesNo);
        QCOMPARE(starts.starts.size(), startsExpected);
    }

    // Each Install empties install-1 of its own work folder first, while files of the user's in
    // the temporary folder, even one named install-1, stay untouched.
    void eachInstallStartsInAnEmptyFolder() {
        CommandFixture f;
        zipWithInfoZip(f, "work/one.zip", {{"setup.exe", exe("1")}, {"lib/old.dll", "old"}});
        zipWithInfoZip(f, "work/two.zip", {{"setup.exe", exe("2")}, {"lib/new.dll", "new"}});
        // The user's own files in the temporary folder, an install folder's name among them.
        f.write("temp/loose.txt", "a file of the user's\n");
        // An install-1 folder directly under temp, outside the process's work folder, which must
        // not be touched.
        f.write("temp/install-1/setup.exe", "the user's own install folder\n");
        f.write("temp/mine/keep.txt", "a folder of the user's\n");
        ProgramStarts starts(true);
        f.open("work/one.zip");
        f.w().Install_Button_Click();
        // A file left in the work folder between the two installs; the second Install removes it
        // as well.
        f.write(inWork("viewed.txt"), "left by a view\n");
        f.open("work/two.zip");
        f.w().Install_Button_Click();
        QCOMPARE(starts.starts.size(), 2);
        // The first archive's old.dll is gone, so the folder was emptied and not merely
        // overwritten.
        QVERIFY(!QFileInfo::exists(f.host(inWork("install-1/lib/old.dll"))));
        QCOMPARE(readAll(f.host(inWork("install-1/lib/new.dll"))), QByteArray("new"));
        QCOMPARE(readAll(f.host(inWork("install-1/setup.exe"))), exe("2"));
        // Emptying covers the whole work folder, not just install-1.
        QVERIFY(!QFileInfo::exists(f.host(inWork("viewed.txt"))));
        QCOMPARE(readAll(f.host("temp/loose.txt")), QByteArray("a file of the user's\n"));
        QCOMPARE(readAll(f.host("temp/install-1/setup.exe")),
                 QByteArray("the user's own install folder\n"));
        QCOMPARE(readAll(f.host("temp/mine/keep.txt")), QByteArray("a folder of the user's\n"));
    }

    // In What's This mode Install only shows help: it ends the mode and neither extracts nor
    // starts anything.
    void whatsThisModeShowsHelpOnly() {
        CommandFixture f;
        zipWithInfoZip(f, "work/app.zip", {{"setup.exe", exe("s")}});
        f.open("work/app.zip");
        ProgramStarts starts(true);
        // What's This mode is set directly, without clicking its button.
        f.w().setMousePointer(form_runtime::mouse::vbArrowQuestion);
        f.w().Install_Button_Click();
        QVERIFY(starts.starts.isEmpty());
        // Clicking in the mode resets the pointer to the default.
        QCOMPARE(f.w().MousePointer(), int(form_runtime::mouse::vbDefault));
        QVERIFY(!QFileInfo::exists(f.host(inWork("install-1"))));
    }

    // After Install the engine's extraction folder is the install folder, which the next
    // Install, view or start empties: Extract offers the default extraction folder instead, and
    // refuses the install folder (or any folder of the work folder) when the user picks it.
    void extractAfterInstallKeepsOutOfTheWorkFolder_data() {
        // Rows are a folder relative to the work folder; the empty row is the work folder itself.
        QTest::addColumn<QString>("picked");
        QTest::newRow("the install folder") << "install-1";
        QTest::newRow("a folder in it") << "install-1/data";
        QTest::newRow("the work folder") << "";
    }
    // After Install the extract dialog offers the default extraction folder, and refuses a pick
    // inside the work folder with a warning while staying open.
    void extractAfterInstallKeepsOutOfTheWorkFolder() {
        QFETCH(QString, picked);
        CommandFixture f;
        zipWithInfoZip(f, "work/app.zip", {{"setup.exe", exe("s")}, {"data/app.dat", "payload"}});
        f.open("work/app.zip");
        ProgramStarts starts(true);
        f.w().Install_Button_Click();
        // After Install the engine's target is the install folder.
        QCOMPARE(f.w().MainXz->TargetFolder(), core::WorkFolder() + "install-1\\");
        const QString pickedFolder = f.winPath(inWork(picked));
        QString offered;
        QString shown;
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        DialogScript script;
        // The script records the offered folder, picks the row's folder, records it as the list
        // box shows it, and then tries OK and Cancel.
        script.then("ExtractDialog", [&](QDialog *d) {
            auto *dialog = qobject_cast<ExtractDialog *>(d);
            QVERIFY(dialog);
            // What the dialog offered before any pick, which must not be the install folder.
            offered = dialog->ExtractDirListBox->path();
            dialog->ExtractDirListBox->setPath(pickedFolder);
            // The path as the list box holds it, which the warning text quotes.
            shown = dialog->ExtractDirListBox->path();
            QTest::mouseClick(dialog->OKbutton, Qt::LeftButton);
            QVERIFY(dialog->isVisible()); // refused: the dialog stays
            QCOMPARE(boxes.boxes().size(), 1);
            QTest::mouseClick(dialog->Cancelbutton, Qt::LeftButton);
        });
        f.w().Extract();
        QVERIFY(script.finished());
        // Paths are compared with `isSamePath`, because spelling and case may differ.
        QVERIFY2(core::isSamePath(offered, f.winPath("extract")), qPrintable(offered));
        QVERIFY(core::isSamePath(shown, pickedFolder));
        QCOMPARE(boxes.boxes()[0].text,
                 "The folder " + shown +
                     " lies in a work folder of the temporary folder, whose files are deleted. "
                     "Choose another folder to extract to.");
        QCOMPARE(boxes.boxes()[0].icon(), vb::vbExclamation);
        // Cancel is recorded, and nothing was extracted into the default folder.
        QVERIFY(core::ZipDeclare.ExtractCancelled);
        QVERIFY(QDir(f.host("extract")).isEmpty());
    }
};

QTEST_MAIN(InstallTest)
#include "tst_install.moc"
