// Kestrova's actions through the real window: Install, Extract All Files, Run Brannoway, View
// Readme, Run it and Nothing; the automatic extraction of the timer; the engine's Listing and
// Status events; Kestrova's wording of the results.
#include "KestrovaTestSupport.h"

#include "dialogs/ExtractDialog.h"
#include "download_handler/Kestrova.h"
#include "form_runtime/DirListBox.h"
#include "zip_engine/ZipEngine.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

using core::ZipDeclare;
using namespace kestrovatest;

namespace {

// An archive with an encrypted entry (Info-ZIP's zip -P) and a plain one.
void makeEncryptedZip(const QString &hostPath, const QString &secretName,
                      const QString &plainName) {
    // The two entries are written in a temporary folder and zip runs with that folder as its
    // working folder, so the archive stores bare names rather than host paths. The folder is
    // deleted when work goes out of scope at the end of the helper.
    QTemporaryDir work;
    writeHostFile(work.filePath(secretName), "the secret");
    writeHostFile(work.filePath(plainName), "MZ plain");
    QDir().mkpath(QFileInfo(hostPath).path());
    QProcess zip;
    zip.setWorkingDirectory(work.path());
    // Two zip runs are needed because -P applies to the whole run. The first stores only
    // secretName, encrypted. The second appends plainName to the same archive without a password.
    // The result is one entry the engine has to skip and one it can extract.
    zip.start("zip", {"-q", "-P", "password", hostPath, secretName});
    QVERIFY(zip.waitForFinished(30000) && zip.exitCode() == 0);
    zip.start("zip", {"-q", hostPath, plainName});
    // QVERIFY returns from this helper only. The caller goes on and fails at its own checks if the
    // archive was not made.
    QVERIFY(zip.waitForFinished(30000) && zip.exitCode() == 0);
}

// A stored archive whose entry data no longer matches its CRC.
void makeDamagedZip(const QString &hostPath) {
    // The entry is stored, not deflated, so its 66 bytes lie in the file as they are. The script
    // finds the run of 64 'A's and overwrites the first eight with 'B'. For example, the data
    // becomes "MZ" + 8×'B' + 56×'A', while the recorded CRC still belongs to "MZ" + 64×'A'.
    QProcess p;
    p.start("python3", {"-c",
                        "import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                        "    z.writestr('setup.exe', b'MZ' + b'A' * 64)\n"
                        "data = bytearray(open(sys.argv[1], 'rb').read())\n"
                        "i = data.find(b'A' * 64)\n"
                        "data[i:i + 8] = b'BBBBBBBB'\n"
                        "open(sys.argv[1], 'wb').write(data)\n",
                        hostPath});
    // A failed script leaves the archive absent or intact. The row's expected corruption text then
    // does not come.
    QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
}

} // namespace

// Each case builds its own Run after init has reset the machine, so Helper, hooks and recorded
// lists never carry over. m_downloads is the only state the cases share, and init and cleanup
// renew it for each case.
class TestActions : public QObject {
    Q_OBJECT

    Downloads *m_downloads = nullptr;

    // Loads the window on a fresh download; the window is up.
    void loadOn(Run &run, const QString &name) {
        // The path is quoted because the file lies in "My Downloads", whose name holds a blank.
        // run.load returns false when Load decides not to show the window, and that fails the case
        // here.
        QVERIFY(run.load('"' + m_downloads->winPath(name) + '"'));
        QVERIFY(run.helper->isVisible());
        // decompressMode does not use this helper, because the running timer is what it tests.
        run.helper->Timer1->stop(); // the focus ticks are tested on their own
    }
    // The default name holds a blank as well. The checks on the zip folder and on the category
    // store expect "x y.zip".
    void loadZip(Run &run, const QStringList &entries, const QString &name = "x y.zip") {
        makeZip(m_downloads->hostPath(name), entries);
        loadOn(run, name);
    }

    // Answers the next extraction-folder dialog: OK on folder, or Cancel when folder is empty.
    static std::unique_ptr<test_support::ModalDriver> chooseFolder(const QString &folder) {
        // The driver hands over whichever modal opens next. A modal that is not an ExtractDialog
        // fails QVERIFY, which returns from the lambda without clicking anything.
        return std::make_unique<test_support::ModalDriver>([folder](QWidget *modal) {
            auto *dialog = qobject_cast<ExtractDialog *>(modal);
            QVERIFY(dialog);
            // An empty folder stands for Cancel, so the cancelled case can reuse this helper.
            if (folder.isEmpty()) {
                dialog->Cancelbutton->click();
                return;
            }
            // Callers make C:\OUT before the click, so the list box is always given a folder that
            // exists on the emulated machine.
            dialog->ExtractDirListBox->setPath(folder);
            dialog->OKbutton->click();
        });
    }

private slots:
    void init() {
        // freshMachine clears the settings file, category store and download folders, and makes
        // the archives folder. Every case therefore starts without the archive folder question.
        freshMachine();
        // Each case gets its own host download folder, removed with its QTemporaryDir when cleanup
        // deletes it.
        m_downloads = new Downloads;
    }
    void cleanup() {
        delete m_downloads;
        m_downloads = nullptr;
    }

    // ---- Install ----------------------------------------------------------------------------

    void installStartsTheSetupProgram() {
        // Run comes before loadZip because run.load needs the Helper, and the Helper is made only
        // after the ender, starter, open and Wine hooks are in place.
        Run run;
        loadZip(run, {"install.exe=MZ install", "SETUP.EXE=MZ setup", "data/file.txt=payload"});
        QVERIFY(run.helper->Install->isEnabled());
        // Files of an earlier install never mix in; the user's own install folder of that name
        // in the temporary folder stays as it is.
        writeHostFile(host(workFolder() + "install-1\\stale.txt"), "an earlier install");
        writeHostFile(host(TempFolder + "install-1\\mine.txt"), "the user's");
        // The category typed in the archive box is what storeValues later shows filed against "x
        // y.zip".
        run.helper->CategoryZ->setEditText("Games");
        QTest::mouseClick(run.helper->Install, Qt::LeftButton);
        const QString folder = workFolder() + "install-1\\";
        QVERIFY(!exists(folder + "stale.txt"));
        QCOMPARE(readHostFile(host(TempFolder + "install-1\\mine.txt")), "the user's");
        QCOMPARE(readHostFile(host(folder + "data\\file.txt")), "payload");
        // This archive holds both install.exe and SETUP.EXE, and only SETUP.EXE is started,
        // through Wine. Run's starter records the start and returns a process id, so nothing
        // really runs.
        QCOMPARE(run.started.size(), 1);
        QCOMPARE(run.started[0].first(), Run::wine());
        QCOMPARE(QFileInfo(run.started[0][1]).fileName(), QStringLiteral("SETUP.EXE"));
        // The current folder is left in the install folder, spelled without its trailing
        // backslash, hence chopped(1).
        QCOMPARE(platform::CurDir(), folder.chopped(1));
        // The window is hidden, but ends stays empty: Install does not end the program here.
        QVERIFY(!run.helper->isVisible());
        QVERIFY(run.ends.isEmpty());
        QCOMPARE(storeValues(), QStringList{"x y.zip=Games"});
    }

    // Each row gives the message-box answers queued before the click, the texts expected in order,
    // and whether exactly one program is started.
    void installThatStartsNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("starts");
        QTest::newRow("no setup program")
            << "plain" << QList<int>{vb::vbOK}
            << QStringList{"No Installation application was Found."} << false;
        // Here setup.exe is the plain entry and secret.txt the encrypted one. The setup program
        // exists, but a file was skipped, so the question comes and the answer decides the start.
        QTest::newRow("files skipped, started anyway")
            << "encrypted" << QList<int>{vb::vbYes}
            << QStringList{"Some files were skipped while extracting. Start setup.exe anyway?"}
            << true;
        QTest::newRow("files skipped, not started")
            << "encrypted" << QList<int>{vb::vbNo}
            << QStringList{"Some files were skipped while extracting. Start setup.exe anyway?"}
            << false;
        // In the damaged row the only entry is setup.exe and it fails its CRC, so only the
        // corruption box appears.
        QTest::newRow("damaged entry: nothing started")
            << "damaged" << QList<int>{vb::vbOK}
            << QStringList{"The archive file is corrupted. Try using the Fix option on it."}
            << false;
    }
    void installThatStartsNothing() {
        QFETCH(QString, kind);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, texts);
        QFETCH(bool, starts);
        const QString name = "pkg.zip";
        if (kind == "plain") {
            makeZip(m_downloads->hostPath(name), {"readme.txt=hello"});
        } else if (kind == "encrypted") {
            makeEncryptedZip(m_downloads->hostPath(name), "secret.txt", "setup.exe");
        } else {
            makeDamagedZip(m_downloads->hostPath(name));
        }
        Run run;
        loadOn(run, name);
        // Answers are queued before the handler runs, because each box is modal and takes the next
        // queued answer.
        for (int answer : answers) {
            run.boxes.answer(answer);
        }
        // The handler is run through runEventProcedure rather than by a mouse click.
        run.helper->runEventProcedure([&] { run.helper->Install_Click(); });
        QCOMPARE(run.texts(), texts);
        QCOMPARE(run.started.size(), starts ? 1 : 0);
        // In every row the window ends hidden while the program does not end.
        QVERIFY(!run.helper->isVisible());
        QVERIFY(run.ends.isEmpty());
    }

    // Only the setup program starts, through Wine, or the Wine message comes: never a native
    // program of its base name that the archive holds beside it, never a host program of that
    // name on PATH (stand-ins lie first on PATH here), also with "/install".
    void installStartsOnlyTheSetupProgram_data() {
        // The program column holds the name compared. With Wine it is the file started from the
        // install folder; without Wine it is the name quoted in the message.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("installMode");
        QTest::addColumn<bool>("wine");
        QTest::addColumn<QString>("program"); // the setup program started or named
        QTest::newRow("SETUP.EXE beside a native setup")
            << QStringList{"SETUP.EXE=MZ setup", "setup*=#!/bin/sh"} << false << true
            << "SETUP.EXE";
        QTest::newRow("/install, SETUP.EXE beside a native setup")
            << QStringList{"SETUP.EXE=MZ setup", "setup*=#!/bin/sh"} << true << true << "SETUP.EXE";
        // Without Wine in install mode the message names "setup.exe" in lower case, not the
        // SETUP.EXE entry's spelling.
        QTest::newRow("/install, SETUP.EXE beside a native setup, no Wine")
            << QStringList{"SETUP.EXE=MZ setup", "setup*=#!/bin/sh"} << true << false
            << "setup.exe";
        QTest::newRow("install.exe alone, install on PATH, no Wine")
            << QStringList{"install.exe=MZ install"} << false << false << "install.exe";
    }
    void installStartsOnlyTheSetupProgram() {
        QFETCH(QStringList, entries);
        QFETCH(bool, installMode);
        QFETCH(bool, wine);
        QFETCH(QString, program);
        // Executable scripts named install and setup are put first on PATH, so a start by bare
        // name would reach a host program rather than the extracted Windows one.
        QTemporaryDir standIns;
        for (const char *name : {"install", "setup"}) {
            writeHostFile(standIns.filePath(name), "#!/bin/sh\n");
            QFile(standIns.filePath(name)).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
        }
        // The old PATH is kept so it can be put back as soon as the click is done, before any
        // check.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(standIns.path()) + ":" + path);
        makeZip(m_downloads->hostPath("pkg.zip"), entries);
        Run run;
        // Without Wine the locator returns an empty string. No is queued for the question about
        // opening the folder, so opened stays empty.
        if (!wine) {
            platform::setWineLocator([] { return QString(); });
            run.boxes.answer(vb::vbNo);
        }
        QVERIFY(run.load('"' + m_downloads->winPath("pkg.zip") + '"' +
                         (installMode ? " /install" : "")));
        // loadOn is not used here because of the optional " /install" argument. The timer is
        // stopped just as loadOn does.
        run.helper->Timer1->stop();
        QTest::mouseClick(run.helper->Install, Qt::LeftButton);
        qputenv("PATH", path);
        const QString folder = workFolder() + "install-1\\";
        if (entries.size() > 1) {
            QVERIFY(QFileInfo(host(folder + "setup")).isExecutable()); // else this proves nothing
        }
        if (wine) {
            QCOMPARE(run.started.size(), 1);
            // Only the program and its first argument are compared. With Wine, the setup program's
            // host path in install-1 is Wine's argument, never the native setup.
            QCOMPARE(run.started[0].mid(0, 2), (QStringList{Run::wine(), host(folder + program)}));
            QVERIFY(run.texts().isEmpty());
        } else {
            QVERIFY(run.started.isEmpty());
            QCOMPARE(run.texts(),
                     QStringList{program + " is a Windows program. Running it needs Wine, which "
                                           "is not installed on this computer. Open the folder "
                                           "that holds it?"});
        }
        QVERIFY(run.ends.isEmpty());
    }

    void installRefusesATemporaryFolderOfTheUsers() {
        // TempDir is set to the zip folder, where the download itself is filed. Install therefore
        // gives the refusal text and leaves the archive there, as the last check shows.
        setting("Options", "TempDir", ZipFolder);
        Run run;
        loadZip(run, {"setup.exe=MZ"});
        run.boxes.answer(vb::vbOK);
        QTest::mouseClick(run.helper->Install, Qt::LeftButton);
        QCOMPARE(run.texts(), QStringList{core::tempFolderRefusalText(ZipFolder)});
        QVERIFY(run.started.isEmpty());
        QVERIFY(run.helper->isVisible()); // nothing was done: the user may choose again
        QVERIFY(exists(ZipFolder + "x y.zip"));
    }

    // ---- Extract All Files --------------------------------------------------------------

    void extractAllKeepsTheFolders() {
        Run run;
        loadZip(run, {"a/same.txt=one", "b/same.txt=two", "top.txt=top", "README.TXT=read"});
        // A readme viewed first leaves the engine on that one entry; Extract takes them all.
        QTest::mouseClick(run.helper->ViewReadme, Qt::LeftButton);
        // C:\OUT lies outside the folders freshMachine clears, so this case makes it and removes
        // it at the end.
        QVERIFY(QDir().mkpath(host("C:\\OUT")));
        run.boxes.answer(vb::vbOK);
        // The blanks around "  Tools  " are trimmed before filing, as storeValues shows "Tools".
        run.helper->CategoryZ->setEditText("  Tools  ");
        auto driver = chooseFolder("C:\\OUT");
        QTest::mouseClick(run.helper->Extract, Qt::LeftButton);
        // ran() proves that the extraction-folder dialog opened and was answered.
        QVERIFY(driver->ran());
        // Two entries named same.txt in different folders both survive, so the folder paths were
        // kept and neither overwrote the other.
        QCOMPARE(readHostFile(host("C:\\OUT\\a\\same.txt")), "one");
        QCOMPARE(readHostFile(host("C:\\OUT\\b\\same.txt")), "two");
        QCOMPARE(readHostFile(host("C:\\OUT\\top.txt")), "top");
        QCOMPARE(run.texts(), QStringList{"Extraction Complete."});
        // Only vbOKOnly is compared, so the success box carries no icon.
        QCOMPARE(run.boxes.boxes()[0].buttons, vb::vbOKOnly);
        QVERIFY(!run.helper->isVisible());
        QCOMPARE(storeValues(), QStringList{"x y.zip=Tools"});
        QDir(host("C:\\OUT")).removeRecursively();
    }

    void extractAllOffersTheExtractionFolder() {
        // A fresh machine: the dialog opens on the default extraction folder, not on the
        // program folder above it, and OK extracts there.
        Run run;
        loadZip(run, {"top.txt=top"});
        run.boxes.answer(vb::vbOK);
        QString offered;
        // This driver records the folder offered before clicking OK, rather than setting one as
        // chooseFolder does.
        test_support::ModalDriver driver([&offered](QWidget *modal) {
            auto *dialog = qobject_cast<ExtractDialog *>(modal);
            QVERIFY(dialog);
            offered = dialog->ExtractDirListBox->path();
            dialog->OKbutton->click();
        });
        QTest::mouseClick(run.helper->Extract, Qt::LeftButton);
        QVERIFY(driver.ran());
        // The offered path is compared as a path with isSamePath, not as a string, with
        // ExtractFolder.
        QVERIFY2(core::isSamePath(offered, ExtractFolder), qPrintable(offered));
        QCOMPARE(readHostFile(host(ExtractFolder + "top.txt")), "top");
        // Nothing lands in the program folder that lies above the extraction folder.
        QVERIFY(!exists(ProgramFolder + "top.txt"));
    }

    void extractAllCancelledKeepsTheWindow() {
        Run run;
        loadZip(run, {"top.txt=top"});
        auto driver = chooseFolder(QString());
        QTest::mouseClick(run.helper->Extract, Qt::LeftButton);
        QVERIFY(driver->ran());
        // After Cancel no box comes and nothing is extracted, and the window stays up for another
        // action.
        QVERIFY(run.boxes.boxes().isEmpty());
        QVERIFY(run.helper->isVisible());
        QVERIFY(!exists(ExtractFolder + "top.txt"));
    }

    void extractAllReportsWhatWentWrong_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        // The icons differ: a skipped file gets vbExclamation, a corrupted archive gets
        // vbCritical.
        QTest::newRow("skipped") << "encrypted"
                                 << "Some files were skipped while Extracting."
                                 << int(vb::vbExclamation);
        QTest::newRow("damaged") << "damaged"
                                 << "The archive file is corrupted. Try using the Fix option on it."
                                 << int(vb::vbCritical);
    }
    void extractAllReportsWhatWentWrong() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, icon);
        if (kind == "encrypted") {
            makeEncryptedZip(m_downloads->hostPath("pkg.zip"), "secret.txt", "plain.txt");
        } else {
            makeDamagedZip(m_downloads->hostPath("pkg.zip"));
        }
        Run run;
        loadOn(run, "pkg.zip");
        QVERIFY(QDir().mkpath(host("C:\\OUT")));
        run.boxes.answer(vb::vbOK);
        auto driver = chooseFolder("C:\\OUT");
        QTest::mouseClick(run.helper->Extract, Qt::LeftButton);
        QCOMPARE(run.texts(), QStringList{text}); // never "Extraction Complete."
        // icon() of the single box is compared with the row's icon value.
        QCOMPARE(run.boxes.boxes()[0].icon(), icon);
        QVERIFY(!run.helper->isVisible());
        QDir(host("C:\\OUT")).removeRecursively();
    }

    // ---- Run Brannoway, Run it, Nothing ------------------------------------------------

    void runBrannowayWithTheArchive() {
        Run run;
        loadZip(run, {"a.txt=alpha"});
        // Brannoway's argument is the archive's path in the zip folder, not in "My Downloads", so
        // the download has been moved or copied there by this point.
        QTest::mouseClick(run.helper->RunBnwy, Qt::LeftButton);
        QCOMPARE(run.started.size(), 1);
        QCOMPARE(QFileInfo(run.started[0][0]).fileName(), QStringLiteral("brannoway"));
        QCOMPARE(run.started[0][1], ZipFolder + "x y.zip");
        QVERIFY(!run.helper->isVisible());
        QVERIFY(run.ends.isEmpty());
    }

    void runBrannowayThatCannotStartEndsWithItsBox() {
        Run run;
        loadZip(run, {"a.txt=alpha"});
        // PathOfProgram is pointed at a folder that does not exist, so the start fails. A run-time
        // error box follows, and the program ends with code 1.
        ZipDeclare.ProgramOptions.PathOfProgram = "C:\\NOWHERE\\";
        run.helper->CategoryZ->setEditText("Games");
        run.boxes.answer(vb::vbOK);
        QTest::mouseClick(run.helper->RunBnwy, Qt::LeftButton);
        QCOMPARE(run.boxes.boxes().size(), 1);
        QVERIFY2(run.texts()[0].startsWith("Run-time error '"), qPrintable(run.texts()[0]));
        QCOMPARE(run.ends, QList<int>{1});
        QVERIFY(!run.helper->isVisible());
        QVERIFY(storeValues().isEmpty()); // ended at once: nothing filed
    }

    void runItCopiesAndStarts() {
        // The program's name holds a blank. It still reaches Wine as one argument.
        writeHostFile(m_downloads->hostPath("my setup.exe"), "MZ the program");
        Run run;
        loadOn(run, "my setup.exe");
        run.helper->CategoryE->setEditText("Installers");
        QTest::mouseClick(run.helper->Command1, Qt::LeftButton);
        QCOMPARE(readHostFile(host(workFolder() + "my setup.exe")), "MZ the program");
        QCOMPARE(run.started.size(), 1);
        // started holds the program, its arguments and then the working folder. The working folder
        // is the work folder's host path, cleaned of its trailing slash.
        QCOMPARE(run.started[0], (QStringList{Run::wine(), host(workFolder() + "my setup.exe"),
                                              QDir::cleanPath(host(workFolder()))}));
        QCOMPARE(run.helper->StatusPanel->text(), QStringLiteral("Running my setup.exe..."));
        QVERIFY(!run.helper->isVisible());
        QCOMPARE(storeValues(), QStringList{"my setup.exe=Installers"});
    }

    void runItRefusesATemporaryFolderOfTheUsers() {
        // TempDir is set to the exe folder, where the download is filed, so Run it refuses and
        // starts nothing.
        setting("Options", "TempDir", ExeFolder);
        writeHostFile(m_downloads->hostPath("setup.exe"), "MZ");
        Run run;
        loadOn(run, "setup.exe");
        run.boxes.answer(vb::vbOK);
        QTest::mouseClick(run.helper->Command1, Qt::LeftButton);
        QCOMPARE(run.texts(), QStringList{core::tempFolderRefusalText(ExeFolder)});
        QVERIFY(run.started.isEmpty());
        QVERIFY(run.helper->isVisible());
    }

    void nothingCloses() {
        writeHostFile(m_downloads->hostPath("setup.exe"), "MZ");
        Run run;
        loadOn(run, "setup.exe");
        // The caption is checked because the case clicks Command2 by its member name.
        QCOMPARE(run.helper->Command2->text(), QStringLiteral("Nothing"));
        QTest::mouseClick(run.helper->Command2, Qt::LeftButton);
        QVERIFY(!run.helper->isVisible());
        QVERIFY(run.started.isEmpty());
        QVERIFY(storeValues().isEmpty()); // an empty box files nothing
    }

    // ---- View Readme ----------------------------------------------------------------------

    void viewReadme_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("opened"); // in Kestrova's work folder
        // READ.ME and FILE_ID.DIZ are extracted as readme.txt. A name ending in .TXT keeps its own
        // spelling, ReadMe.TXT in the third row.
        QTest::newRow("READ.ME becomes readme.txt") << "READ.ME"
                                                    << "readme.txt";
        QTest::newRow("FILE_ID.DIZ becomes readme.txt") << "FILE_ID.DIZ"
                                                        << "readme.txt";
        QTest::newRow("readme.txt opened where it lies") << "ReadMe.TXT"
                                                         << "ReadMe.TXT";
    }
    void viewReadme() {
        QFETCH(QString, entry);
        QFETCH(QString, opened);
        // The user's own files in the temporary folder, an install folder's name among them.
        writeHostFile(host(TempFolder + "readme.txt"), "the user's readme");
        writeHostFile(host(TempFolder + "install-1\\mine.txt"), "the user's");
        Run run;
        // sub/README.TXT is not at the archive's root, so the listing never notes it as the
        // readme.
        loadZip(run, {entry + "=Please read me", "sub/README.TXT=not this one"});
        QVERIFY(run.helper->ViewReadme->isEnabled());
        const QString status = run.helper->StatusPanel->text();
        QTest::mouseClick(run.helper->ViewReadme, Qt::LeftButton);
        QCOMPARE(run.opened, QStringList{host(workFolder() + opened)});
        QCOMPARE(readHostFile(run.opened.value(0)), "Please read me");
        // The work folder holds only the opened file: neither the sub-folder's readme nor any
        // other entry was extracted.
        QCOMPARE(platform::listFolder(workFolder(), "*.*", 0), QStringList{opened});
        QVERIFY(run.boxes.boxes().isEmpty());
        QVERIFY(run.helper->isVisible()); // the window stays
        // Viewing leaves the status text, the hidden gauge and the Extract button as they were
        // before the click.
        QCOMPARE(run.helper->StatusPanel->text(), status);
        QVERIFY(run.helper->ProgressGauge->isHidden());
        QVERIFY(run.helper->Extract->isEnabled());
        QCOMPARE(readHostFile(host(TempFolder + "readme.txt")), "the user's readme");
        QCOMPARE(readHostFile(host(TempFolder + "install-1\\mine.txt")), "the user's");
    }

    // A readme the desktop cannot open is named; the window stays for the other actions.
    void viewReadmeTheDesktopCannotOpen() {
        Run run;
        loadZip(run, {"README.TXT=Please read me"});
        // The open handler is replaced after load and returns false, so the desktop's refusal
        // reaches Kestrova.
        platform::setOpenHandler([&](const QString &target) {
            run.opened << target;
            return false;
        });
        run.boxes.answer(vb::vbOK);
        QTest::mouseClick(run.helper->ViewReadme, Qt::LeftButton);
        QCOMPARE(run.opened, QStringList{host(workFolder() + "README.TXT")});
        QCOMPARE(run.texts(),
                 QStringList{"The file " + workFolder() + "README.TXT could not be opened."});
        QVERIFY(run.helper->isVisible());
        QVERIFY(run.ends.isEmpty());
    }

    // The readme the listing found is the one extracted, named exactly: not the entry its name
    // would match as a pattern (another case, without its trailing blank).
    void viewReadmeNamedExactly() {
        Run run;
        // The second entry's name ends in a blank. ReadmeName keeps it exactly, and its content
        // proves that this entry, not Readme.txt, was extracted and opened as readme.txt.
        loadZip(run, {"Readme.txt=not this one", "README.TXT =Please read me"});
        QCOMPARE(run.helper->ReadmeName, QStringLiteral("README.TXT "));
        QTest::mouseClick(run.helper->ViewReadme, Qt::LeftButton);
        QCOMPARE(run.opened, QStringList{host(workFolder() + "readme.txt")});
        QCOMPARE(readHostFile(run.opened.value(0)), "Please read me");
        QCOMPARE(platform::listFolder(workFolder(), "*.*", 0), QStringList{"readme.txt"});
        QVERIFY(run.boxes.boxes().isEmpty());
    }

    void viewReadmeThatCannotBeExtracted() {
        // The readme is the encrypted entry, so extracting it is skipped and nothing is opened.
        makeEncryptedZip(m_downloads->hostPath("pkg.zip"), "README.TXT", "setup.exe");
        Run run;
        loadOn(run, "pkg.zip");
        run.boxes.answer(vb::vbOK);
        QTest::mouseClick(run.helper->ViewReadme, Qt::LeftButton);
        QCOMPARE(run.texts(), QStringList{"Some files were skipped while Extracting."});
        QVERIFY(run.opened.isEmpty());
        QVERIFY(run.helper->isVisible());
        QVERIFY(run.ends.isEmpty());
    }

    // ---- The timer's automatic extraction ----------------------------------------------

    void decompressMode_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("installs");
        QTest::newRow("extracts with folders")
            << QStringList{"a/same.txt=one", "b/same.txt=two"} << false;
        QTest::newRow("installs a setup program") << QStringList{"setup.exe=MZ"} << true;
    }
    void decompressMode() {
        QFETCH(QStringList, entries);
        QFETCH(bool, installs);
        // The ModeForZIP setting of Decompress makes Load set AutoDecompress. Timer1 is left
        // running, so the extraction comes without a click.
        setting("Kestrova", "ModeForZIP", "Decompress");
        makeZip(m_downloads->hostPath("x.zip"), entries);
        Run run;
        QVERIFY(run.load('"' + m_downloads->winPath("x.zip") + '"'));
        QVERIFY(run.helper->AutoDecompress);
        run.helper->CategoryZ->setEditText("Games");
        // QTRY_COMPARE keeps processing events until the timer has acted and the program has ended
        // once with code 0.
        QTRY_COMPARE(run.ends, QList<int>{0});
        if (installs) {
            QCOMPARE(run.started.size(), 1);
            // A setup program is installed from the work folder instead, so it never lands in the
            // extraction folder.
            QVERIFY(!exists(ExtractFolder + "setup.exe"));
        } else {
            QVERIFY(run.started.isEmpty());
            QCOMPARE(readHostFile(host(ExtractFolder + "a\\same.txt")), "one");
            QCOMPARE(readHostFile(host(ExtractFolder + "b\\same.txt")), "two");
        }
        QVERIFY(run.boxes.boxes().isEmpty());
        QVERIFY(!run.helper->isVisible());
        QVERIFY(storeValues().isEmpty()); // ended at once: nothing filed
    }

    // ---- Engine events and result texts ------------------------------------------------

    void listingNotesRootEntries_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("setup");
        QTest::addColumn<QString>("readme"); // "" for none
        QTest::newRow("setup at the root") << QStringList{"SETUP.EXE"} << true << "";
        QTest::newRow("install at the root") << QStringList{"Install.exe"} << true << "";
        QTest::newRow("in a sub-folder")
            << QStringList{"sub\\setup.exe", "sub\\readme.txt"} << false << "";
        // When two readme names come, the later one replaces the earlier, so FILE_ID.DIZ wins over
        // README.TXT.
        QTest::newRow("the later readme wins")
            << QStringList{"README.TXT", "FILE_ID.DIZ"} << false << "FILE_ID.DIZ";
        QTest::newRow("blanks around the name, kept")
            << QStringList{" read.me "} << false << " read.me ";
        QTest::newRow("README.1ST") << QStringList{"readme.1st"} << false << "readme.1st";
        // A name ending in a backslash is a folder entry. It counts as neither a setup program nor
        // a readme.
        QTest::newRow("a folder entry") << QStringList{"setup.exe\\"} << false << "";
    }
    void listingNotesRootEntries() {
        QFETCH(QStringList, names);
        QFETCH(bool, setup);
        QFETCH(QString, readme);
        Run run;
        for (const QString &name : names) {
            // Listing is called directly, without an archive. Names use backslashes, as the engine
            // reports them.
            run.helper->HelperXz_Listing(name);
        }
        // SetupFound lives in the program-wide ZipDeclare, which freshMachine resets. ReadmeFound
        // and ReadmeName live on the Helper.
        QCOMPARE(ZipDeclare.SetupFound, setup);
        QCOMPARE(run.helper->ReadmeFound, !readme.isEmpty());
        QCOMPARE(run.helper->ReadmeName, readme);
    }

    void statusMovesTheBar_data() {
        QTest::addColumn<int>("completion");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("value");
        // SetBar(30) runs first so that an unchanged value can be seen. Completion 0 hides the bar
        // but keeps 30. Values outside 0 to 100, -1 and 101, leave it shown at 30.
        QTest::newRow("0 hides") << 0 << false << 30;
        QTest::newRow("50") << 50 << true << 50;
        QTest::newRow("100 full") << 100 << true << 100;
        QTest::newRow("below: unchanged") << -1 << true << 30;
        QTest::newRow("above: unchanged") << 101 << true << 30;
    }
    void statusMovesTheBar() {
        QFETCH(int, completion);
        QFETCH(bool, shown);
        QFETCH(int, value);
        Run run;
        run.helper->SetBar(30);
        run.helper->HelperXz_Status("docs\\a.txt", completion);
        // The status panel shows the reported name whatever the completion.
        QCOMPARE(run.helper->StatusPanel->text(), QStringLiteral("docs\\a.txt"));
        QCOMPARE(!run.helper->ProgressGauge->isHidden(), shown);
        QCOMPARE(run.helper->ProgressGauge->value(), value);
    }

    void resultTexts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        // Codes with their texts and icons. 155 has no text of its own and gets the general
        // message; 10 gives no box at all.
        QTest::newRow("380") << 380
                             << "Could not update the Zip archive date. Archive only contains "
                                "directories or is empty."
                             << int(vb::vbCritical);
        QTest::newRow("400") << 400
                             << "Could not access the Zip file or one of the files to process."
                             << int(vb::vbCritical);
        QTest::newRow("40") << 40 << "Some files were skipped while Extracting."
                            << int(vb::vbExclamation);
        QTest::newRow("150") << 150 << "Disk full while Extracting." << int(vb::vbCritical);
        QTest::newRow("a new code")
            << 155 << "An error occured while Extracting the specified files."
            << int(vb::vbCritical);
        QTest::newRow("10") << 10 << "" << 0;
    }
    void resultTexts() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(int, icon);
        Run run; // points ShowZipError at the window's engine
        run.boxes.answer(vb::vbOK);
        // No box is expected for this code, so the queued answer is cleared again.
        if (text.isEmpty()) {
            run.boxes.clear();
        }
        download_handler::ShowZipError(code, "Extracting");
        QCOMPARE(run.texts(), text.isEmpty() ? QStringList() : QStringList{text});
        if (!text.isEmpty()) {
            // The buttons value is the icon OR-ed with vbOKOnly, for example vbCritical | vbOKOnly
            // for 150.
            QCOMPARE(run.boxes.boxes()[0].buttons, icon | vb::vbOKOnly);
        }
        // In multi-volume mode the same code 150 gets a different text, about a full disk
        // inserted.
        run.helper->HelperXz->setMultiVolumeMode(true);
        QCOMPARE(download_handler::ZipErrorText(150, "Extracting",
                                                run.helper->HelperXz->MultiVolumeMode()),
                 QStringLiteral("A full disk was inserted instead of an empty one."));
    }
};

// QTEST_MAIN makes the application object the widgets and modal dialogs need, then runs every
// private slot.
QTEST_MAIN(TestActions)
#include "tst_actions.moc"
