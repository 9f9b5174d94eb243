// Kestrova's load step through the real window: the file's type, the copy into its download
// folder with the clash and rename questions, the listing, the automatic modes, "/INSTALL",
// and the ends at once (nothing filed).
#include "KestrovaTestSupport.h"

#include "download_handler/Splash.h"
#include "support/OtherPrograms.h"
#include "zip_engine/ZipEngine.h"

#include <QGroupBox>
#include <QLabel>

using core::ZipDeclare;
using namespace kestrovatest;

// init() gives each test a fresh machine and a new download folder. cleanup() also unloads any
// splash left up.
class TestLoadStep : public QObject {
    Q_OBJECT

    Downloads *m_downloads = nullptr;

    // A downloaded archive in the user's download folder; returns its Windows path.
    QString download(const QString &name, const QStringList &entries = {"a.txt=alpha"}) {
        // Builds a real archive from "name=content" entries, so the load step can list it.
        makeZip(m_downloads->hostPath(name), entries);
        return m_downloads->winPath(name);
    }
    QString downloadFile(const QString &name, const QByteArray &content) {
        // Writes raw bytes under the given name, for programs and for archives meant to be
        // damaged.
        writeHostFile(m_downloads->hostPath(name), content);
        return m_downloads->winPath(name);
    }
    // Quotes a path so that blanks in it keep it one word on the command line.
    static QString quoted(const QString &path) { return '"' + path + '"'; }

private slots:
    void init() {
        freshMachine();
        m_downloads = new Downloads;
    }
    void cleanup() {
        download_handler::Splash::Unload(); // after a failure that left it up
        delete m_downloads;
        m_downloads = nullptr;
    }

    // The type comes from the last ending, ".zip" or ".exe", in any case, and the dot is required.
    // "toolzip" and "pkg.zip.txt" are therefore not recognised.
    void fileTypeByItsEnding_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("frame"); // "ZIP", "EXE", or "" for not recognised
        QTest::newRow("zip") << "pkg.zip"
                             << "ZIP";
        QTest::newRow("ZIP") << "PKG.ZIP"
                             << "ZIP";
        QTest::newRow("Zip") << "Pkg.Zip"
                             << "ZIP";
        QTest::newRow("exe") << "setup.exe"
                             << "EXE";
        QTest::newRow("EXE") << "SETUP.EXE"
                             << "EXE";
        QTest::newRow("three letters without the dot, zip") << "toolzip"
                                                            << "";
        QTest::newRow("three letters without the dot, exe") << "toolexe"
                                                            << "";
        QTest::newRow("another type") << "pkg.zip.txt"
                                      << "";
    }
    void fileTypeByItsEnding() {
        QFETCH(QString, name);
        QFETCH(QString, frame);
        // Only ZIP rows get a real archive. EXE rows and the rows that are not recognised get
        // plain bytes.
        const QString path = frame == "ZIP" ? download(name) : downloadFile(name, "MZ program");
        Run run;
        // A type that is not recognised gets one OK box and ends with code 0. Nothing is copied
        // into either download folder.
        if (frame.isEmpty()) {
            run.boxes.answer(vb::vbOK);
            QVERIFY(!run.load(quoted(path)));
            QCOMPARE(run.texts(),
                     QStringList{"This file format is not recognised by the Brannoway Helper."});
            QCOMPARE(run.boxes.boxes()[0].buttons, vb::vbOKOnly | vb::vbExclamation);
            QCOMPARE(run.ends, QList<int>{0});
            QVERIFY(platform::listFolder(ZipFolder, "*.*", 0).isEmpty());
            QVERIFY(platform::listFolder(ExeFolder, "*.*", 0).isEmpty());
            return;
        }
        QVERIFY(run.load(quoted(path)));
        QCOMPARE(run.helper->IsZipFile, frame == "ZIP");
        // Exactly one frame is shown, matching the type.
        QCOMPARE(!run.helper->ZIPFrame->isHidden(), frame == "ZIP");
        QCOMPARE(!run.helper->EXEFrame->isHidden(), frame == "EXE");
        QCOMPARE(run.helper->DownloadName, name);
        const QString folder = frame == "ZIP" ? ZipFolder : ExeFolder;
        QCOMPARE(run.helper->CurrentPath, folder + name);
        // The copy has the download's bytes, and the original stays in the user's download folder.
        QCOMPARE(readHostFile(host(folder + name)), readHostFile(m_downloads->hostPath(name)));
        QVERIFY(QFile::exists(m_downloads->hostPath(name))); // the download stays where it is
        // The status reads "moved" even though the download was copied and also stays where it
        // was.
        QCOMPARE(run.helper->StatusPanel->text(),
                 "File " + name + " moved to " + frame + " Download Folder");
        QVERIFY(run.ends.isEmpty());
        QVERIFY(!download_handler::Splash::loaded());
    }

    // A command line of blanks alone ends with a box. A bare name with no folder part ends at
    // once, with no box at all.
    void commandLineThatEndsAtOnce_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "   "
                               << "Brannoway Kestrova must have a Command line";
        QTest::newRow("no folder: silent") << "pkg.zip"
                                           << "";
    }
    void commandLineThatEndsAtOnce() {
        QFETCH(QString, commandLine);
        QFETCH(QString, message);
        Run run;
        if (!message.isEmpty()) {
            run.boxes.answer(vb::vbOK);
        }
        QVERIFY(!run.load(commandLine));
        QCOMPARE(run.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(run.ends, QList<int>{0});
        QCOMPARE(run.helper->exitCode(), 0);
    }

    void copyFlagDecides_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("copy");
        QTest::newRow("ZIP copied") << "x y.zip" << true;
        QTest::newRow("ZIP not copied") << "x y.zip" << false;
        QTest::newRow("EXE copied") << "my setup.exe" << true;
        QTest::newRow("EXE not copied") << "my setup.exe" << false;
    }
    // With copying on, CurrentPath is the copy in the type's folder. With it off, CurrentPath
    // stays the download's own path and the status says "NOT moved". The archive opened by
    // HelperXz follows CurrentPath either way.
    void copyFlagDecides() {
        QFETCH(QString, name);
        QFETCH(bool, copy);
        const bool zip = name.endsWith(".zip");
        const QString path = zip ? download(name) : downloadFile(name, "MZ");
        setting("Kestrova", zip ? "CopyZIP" : "CopyEXE", copy ? "true" : "false");
        Run run;
        QVERIFY(run.load(quoted(path)));
        const QString folder = zip ? ZipFolder : ExeFolder;
        const QString type = zip ? "ZIP" : "EXE";
        QCOMPARE(exists(folder + name), copy);
        QCOMPARE(run.helper->CurrentPath, copy ? folder + name : path);
        QCOMPARE(run.helper->StatusPanel->text(), "File " + name +
                                                      (copy ? " moved to " : " NOT moved to ") +
                                                      type + " Download Folder");
        if (zip) {
            QCOMPARE(run.helper->HelperXz->ArchivePath(), run.helper->CurrentPath);
        }
    }

    void installModeWorksWhereTheFileLies_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("ZIP, Decompress ignored") << "pkg.zip";
        QTest::newRow("EXE, Run ignored") << "setup.exe";
    }
    // "/install" overrides the automatic modes (Decompress, Run) and the rename option. It works
    // on the file where it lies: an older file of the same name in the type's folder is left
    // untouched, and no clash or rename question comes up.
    void installModeWorksWhereTheFileLies() {
        QFETCH(QString, name);
        const bool zip = name.endsWith(".zip");
        const QString path = zip ? download(name) : downloadFile(name, "MZ");
        setting("Kestrova", "ModeForZIP", "Decompress");
        setting("Kestrova", "ModeForEXE", "Run");
        setting("Kestrova", "RenameOption", "true");
        writeHostFile(host((zip ? ZipFolder : ExeFolder) + name), "an older download");
        Run run;
        QVERIFY(run.load(quoted(path) + " /install"));
        QVERIFY(run.helper->InstallMode);
        QCOMPARE(run.helper->CurrentPath, path);
        // In install mode the status names the current file instead of reporting a move.
        QCOMPARE(run.helper->StatusPanel->text(), "Current File: " + name);
        QCOMPARE(readHostFile(host((zip ? ZipFolder : ExeFolder) + name)), "an older download");
        QVERIFY(run.boxes.boxes().isEmpty()); // no clash, no rename question
        // AutoDecompress stays off even though the mode is Decompress, nothing is started and the
        // run does not end.
        QVERIFY(!run.helper->AutoDecompress);
        QVERIFY(run.started.isEmpty());
        QVERIFY(run.ends.isEmpty());
    }

    // Queued answers are used in order, one per question. Each rename dialog takes the next name,
    // and an empty name cancels it. For example, in "no, cancelled, yes overwrites": the clash
    // question gets No, the dialog is cancelled, the "This will overwrite x.zip are you sure?"
    // question gets Yes, and the copy lands as x.zip.
    void nameClash_data() {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("renames"); // "" cancels the rename dialog
        QTest::addColumn<bool>("renameOption");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QString>("copiedAs");
        const QString sure = "This will overwrite x.zip are you sure?";
        QTest::newRow("yes overwrites") << QList<int>{vb::vbYes} << QStringList() << false
                                        << QStringList{clashQuestion("x.zip")} << "x.zip";
        QTest::newRow("no, a new name") << QList<int>{vb::vbNo} << QStringList{"new.zip"} << false
                                        << QStringList{clashQuestion("x.zip")} << "new.zip";
        QTest::newRow("no, cancelled, yes overwrites")
            << QList<int>{vb::vbNo, vb::vbYes} << QStringList{""} << false
            << QStringList{clashQuestion("x.zip"), sure} << "x.zip";
        QTest::newRow("no, cancelled, no, a new name")
            << QList<int>{vb::vbNo, vb::vbNo} << QStringList{"", "new.zip"} << false
            << QStringList{clashQuestion("x.zip"), sure} << "new.zip";
        // A new name that also exists raises a clash question of its own. Yes there overwrites
        // taken.zip; No (next row) opens the dialog again.
        QTest::newRow("a new name that exists is asked about, yes overwrites it")
            << QList<int>{vb::vbNo, vb::vbYes} << QStringList{"taken.zip"} << false
            << QStringList{clashQuestion("x.zip"), clashQuestion("taken.zip")} << "taken.zip";
        QTest::newRow("a new name that exists, renamed again")
            << QList<int>{vb::vbNo, vb::vbNo} << QStringList{"taken.zip", "free.zip"} << false
            << QStringList{clashQuestion("x.zip"), clashQuestion("taken.zip")} << "free.zip";
        // Once a new name was given at the clash, the rename option asks nothing more. After Yes
        // (next row) it still asks, and here gets No.
        QTest::newRow("after a new name the rename question is not asked")
            << QList<int>{vb::vbNo} << QStringList{"new.zip"} << true
            << QStringList{clashQuestion("x.zip")} << "new.zip";
        QTest::newRow("yes, then the rename question")
            << QList<int>{vb::vbYes, vb::vbNo} << QStringList() << true
            << QStringList{clashQuestion("x.zip"),
                           "This File is called x.zip, do you want to rename it?"}
            << "x.zip";
    }
    void nameClash() {
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, renames);
        QFETCH(bool, renameOption);
        QFETCH(QStringList, questions);
        QFETCH(QString, copiedAs);
        const QString path = download("x.zip", {"fresh.txt=the new download"});
        setting("Kestrova", "RenameOption", renameOption ? "true" : "false");
        // On a fresh machine the ZIP folder may not exist yet. It is made here so the older files
        // can be placed in it.
        QVERIFY(platform::FolderExists(ZipFolder) || QDir().mkpath(host(ZipFolder)));
        writeHostFile(host(ZipFolder + "x.zip"), "the older x.zip");
        writeHostFile(host(ZipFolder + "taken.zip"), "the older taken.zip");
        Run run;
        for (int answer : answers) {
            run.boxes.answer(answer);
        }
        RenameAnswers renamesGiven(renames);
        QVERIFY(run.load(quoted(path)));
        QCOMPARE(run.texts(), questions);
        // Every question in this flow, clash, overwrite or rename, offers Yes and No.
        for (const auto &box : run.boxes.boxes()) {
            QCOMPARE(box.buttons, vb::vbYesNo);
        }
        QCOMPARE(run.helper->DownloadName, copiedAs);
        QCOMPARE(run.helper->CurrentPath, ZipFolder + copiedAs);
        // Whatever name it lands under, the copy holds the new download's bytes.
        QCOMPARE(readHostFile(host(ZipFolder + copiedAs)),
                 readHostFile(m_downloads->hostPath("x.zip")));
        // Every other file of the folder is as it was.
        if (copiedAs != "x.zip") {
            QCOMPARE(readHostFile(host(ZipFolder + "x.zip")), "the older x.zip");
        }
        if (copiedAs != "taken.zip") {
            QCOMPARE(readHostFile(host(ZipFolder + "taken.zip")), "the older taken.zip");
        }
    }

    // The whole load step runs under the splash, which stays above every other window: the
    // rename dialog it opens must stand above the splash, or it could not be answered. The
    // dialog is answered with real keys and clicks.
    void renameDialogStandsAboveTheSplash_data() {
        QTest::addColumn<bool>("clash");
        QTest::addColumn<QString>("question");
        QTest::newRow("name clash, No") << true << clashQuestion("x.zip");
        QTest::newRow("rename question, Yes")
            << false << "This File is called x.zip, do you want to rename it?";
    }
    void renameDialogStandsAboveTheSplash() {
        QFETCH(bool, clash);
        QFETCH(QString, question);
        const QString path = download("x.zip");
        setting("Kestrova", "RenameOption", clash ? "false" : "true");
        if (clash) {
            writeHostFile(host(ZipFolder + "x.zip"), "the older x.zip");
        }
        // The test raises the splash itself before loading, so the dialog opens while the splash
        // is up.
        download_handler::Splash *splash = download_handler::Splash::Load();
        QVERIFY(QTest::qWaitForWindowExposed(splash));
        QVERIFY(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        Run run;
        run.boxes.answer(clash ? vb::vbNo : vb::vbYes);
        bool splashUp = false;
        bool onTop = false;
        // The driver runs this when a modal dialog opens. A failing check inside it leaves only
        // this callback, which is why its findings are kept in flags and checked after the load.
        test_support::ModalDriver driver([&](QWidget *modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("RenameDLG"));
            splashUp = download_handler::Splash::loaded() && splash->isVisible();
            onTop = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            QVERIFY(QTest::qWaitForWindowExposed(modal));
            auto *name = modal->findChild<QLineEdit *>(QStringLiteral("NewName"));
            // Real keys into the dialog's NewName field, then a real click on Command1, answer the
            // dialog.
            QTest::keyClicks(name, "new.zip");
            auto *done = modal->findChild<QPushButton *>(QStringLiteral("Command1"));
            QTest::mouseClick(done, Qt::LeftButton);
        });
        QVERIFY(run.load(quoted(path)));
        QVERIFY(driver.ran());
        QCOMPARE(run.texts(), QStringList{question});
        QVERIFY(splashUp);
        QVERIFY(onTop);
        QCOMPARE(run.helper->DownloadName, QStringLiteral("new.zip"));
        QVERIFY(exists(ZipFolder + "new.zip"));
        // The splash is unloaded once the window comes up after the dialog.
        QVERIFY(!download_handler::Splash::loaded()); // gone when the window comes
    }

    // Here the rename option is on and x.zip does not clash. In the last row: Yes to the rename
    // question, then taken.zip, which exists and so raises a clash question (No), then the dialog
    // again with other.zip. That makes two boxes.
    void renameQuestion_data() {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("renames");
        QTest::addColumn<QString>("copiedAs");
        QTest::addColumn<int>("boxCount");
        QTest::newRow("yes, a new name")
            << QList<int>{vb::vbYes} << QStringList{"Mine.ZIP"} << "Mine.ZIP" << 1;
        // A cancelled dialog keeps the download's own name.
        QTest::newRow("yes, cancelled") << QList<int>{vb::vbYes} << QStringList{""} << "x.zip" << 1;
        QTest::newRow("no") << QList<int>{vb::vbNo} << QStringList() << "x.zip" << 1;
        QTest::newRow("a new name that exists is asked about")
            << QList<int>{vb::vbYes, vb::vbNo} << QStringList{"taken.zip", "other.zip"}
            << "other.zip" << 2;
    }
    void renameQuestion() {
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, renames);
        QFETCH(QString, copiedAs);
        QFETCH(int, boxCount);
        const QString path = download("x.zip");
        setting("Kestrova", "RenameOption", "true");
        QVERIFY(QDir().mkpath(host(ZipFolder)));
        writeHostFile(host(ZipFolder + "taken.zip"), "the older taken.zip");
        Run run;
        for (int answer : answers) {
            run.boxes.answer(answer);
        }
        RenameAnswers renamesGiven(renames);
        QVERIFY(run.load(quoted(path)));
        QCOMPARE(run.boxes.boxes().size(), boxCount);
        QCOMPARE(run.texts().first(), QStringLiteral("This File is called x.zip, do you want to "
                                                     "rename it?"));
        if (boxCount > 1) {
            QCOMPARE(run.texts()[1], clashQuestion("taken.zip"));
        }
        QCOMPARE(run.helper->DownloadName, copiedAs);
        QVERIFY(exists(ZipFolder + copiedAs));
        // No path through the rename question overwrites the existing taken.zip.
        QCOMPARE(readHostFile(host(ZipFolder + "taken.zip")), "the older taken.zip");
        QCOMPARE(run.helper->StatusPanel->text(),
                 "File " + copiedAs + " moved to ZIP Download Folder");
    }

    void downloadSavedIntoItsDownloadFolder() {
        // The browser saved the download straight into the ZIP folder: it is neither a clash
        // nor copied onto itself.
        setting("Kestrova", "ZIPFolder", platform::toWindowsPath(m_downloads->folder()) + "\\");
        const QString path = download("x y.zip", {"a.txt=alpha", "README.TXT=read me"});
        Run run;
        QVERIFY(run.load(quoted(path)));
        QVERIFY(run.boxes.boxes().isEmpty());
        // The path is built from the ZIPFolder option as the program holds it, not from the test's
        // own folder string.
        QCOMPARE(run.helper->CurrentPath, ZipDeclare.ProgramOptions.ZIPFolder + "x y.zip");
        QVERIFY(run.helper->ViewReadme->isEnabled()); // listed
        QCOMPARE(run.helper->StatusPanel->text(),
                 QStringLiteral("File x y.zip moved to ZIP Download Folder"));
    }

    // A download lying in the temporary folder is loaded without quotes, since its path has no
    // blanks.
    void downloadInTheTemporaryFolderIsKept() {
        writeHostFile(host(TempFolder + "stale.txt"), "left over");
        makeZip(host(TempFolder + "x.zip"), {"a.txt=alpha"});
        const QByteArray original = readHostFile(host(TempFolder + "x.zip"));
        Run run;
        QVERIFY(run.load(TempFolder + "x.zip"));
        // Loading leaves unrelated files in the temporary folder alone and does not change the
        // download. It is still copied into the ZIP folder.
        QCOMPARE(readHostFile(host(TempFolder + "stale.txt")), "left over"); // not Kestrova's
        QCOMPARE(readHostFile(host(TempFolder + "x.zip")), original);
        QCOMPARE(readHostFile(host(ZipFolder + "x.zip")), original);
    }

    // A Kestrova still showing its readme, or one that ended while the setup program it started
    // still runs from its install folder: a second start leaves their work folders alone and
    // removes only those whose programs have all ended.
    void startKeepsTheWorkFoldersOfRunningPrograms_data() {
        // Each work folder records two process ids: the Kestrova that owns it and the program it
        // started. The folder is removed only when both ids belong to processes that have ended.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("the other Kestrova runs") << "runs" << false;
        QTest::newRow("it ended, its setup program runs") << "setup runs" << false;
        QTest::newRow("it ended, and so did its setup program") << "all ended" << true;
    }
    void startKeepsTheWorkFoldersOfRunningPrograms() {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        test_support::RunningProcess running;
        const QByteArray live = QByteArray::number(running.id());
        const QByteArray ended = QByteArray::number(test_support::endedProcessId());
        const QByteArray owner = kind == "runs" ? live : ended;
        const QByteArray started = kind == "setup runs" ? live : ended;
        // A work folder of another Kestrova is made next to this run's own, named after the owner
        // id, with a record of the owner and started ids.
        const QString other =
            test_support::otherWorkFolder(host(TempFolder), "kestrova-" + owner,
                                          "kestrova " + owner + "\nstarted " + started + "\n");
        writeHostFile(other + "/readme.txt", "shown by the other Kestrova");
        writeHostFile(other + "/install-1/setup.exe", "MZ running");
        // The user's own files of the same names, lying directly in the temporary folder, must
        // also survive. Removal only reaches other work folders.
        writeHostFile(host(TempFolder + "readme.txt"), "the user's");
        writeHostFile(host(TempFolder + "install-1\\setup.exe"), "the user's");
        Run run;
        QVERIFY(run.load(quoted(download("x.zip"))));
        QCOMPARE(QFileInfo::exists(other), !removed);
        if (!removed) {
            QCOMPARE(readHostFile(other + "/readme.txt"), "shown by the other Kestrova");
            QCOMPARE(readHostFile(other + "/install-1/setup.exe"), "MZ running");
        }
        QCOMPARE(readHostFile(host(TempFolder + "readme.txt")), "the user's");
        QCOMPARE(readHostFile(host(TempFolder + "install-1\\setup.exe")), "the user's");
        // This run's own work folder is made regardless of what was removed.
        QVERIFY(platform::FolderExists(workFolder()));
    }

    // Only entries at the archive's root count. A setup program there enables Install, and a
    // readme there enables ViewReadme; the first row shows "SETUP.EXE" and "Read.Me" qualify. An
    // archive with no entries still loads without a box.
    void listingSetsTheButtons_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("install");
        QTest::addColumn<bool>("readme");
        QTest::newRow("setup and readme at the root")
            << QStringList{"SETUP.EXE=MZ", "Read.Me=words"} << true << true;
        QTest::newRow("only in a sub-folder")
            << QStringList{"sub/setup.exe=MZ", "sub/readme.txt=words"} << false << false;
        QTest::newRow("an archive of no entries") << QStringList() << false << false;
    }
    void listingSetsTheButtons() {
        QFETCH(QStringList, entries);
        QFETCH(bool, install);
        QFETCH(bool, readme);
        const QString path = download("pkg.zip", entries);
        Run run;
        QVERIFY(run.load(quoted(path)));
        QVERIFY(run.boxes.boxes().isEmpty());
        QCOMPARE(run.helper->Install->isEnabled(), install);
        QCOMPARE(run.helper->ViewReadme->isEnabled(), readme);
    }

    // An empty file, a web page and a truncated archive are each reported the same way.
    void damagedDownloadIsReported_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("0 bytes") << QByteArray();
        QTest::newRow("a web page saved as .zip") << QByteArray("<html>Not found</html>\n");
        QTest::newRow("cut short") << QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10);
    }
    void damagedDownloadIsReported() {
        QFETCH(QByteArray, content);
        const QString path = downloadFile("broken.zip", content);
        Run run;
        run.boxes.answer(vb::vbOK);
        // The damage is found while listing, after the copy, and ends the run with one OK box
        // marked critical and code 0. Nothing is filed.
        QVERIFY(!run.load(quoted(path)));
        QCOMPARE(run.texts(),
                 QStringList{"The archive file is corrupted. Try using the Fix option on it."});
        QCOMPARE(run.boxes.boxes()[0].buttons, vb::vbOKOnly | vb::vbCritical);
        QCOMPARE(run.ends, QList<int>{0});
        QVERIFY(storeValues().isEmpty());
    }

    // ModeForZIP "Runbrannoway" hands the copied archive to another program and ends with code 0
    // before the window is shown.
    void runBrannowayMode() {
        const QString path = download("x y.zip");
        setting("Kestrova", "ModeForZIP", "Runbrannoway");
        Run run;
        QVERIFY(!run.load(quoted(path)));
        QCOMPARE(run.ends, QList<int>{0});
        QCOMPARE(run.started.size(), 1);
        const QStringList start = run.started[0];
        QCOMPARE(QFileInfo(start[0]).fileName(), QStringLiteral("brannoway"));
        // The middle arguments, all but the program and the last one, are exactly the copied
        // archive's path in the ZIP folder.
        QCOMPARE(start.mid(1, start.size() - 2), QStringList{ZipFolder + "x y.zip"});
        QVERIFY(!run.helper->isVisible());
    }

    void modeIsComparedExactly() {
        const QString path = download("x.zip");
        // The mode is matched case-sensitively. Lowercase "decompress" is not "Decompress", so no
        // automatic decompressing happens and the window comes up.
        setting("Kestrova", "ModeForZIP", "decompress");
        Run run;
        QVERIFY(run.load(quoted(path)));
        QVERIFY(!run.helper->AutoDecompress);
        QVERIFY(run.helper->isVisible());
    }

    void runMode_data() {
        QTest::addColumn<bool>("wine");
        QTest::newRow("through Wine") << true;
        QTest::newRow("no Wine: the folder is offered") << false;
    }
    // In Run mode the program is copied both into the EXE folder and into the work folder. With
    // Wine it starts from the work folder, with that folder as the last argument. With no Wine
    // found, a Yes/No question offers the folder; No starts nothing. Both end with code 0.
    void runMode() {
        QFETCH(bool, wine);
        const QString path = downloadFile("my setup.exe", "MZ the program");
        setting("Kestrova", "ModeForEXE", "Run");
        Run run;
        if (!wine) {
            // An empty path from the locator stands for Wine not being found.
            platform::setWineLocator([] { return QString(); });
            run.boxes.answer(vb::vbNo);
        }
        QVERIFY(!run.load(quoted(path)));
        QCOMPARE(run.ends, QList<int>{0});
        QCOMPARE(readHostFile(host(workFolder() + "my setup.exe")), "MZ the program");
        QVERIFY(exists(ExeFolder + "my setup.exe"));
        if (wine) {
            QCOMPARE(run.started,
                     (QList<QStringList>{{Run::wine(), host(workFolder() + "my setup.exe"),
                                          QDir::cleanPath(host(workFolder()))}}));
        } else {
            QVERIFY(run.started.isEmpty());
            QCOMPARE(run.texts(), QStringList{"my setup.exe is a Windows program. Running it needs "
                                              "Wine, which is not installed on this computer. "
                                              "Open the folder that holds it?"});
        }
    }

    void unexpectedFailureEndsWithItsBox() {
        // A download folder that cannot be made: the copy fails.
        setting("Kestrova", "ZIPFolder", "C:\\no such\\zip\\");
        const QString path = download("x.zip");
        Run run;
        run.boxes.answer(vb::vbOK);
        QVERIFY(!run.load(quoted(path)));
        QCOMPARE(run.boxes.boxes().size(), 1);
        QVERIFY2(run.texts()[0].startsWith("Run-time error '76':"), qPrintable(run.texts()[0]));
        QCOMPARE(run.boxes.boxes()[0].buttons, vb::vbOKOnly | vb::vbCritical);
        QCOMPARE(run.ends, QList<int>{1});
        QCOMPARE(run.helper->exitCode(), 1);
        // Ended: the window's procedures do nothing any more and nothing is filed.
        run.helper->CategoryZ->setEditText("Games");
        run.helper->close();
        run.helper->Command2->click();
        QCOMPARE(run.ends, QList<int>{1});
        QVERIFY(storeValues().isEmpty());
    }

    void focusTicks_data() {
        QTest::addColumn<QString>("name");
        // firstFocusTick counts ticks after the first.
        QTest::addColumn<int>("firstFocusTick"); // ticks after the first
        QTest::newRow("EXE: fourth and fifth") << "setup.exe" << 4;
        QTest::newRow("ZIP: seventh and eighth") << "pkg.zip" << 7;
    }
    // Timer1 is stopped so only the manual ticks below run. FirstTick and TickCount are reset so
    // counting starts from the first tick.
    void focusTicks() {
        QFETCH(QString, name);
        QFETCH(int, firstFocusTick);
        const bool zip = name.endsWith(".zip");
        const QString path = zip ? download(name) : downloadFile(name, "MZ");
        Run run;
        QVERIFY(run.load(quoted(path)));
        run.helper->Timer1->stop();
        QComboBox *box = zip ? run.helper->CategoryZ : run.helper->CategoryE;
        run.helper->FirstTick = true;
        run.helper->TickCount = 0;
        // Focus is moved last to Install, so the focus before the ticks is a known widget.
        run.helper->Command1->setFocus();
        run.helper->Install->setFocus();
        QWidget *before = run.helper->focusWidget();
        auto tick = [&] { run.helper->runEventProcedure([&] { run.helper->Timer1_Timer(); }); };
        // For EXE (4): ticks 2 to 4 leave focus on Install. The fifth tick overall moves it to
        // CategoryE. After two further ticks TickCount is 5, not 6, so counting stops at the
        // second focus tick. For ZIP the same gives 8.
        tick(); // the first tick does nothing else
        QVERIFY(!run.helper->FirstTick);
        for (int n = 1; n < firstFocusTick; ++n) {
            tick();
            QCOMPARE(run.helper->focusWidget(), before);
        }
        tick();
        QCOMPARE(run.helper->focusWidget(), box);
        tick();
        tick();
        QCOMPARE(int(run.helper->TickCount), firstFocusTick + 1);
        QVERIFY(run.ends.isEmpty());
    }
};

QTEST_MAIN(TestLoadStep)
#include "tst_loadstep.moc"
