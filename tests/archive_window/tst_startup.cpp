// The command line, the load step and the two ways the program ends.
#include "WindowTestSupport.h"

#include "core/CommandLine.h"
#include "core/Splash.h"
#include "core/Win32ini.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "support/ModalTest.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>

#include <cstdio>
#include <sys/stat.h>

using namespace window_test;

namespace {

// Sets the section before each write, because the key goes to whichever section was set last.
void writeOption(const QString &key, const QString &value) {
    core::SetIniSection("Options", "BRANWY.INI");
    core::WriteIniString(key, value);
}

// Returns "<missing>" for an absent key, so a test can tell a key never written from one written
// empty.
QString readIni(const QString &section, const QString &key) {
    core::SetIniSection(section, "BRANWY.INI");
    return core::GetIniString(key, "<missing>");
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("files");
        QTest::addColumn<bool>("extract");
        QTest::addColumn<bool>("rejected");
        // Empty and blank lines give no archive, no files and no rejection.
        QTest::newRow("empty") << ""
                               << ""
                               << "" << false << false;
        QTest::newRow("blanks") << "   "
                                << ""
                                << "" << false << false;
        // The quotes keep the blank inside one token and are dropped from the stored path.
        QTest::newRow("quoted with blank") << "\"C:\\My Files\\a.zip\""
                                           << "C:\\My Files\\a.zip"
                                           << "" << false << false;
        // A single token is taken as the archive whatever its extension.
        QTest::newRow("one token not zip") << "C:\\notes.txt"
                                           << "C:\\notes.txt"
                                           << "" << false << false;
        QTest::newRow("extract after") << "\"C:\\a.zip\" /extract"
                                       << "C:\\a.zip"
                                       << "" << true << false;
        // The switch matches in any case and on either side of the name.
        QTest::newRow("extract before") << "/EXTRACT C:\\a.zip"
                                        << "C:\\a.zip"
                                        << "" << true << false;
        QTest::newRow("extract mixed case") << "c:\\a.ZIP /Extract"
                                            << "c:\\a.ZIP"
                                            << "" << true << false;
        // Two or more names are files to add, not an archive, even when both end in .zip. Each is
        // stored followed by a carriage return.
        QTest::newRow("two zips are files") << "c:\\a.zip c:\\b.zip"
                                            << ""
                                            << "c:\\a.zip\rc:\\b.zip\r" << false << false;
        // A run of blanks separates tokens just as a single blank does.
        QTest::newRow("runs of blanks") << "c:\\a.txt    c:\\b.txt"
                                        << ""
                                        << "c:\\a.txt\rc:\\b.txt\r" << false << false;
        // With one other name beside the switch, that name becomes a file and extraction is still
        // requested.
        QTest::newRow("extract with a file") << "c:\\a.txt /extract"
                                             << ""
                                             << "c:\\a.txt\r" << true << false;
        // A switch written in quotes counts as a name, so here two names make a file list with no
        // extraction.
        QTest::newRow("quoted switch is a name") << "\"/extract\" c:\\a.txt"
                                                 << ""
                                                 << "/extract\rc:\\a.txt\r" << false << false;
        // The switch with two names is rejected, and so is the switch given twice.
        QTest::newRow("extract two names") << "/extract c:\\a.zip c:\\b.zip"
                                           << ""
                                           << "" << true << true;
        QTest::newRow("extract twice alone") << "/extract /EXTRACT"
                                             << ""
                                             << "" << true << true;
        // The switch alone names no archive to extract; in quotes it is a name.
        QTest::newRow("extract alone") << "/extract"
                                       << ""
                                       << "" << false << true;
        QTest::newRow("extract alone, upper case, blanks") << "  /EXTRACT "
                                                           << ""
                                                           << "" << false << true;
        QTest::newRow("quoted switch alone is an archive") << "\"/extract\""
                                                           << "/extract"
                                                           << "" << false << false;
        // A quote left open anywhere in the line rejects it.
        QTest::newRow("open quote") << "\"c:\\a.zip"
                                    << ""
                                    << "" << false << true;
        QTest::newRow("open quote later") << "c:\\a.zip \"c:\\b"
                                          << ""
                                          << "" << false << true;
    }
    void commandLine() {
        QFETCH(QString, line);
        QFETCH(QString, archive);
        QFETCH(QString, files);
        QFETCH(bool, extract);
        QFETCH(bool, rejected);
        Fixture f;
        f.w().CommandLine = line;
        form_runtime::MsgBoxHook boxes;
        // Boxes are answered only where one is expected: the rejection notice, or the list of
        // files.
        if (rejected || !files.isEmpty()) {
            boxes.answer(vb::vbOK);
        }
        f.w().ProcessCommandLine();
        QCOMPARE(f.w().CommandLineArchive, archive);
        QCOMPARE(f.w().CommandLineFiles, files);
        QCOMPARE(f.w().ExtractOnStart, extract);
        // A rejected line ends the program once; an accepted one does not end it.
        QCOMPARE(f.endCodes.size(), rejected ? 1 : 0);
        if (rejected) {
            QCOMPARE(boxes.boxes().at(0).text,
                     QStringLiteral("Error in Command line syntax, Quitting"));
            QCOMPARE(boxes.boxes().at(0).icon(), vb::vbExclamation);
        } else if (!files.isEmpty()) {
            // The accepted file list is the box text, joined by carriage returns as stored, with
            // only an OK button.
            QCOMPARE(boxes.boxes().at(0).text, files);
            QCOMPARE(boxes.boxes().at(0).buttons, vb::vbOKOnly);
        }
    }

    void rejectedCommandLineShowsNoWindow() {
        Fixture f;
        f.w().CommandLine = "/extract /EXTRACT";
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        // Showing the window runs the command line step. A rejected line ends with code 1 before
        // the window appears and before any last archive is written to the history section.
        f.w().show();
        QCOMPARE(f.endCodes, QList<int>{1});
        QVERIFY(!f.w().isVisible());
        QCOMPARE(readIni("FileHistory", "LastOpenFile"), QStringLiteral("<missing>"));
    }

    void temporaryFolderCopyOffer_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("offer");
        QTest::addColumn<int>("answer");
        // The offer depends on the folder. A folder whose name contains temp in any case, even
        // inside a longer word, triggers it; temp in the file name alone does not.
        QTest::newRow("Temp, yes") << "Temp"
                                   << "dl.zip" << true << vb::vbYes;
        QTest::newRow("Temp, no") << "Temp"
                                  << "dl.zip" << true << vb::vbNo;
        QTest::newRow("Contempt, no") << "Contempt"
                                      << "dl.zip" << true << vb::vbNo;
        QTest::newRow("TEMP in the name only") << "archives"
                                               << "TEMPLATES.ZIP" << false << 0;
    }
    void temporaryFolderCopyOffer() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(bool, offer);
        QFETCH(int, answer);
        Fixture f;
        QDir(f.temp.path()).mkpath(folder);
        // zipdl serves as the downloads folder. Its path is stored with a trailing backslash, so
        // the copy's path is that folder plus the file name.
        QDir(f.temp.path()).mkpath("zipdl");
        const QString host = f.temp.filePath(folder + "/" + name);
        QVERIFY(makeZip(host, {"inside.txt"}));
        const QString zipFolder = f.winPath("zipdl") + "\\";
        core::SetIniSection("Kestrova", "BRANWY.INI");
        core::WriteIniString("ZIPFolder", zipFolder);
        const QString win = platform::toWindowsPath(host);
        // The path is quoted so the command line takes it as one archive token.
        f.w().CommandLine = "\"" + win + "\"";
        form_runtime::MsgBoxHook boxes;
        if (offer) {
            boxes.answer(answer);
        }
        f.w().show();
        // A yes answer copies the archive and opens the copy; any other answer opens the file
        // where it lies.
        const QString opened = answer == vb::vbYes ? zipFolder + name : win;
        if (offer) {
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(
                boxes.boxes()[0].text,
                "The File " + name +
                    " seems to be located in a temporary Folder, this may be beacause it's been "
                    "downloaded by Internet Explorer if this is so it is recomended that you copy "
                    "it to your ZIP Downloads Folder.\r\rBrannoway can do this for you, do you "
                    "want "
                    "Brannoway to copy it over?");
            QCOMPARE(boxes.boxes()[0].buttons, vb::vbYesNo);
            QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Brannoway"));
        } else {
            QVERIFY(boxes.boxes().isEmpty());
        }
        QCOMPARE(f.w().MainXz->ArchivePath(), opened);
        QCOMPARE(f.w().HistoryFiles[0], opened);
        // The window title carries the opened path in upper case.
        QCOMPARE(f.w().windowTitle(), "Brannoway - " + opened.toUpper());
        // The copy exists only after a yes.
        QCOMPARE(QFile::exists(f.temp.filePath("zipdl/" + name)), answer == vb::vbYes);
        QCOMPARE(column(f.w(), 0), QStringList{"inside.txt"});
        QVERIFY(f.w().ControlsEnabled);
    }

    // The message boxes of the start (here the copy offer) stand above the splash, which stays
    // on top of every window until the load step ends.
    void startupBoxesStandAboveTheSplash() {
        Fixture f;
        QDir(f.temp.path()).mkpath("Temp");
        QVERIFY(makeZip(f.temp.filePath("Temp/dl.zip"), {"a.txt"}));
        f.w().CommandLine = "\"" + f.winPath("Temp/dl.zip") + "\"";
        // The splash is loaded before the window is shown and carries the stay-on-top flag.
        core::Splash *splash = core::Splash::Load();
        QVERIFY(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        bool splashUp = false;
        bool onTop = false;
        QWidget *owner = nullptr;
        // Runs when the modal copy offer comes up while show is still in its load step. It records
        // whether the splash is visible, whether the box stays on top and which widget owns it,
        // then answers No.
        test_support::ModalDriver driver([&](QWidget *modal) {
            splashUp = core::Splash::loaded() && core::Splash::loaded()->isVisible();
            onTop = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            owner = modal->parentWidget();
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            QVERIFY(box->text().startsWith("The File dl.zip seems to be located"));
            box->button(QMessageBox::No)->click();
        });
        f.w().show();
        QVERIFY(driver.ran());
        QVERIFY(splashUp);
        QVERIFY(onTop);
        // The box's parent is the splash itself.
        QCOMPARE(owner, static_cast<QWidget *>(splash));
        // Once the load step ends, no splash is loaded any more.
        QCOMPARE(core::Splash::loaded(), nullptr);
        // The No answer leaves the archive where it was.
        QCOMPARE(f.w().MainXz->ArchivePath(), f.winPath("Temp/dl.zip"));
    }

    // An archive named on the command line (a file manager's drop on the program too) that is
    // no archive file: said so with the engine's message for it, from the path's kind alone (a
    // named pipe is never read); nothing is opened, put into the history or extracted, and the
    // window comes up idle.
    void commandLineArchiveThatIsNoFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("message");
        // A missing path gets its own message, while a folder and a named pipe share the message
        // for a file that cannot be accessed.
        const QString cannot = "Could not access the ZIP file or one of the files to process.";
        QTest::newRow("missing") << "missing"
                                 << ""
                                 << "Could not find the archive file.";
        QTest::newRow("folder") << "folder"
                                << "" << cannot;
        QTest::newRow("named pipe") << "pipe"
                                    << "" << cannot;
        QTest::newRow("named pipe, /extract") << "pipe"
                                              << " /extract" << cannot;
    }
    void commandLineArchiveThatIsNoFile() {
        QFETCH(QString, kind);
        QFETCH(QString, suffix);
        QFETCH(QString, message);
        Fixture f;
        const QString host = f.temp.filePath("there.zip");
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(host));
        } else if (kind == "pipe") {
            // Makes a named pipe at the archive's path, readable and writable by the owner only.
            QCOMPARE(::mkfifo(QFile::encodeName(host).constData(), 0600), 0);
        }
        const QString win = platform::toWindowsPath(host);
        f.w().CommandLine = "\"" + win + "\"" + suffix;
        form_runtime::MsgBoxHook boxes;
        // Every box is answered OK; the checks below expect exactly one, with the critical icon.
        boxes.answer(vb::vbOK);
        f.w().show();
        QCOMPARE(form_runtime::textsOf(boxes.boxes()), QStringList{message});
        QCOMPARE(boxes.boxes()[0].icon(), vb::vbCritical);
        QVERIFY(f.w().MainXz->ArchivePath().isEmpty());
        QCOMPARE(f.w().windowTitle(), QStringLiteral("Brannoway"));
        // No history slot holds the path.
        for (const QString &slot : f.w().HistoryFiles) {
            QVERIFY(slot != win);
        }
        QCOMPARE(f.w().StatusText, QStringLiteral("Ready"));
        QVERIFY(!f.w().ExtractOnStart);
        QVERIFY(f.w().ControlsEnabled);
        // The window comes up idle, and the program does not end.
        QVERIFY(f.endCodes.isEmpty());
        // The drop timer's next idle ticks start no extraction.
        QTest::qWait(50);
        QVERIFY(boxes.verifyAllAnswered());
    }

    // A host argument whose name is not UTF-8 ("bad" 0xFF ".zip") opens that archive, beside its
    // twin really named with U+FFFD; the twin's name opens the twin.
    void commandLineArchiveThatIsNotUtf8_data() {
        QTest::addColumn<QString>("argument"); // host spelling, in the fixture's folder
        QTest::addColumn<QString>("entry");    // the one entry of the archive meant
        QTest::newRow("the byte") << "bad" + QString(QChar(0xF0FF)) + ".zip"
                                  << "byte.txt";
        QTest::newRow("U+FFFD") << QStringLiteral("bad\uFFFD.zip") << "replacement.txt";
    }
    void commandLineArchiveThatIsNotUtf8() {
        QFETCH(QString, argument);
        QFETCH(QString, entry);
        Fixture f;
        QVERIFY(makeZip(f.temp.filePath("byte.zip"), {"byte.txt"}));
        // The rename works on encoded bytes because the target name holds a byte that is not UTF-8
        // and cannot be spelled as a QString path.
        const QByteArray folder = platform::encodeHostPath(f.temp.path());
        QCOMPARE(::rename(folder + "/byte.zip", folder + "/bad\xff.zip"), 0);
        // The twin's name really contains U+FFFD and is created through a QString path.
        QVERIFY(makeZip(f.temp.filePath("bad\uFFFD.zip"), {"replacement.txt"}));
        // The argument is turned into a command line. For this single name the line is the bare
        // Windows path with no quotes, as the next check shows.
        f.w().CommandLine = core::commandLineFromArguments({f.temp.path() + "/" + argument});
        const QString win = platform::toWindowsPath(f.temp.path()) + "\\" + argument;
        QCOMPARE(f.w().CommandLine, win);
        f.w().show();
        // Each spelling opens its own archive, shown by the one entry in the list, and is recorded
        // first in the history.
        QCOMPARE(f.w().MainXz->ArchivePath(), win);
        QCOMPARE(f.w().HistoryFiles[0], win);
        QCOMPARE(column(f.w(), 0), QStringList{entry});
        QVERIFY(f.w().ControlsEnabled);
    }

    void lastArchiveReopened_data() {
        QTest::addColumn<bool>("useLast");
        QTest::addColumn<QString>("there"); // what the last path names now
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("reopened");
        // The last archive is reopened only when the option is on, the stored path names an
        // archive file, and the command line names no files.
        QTest::newRow("reopened") << true << "archive"
                                  << "" << true;
        QTest::newRow("option off") << false << "archive"
                                    << "" << false;
        QTest::newRow("gone") << true << "nothing"
                              << "" << false;
        // A named pipe at the stored path is not reopened.
        QTest::newRow("a named pipe now") << true << "pipe"
                                          << "" << false;
        QTest::newRow("files to add") << true << "archive"
                                      << "c:\\a.txt c:\\b.txt" << false;
    }
    void lastArchiveReopened() {
        QFETCH(bool, useLast);
        QFETCH(QString, there);
        QFETCH(QString, commandLine);
        QFETCH(bool, reopened);
        Fixture f;
        const QString host = f.temp.filePath("last.zip");
        if (there == "archive") {
            QVERIFY(makeZip(host, {"a.txt"}));
        } else if (there == "pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(host).constData(), 0600), 0);
        }
        const QString win = platform::toWindowsPath(host);
        // The option is stored as the text true or false.
        writeOption("UseLastFile", useLast ? "true" : "false");
        core::SetIniSection("FileHistory", "BRANWY.INI");
        // The last path is stored before show so that the load step reads it.
        core::WriteIniString("LastOpenFile", win);
        f.w().CommandLine = commandLine;
        form_runtime::MsgBoxHook boxes;
        if (!commandLine.isEmpty()) {
            boxes.answer(vb::vbOK);
        }
        f.w().show();
        QCOMPARE(f.w().MainXz->ArchivePath(), reopened ? win : QString());
        QCOMPARE(f.w().ListView1Items->rowCount(), reopened ? 1 : 0);
        // The load step keeps the stored path in LastOpenFileName only when the command line is
        // empty; with files to add it stays empty.
        QCOMPARE(core::ZipDeclare.LastOpenFileName, commandLine.isEmpty() ? win : QString());
        // closing without anything open writes the stored path back
        f.w().close();
        // With an empty command line the stored path survives closing whether or not it was
        // reopened; after a file list it is written back empty.
        QCOMPARE(readIni("FileHistory", "LastOpenFile"), commandLine.isEmpty() ? win : QString());
    }

    void loadStepLooks() {
        Fixture f;
        // Turns encryption on with a stored password, so the load step shows the encryption icon.
        writeOption("EncryptFiles", "true");
        writeOption("Password", "secret");
        f.w().show();
        // The expected height is worked out in twips and then converted to pixels.
        QCOMPARE(f.w().height(), form_runtime::twipsToPixels(6495 - 90 - 270));
        QCOMPARE(f.w().StatusText, QStringLiteral("Ready"));
        // The icons come from the window's resource icons, and the picture from the first image of
        // ImageList1.
        QCOMPARE(f.w().Encrypting->pixmap().toImage(), Mainform::resourceIcon(103).toImage());
        QCOMPARE(f.w().Multi_icon->pixmap().toImage(), Mainform::resourceIcon(101).toImage());
        QCOMPARE(f.w().Picture1->pixmap().toImage(), f.w().ImageList1.at(0).toImage());
        QVERIFY(f.w().ControlsEnabled);
        // After loading, the controls are enabled except Install_Button, and the window is not
        // kept on top.
        QVERIFY(!f.w().Install_Button->isEnabled());
        QVERIFY(!f.menu("AlwaysOnTop", 45)->isChecked());
        QVERIFY(!f.w().isTopmost());
    }

    void unloadSavesExitDoesNot() {
        {
            // Unloading through close() ends with code 0 and saves the archive path and the
            // position.
            Fixture f;
            f.w().show();
            f.w().move(form_runtime::twipsToPixels(1500), form_runtime::twipsToPixelsY(900));
            const QString zip = f.temp.filePath("k.zip");
            QVERIFY(makeZip(zip, {"a.txt"}));
            f.w().OpenZipFile(platform::toWindowsPath(zip));
            f.w().close();
            QCOMPARE(f.endCodes, QList<int>{0});
            QCOMPARE(readIni("FileHistory", "LastOpenFile"), platform::toWindowsPath(zip));
            // The position is stored in twips, converted from the pixel position the window ends
            // at.
            QCOMPARE(readIni("Options", "Xpos"),
                     QString::number(form_runtime::pixelsToTwips(f.w().x())));
            QCOMPARE(readIni("Options", "Ypos"),
                     QString::number(form_runtime::pixelsToTwipsY(f.w().y())));
            // The unloaded window no longer accepts drops.
            QVERIFY(!f.w().acceptDrops());
        }
        {
            Fixture f;
            // Stored values are set first; the window is then moved and given another archive
            // path, either of which an unload would save.
            core::SetIniSection("FileHistory", "BRANWY.INI");
            core::WriteIniString("LastOpenFile", "C:\\KEEP.ZIP");
            writeOption("Xpos", "111");
            writeOption("Ypos", "222");
            writeOption("UseLastFile", "false");
            f.w().show();
            f.w().move(300, 200);
            f.w().MainXz->setArchivePath("C:\\OTHER.ZIP");
            // The exit menu item also ends with code 0 but writes nothing, so all three stored
            // values stay as they were.
            f.menu("exit", 4)->trigger();
            QCOMPARE(f.endCodes, QList<int>{0});
            QCOMPARE(readIni("FileHistory", "LastOpenFile"), QStringLiteral("C:\\KEEP.ZIP"));
            QCOMPARE(readIni("Options", "Xpos"), QStringLiteral("111"));
            QCOMPARE(readIni("Options", "Ypos"), QStringLiteral("222"));
        }
    }

    void negativePositionIsWrittenWithItsSign() {
        Fixture f;
        f.w().show();
        // Moves the window off the screen to the upper left.
        f.w().move(-20, -10);
        f.w().close();
        // The negative pixel value converts to negative twips and is written with its minus sign.
        QCOMPARE(readIni("Options", "Xpos"),
                 QString::number(form_runtime::pixelsToTwips(f.w().x())));
        QVERIFY(readIni("Options", "Xpos").startsWith('-'));
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
