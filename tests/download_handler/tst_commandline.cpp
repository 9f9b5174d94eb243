// Kestrova's command line: the file and the "/INSTALL" switch as the window reads them, the
// syntax error that ends it, and the host arguments a browser or the shell verb pass.
#include "KestrovaTestSupport.h"

#include "core/CommandLine.h"

using core::ZipDeclare;
using namespace kestrovatest;

// init() starts every test from a fresh machine. No test needs a download folder of its own.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void init() { freshMachine(); }

    // Words split on blanks outside quotes, and quotes are removed from within a word:
    // C:\dl\a"b".zip gives C:\dl\ab.zip. "/install" in any case sets InstallMode wherever it
    // stands, unless it is the only word, when it is taken as the file. With a second word that is
    // not the switch, the first word is kept as written, quotes and all, and no error follows.
    void readsFileAndSwitch_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("installMode");
        QTest::newRow("bare path") << "C:\\dl\\pkg.zip"
                                   << "C:\\dl\\pkg.zip" << false;
        QTest::newRow("blanks around") << "   C:\\dl\\pkg.zip  "
                                       << "C:\\dl\\pkg.zip" << false;
        QTest::newRow("quoted path with blanks") << "\"C:\\My Files\\pkg.zip\""
                                                 << "C:\\My Files\\pkg.zip" << false;
        QTest::newRow("shell verb") << "\"C:\\My Files\\pkg.zip\" /install"
                                    << "C:\\My Files\\pkg.zip" << true;
        QTest::newRow("switch first, any case") << "/InStAlL \"C:\\My Files\\pkg.zip\""
                                                << "C:\\My Files\\pkg.zip" << true;
        QTest::newRow("several blanks between") << "\"C:\\dl\\a.zip\"    /INSTALL"
                                                << "C:\\dl\\a.zip" << true;
        // Unquoted, the blank ends the file at "C:\My", and "Files\pkg.zip" becomes the ignored
        // second word.
        QTest::newRow("unquoted path with a blank: the first word") << "C:\\My Files\\pkg.zip"
                                                                    << "C:\\My" << false;
        QTest::newRow("second word: the first as written") << "\"C:\\My Files\\pkg.zip\" other"
                                                           << "\"C:\\My Files\\pkg.zip\"" << false;
        QTest::newRow("the switch alone is the file") << "/install"
                                                      << "/install" << false;
        QTest::newRow("quote inside a word") << "C:\\dl\\a\"b\".zip"
                                             << "C:\\dl\\ab.zip" << false;
    }
    void readsFileAndSwitch() {
        QFETCH(QString, commandLine);
        QFETCH(QString, file);
        QFETCH(bool, installMode);
        Run run;
        run.helper->CommandLine = commandLine;
        // Parses the CommandLine field set just before. These rows must leave the run going with
        // no box shown.
        run.helper->runEventProcedure([&] { run.helper->ProcessCommandLine(); });
        QVERIFY(!run.helper->ended());
        QCOMPARE(run.helper->CommandFile, file);
        QCOMPARE(run.helper->InstallMode, installMode);
        QVERIFY(run.boxes.boxes().isEmpty());
    }

    // Rows that end the run: the switch given twice, three words, and a quote never closed,
    // whether or not a blank follows it.
    void syntaxErrorEnds_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::newRow("switch twice") << "/install /INSTALL";
        QTest::newRow("file, switch, file") << "C:\\a.zip /install C:\\b.zip";
        QTest::newRow("open quote") << "\"C:\\My Files\\pkg.zip";
        QTest::newRow("open quote, no blank") << "\"C:\\pkg.zip";
    }
    // Each syntax error shows one OK box with an exclamation and ends with code 0. It ends before
    // anything is started or copied into the ZIP folder.
    void syntaxErrorEnds() {
        QFETCH(QString, commandLine);
        Run run;
        run.boxes.answer(vb::vbOK);
        QVERIFY(!run.load(commandLine));
        QCOMPARE(run.texts(), QStringList{"Error in Command line syntax, Quitting"});
        QCOMPARE(run.boxes.boxes()[0].buttons, vb::vbOKOnly | vb::vbExclamation);
        QCOMPARE(run.ends, QList<int>{0});
        QVERIFY(!run.helper->isVisible());
        QVERIFY(run.started.isEmpty());
        // Nothing was copied, and the temporary folder was not touched.
        QVERIFY(!exists(ZipFolder + "pkg.zip"));
    }

    // A file type that is not recognised ends the run before the temporary folder is emptied. A
    // file some viewer still holds open there therefore survives.
    void rejectedBeforeTheTemporaryFolderIsEmptied() {
        writeHostFile(host(TempFolder + "kept.txt"), "a viewer has it open");
        Run run;
        run.boxes.answer(vb::vbOK);
        QVERIFY(!run.load("C:\\dl\\notes.txt"));
        QCOMPARE(run.texts(),
                 QStringList{"This file format is not recognised by the Brannoway Helper."});
        QVERIFY(exists(TempFolder + "kept.txt"));
    }

    void browserArgumentWithBlanks() {
        // A browser passes the saved file as one host argument; the shell verb adds "/install".
        Downloads downloads;
        const QString path = downloads.hostPath("x y.zip");
        // A host path with a blank comes back in its Windows form, wrapped in quotes so the parser
        // reads it as one word.
        QCOMPARE(core::commandLineFromArguments({path}), '"' + downloads.winPath("x y.zip") + '"');
        Run run;
        // With the extra "/install" argument the result still parses: the quoted path is the file
        // and the switch sets InstallMode.
        run.helper->CommandLine = core::commandLineFromArguments({path, "/install"});
        run.helper->runEventProcedure([&] { run.helper->ProcessCommandLine(); });
        QCOMPARE(run.helper->CommandFile, downloads.winPath("x y.zip"));
        QVERIFY(run.helper->InstallMode);
    }

    // The relative argument is resolved against the current directory when
    // commandLineFromArguments runs. The directory is restored before the window parses, so
    // CommandFile shows the path was already made whole.
    void relativeHostPathMadeWhole() {
        Downloads downloads;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(downloads.folder()));
        const QString commandLine = core::commandLineFromArguments({"pkg.zip"});
        QVERIFY(QDir::setCurrent(before));
        Run run;
        run.helper->CommandLine = commandLine;
        run.helper->runEventProcedure([&] { run.helper->ProcessCommandLine(); });
        QCOMPARE(run.helper->CommandFile, downloads.winPath("pkg.zip"));
    }
};

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
