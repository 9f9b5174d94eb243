// The command line both programs read: host arguments made Windows paths against the folder
// the program was started in, its words, and the quote remover.
#include "core/CommandLine.h"

#include "platform/WinPath.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using core::commandLineFromArguments;
using core::RemoveQuotes;
using core::wordsOfCommandLine;

namespace {

// Runs the conversion with the host's working folder at folder, as a shell that did "cd folder"
// before starting the program.
QString fromFolder(const QString &folder, const QStringList &arguments) {
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder);
    const QString line = commandLineFromArguments(arguments);
    QDir::setCurrent(before);
    return line;
}

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void arguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected"); // "@" stands for the work folder's Windows path
        QTest::newRow("relative name") << QStringList{"rel.zip"} << "@\\rel.zip";
        QTest::newRow("relative with folder") << QStringList{"sub/rel.zip"} << "@\\sub\\rel.zip";
        QTest::newRow("dot dot") << QStringList{"../work/rel.zip"} << "@\\rel.zip";
        QTest::newRow("blank quoted") << QStringList{"my file.zip"} << "\"@\\my file.zip\"";
        QTest::newRow("accents") << QStringList{"Übersicht é.zip"} << "\"@\\Übersicht é.zip\"";
        // The host's arguments in host spelling: a byte that is not UTF-8 keeps its stand-in.
        QTest::newRow("not UTF-8") << QStringList{"bad" + QString(QChar(0xF0FF)) + ".zip"}
                                   << "@\\bad" + QString(QChar(0xF0FF)) + ".zip";
        QTest::newRow("U+FFFD") << QStringList{"bad\uFFFD.zip"} << "@\\bad\uFFFD.zip";
        QTest::newRow("switch stays") << QStringList{"a.zip", "/extract"} << "@\\a.zip /extract";
        QTest::newRow("install switch stays")
            << QStringList{"/INSTALL", "a.exe"} << "/INSTALL @\\a.exe";
        QTest::newRow("windows path stays") << QStringList{"C:\\X.ZIP"} << "C:\\X.ZIP";
        QTest::newRow("windows path with blank")
            << QStringList{"C:\\My Files\\x.zip"} << "\"C:\\My Files\\x.zip\"";
        QTest::newRow("two files") << QStringList{"a.txt", "b.txt"} << "@\\a.txt @\\b.txt";
        QTest::newRow("nothing") << QStringList{} << "";
    }
    void arguments() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QTemporaryDir temp;
        QVERIFY(QDir(temp.path()).mkpath("work/sub"));
        const QString work = temp.filePath("work");
        const QString winWork = platform::toWindowsPath(work);
        QVERIFY(!winWork.isEmpty());
        expected.replace(QLatin1Char('@'), winWork);
        QCOMPARE(fromFolder(work, arguments), expected);
    }

    // The emulated current folder (the program folder, the default archive folder) has no say:
    // a relative argument always names the file beside the shell that started the program.
    void emulatedCurrentFolderDoesNotCount() {
        QTemporaryDir temp;
        QVERIFY(QDir(temp.path()).mkpath("src"));
        platform::ChDrive(QStringLiteral("C:"));
        platform::ChDir(QStringLiteral("C:\\"));
        const QString line = fromFolder(temp.filePath("src"), {QStringLiteral("rel.zip")});
        QCOMPARE(line, platform::toWindowsPath(temp.filePath("src/rel.zip")));
        QVERIFY(!line.startsWith(QLatin1String("C:\\")));
    }

    void absoluteHostPath() {
        QTemporaryDir temp;
        const QString host = temp.filePath("some folder/a.zip");
        QCOMPARE(commandLineFromArguments({host, QStringLiteral("/extract")}),
                 "\"" + platform::toWindowsPath(host) + "\" /extract");
    }

    void words_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("blankOutside");
        QTest::addColumn<bool>("quoteOpen");
        QTest::newRow("nothing") << "" << QStringList{} << false << false;
        QTest::newRow("one word") << "C:\\A.ZIP" << QStringList{"C:\\A.ZIP"} << false << false;
        QTest::newRow("run of blanks")
            << " a.zip   /extract " << QStringList{"a.zip", "/extract"} << true << false;
        QTest::newRow("blank in quotes")
            << "\"C:\\My Files\\a.zip\"" << QStringList{"\"C:\\My Files\\a.zip\""} << false
            << false;
        QTest::newRow("quotes inside a word")
            << "C:\\\"My Files\"\\a.zip b" << QStringList{"C:\\\"My Files\"\\a.zip", "b"} << true
            << false;
        QTest::newRow("blanks only") << "   " << QStringList{} << true << false;
        QTest::newRow("quote left open")
            << "a.zip \"b c" << QStringList{"a.zip", "\"b c"} << true << true;
        QTest::newRow("empty quotes") << "\"\" x" << QStringList{"\"\"", "x"} << true << false;
        // Only a blank separates: a tab stays inside its word.
        QTest::newRow("tab") << "a\tb c" << QStringList{"a\tb", "c"} << true << false;
    }
    void words() {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QFETCH(bool, blankOutside);
        QFETCH(bool, quoteOpen);
        const core::CommandLineWords split = wordsOfCommandLine(line);
        QCOMPARE(split.words, words);
        QCOMPARE(split.blankOutsideQuotes, blankOutside);
        QCOMPARE(split.quoteOpen, quoteOpen);
    }

    void removeQuotes() {
        const QString original = QStringLiteral("\"C:\\My Files\\a.zip\"");
        QCOMPARE(RemoveQuotes(original), QStringLiteral("C:\\My Files\\a.zip"));
        QCOMPARE(original, QStringLiteral("\"C:\\My Files\\a.zip\""));
        QCOMPARE(RemoveQuotes(QStringLiteral("a\"\"b\"")), QStringLiteral("ab"));
    }
};

QTEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"
