#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/ProgramLinks.h"
#include "platform/RuntimeError.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"

#include <QtTest>

#include <QUrl>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Runs the call and returns the number of the RuntimeError it throws, or 0 when it returns
// normally; any other exception passes through to the test. Tests can then compare an expected
// error number in one line.
int errorOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const RuntimeError &error) {
        return error.number();
    }
    return 0;
}

// Creates the parent folders first, so callers may name deep paths such as
// data/applications/vendor/files.desktop. QVERIFY here returns only from this helper when it
// fails; the failure is still recorded against the running test.
void writeFile(const QString &path, const QByteArray &data, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    if (executable) {
        // The execute bits for owner, group and other let a shebang script be run directly as a
        // program.
        QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup |
                                    QFile::ExeOther));
    }
}

// A missing file and an empty file both give an empty array; tests that must tell them apart check
// QFileInfo::exists first, as the marker waits do.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A native program that writes its own name, its working folder and its arguments, one a
// line, into marker.txt beside itself (written under another name and renamed, so a reader
// never sees half of it).
const QByteArray MarkerScript =
    "#!/bin/sh\n"
    "here=$(dirname \"$0\")\n"
    "{ basename \"$0\"; pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
    "> \"$here/marker.tmp\"\n"
    "mv \"$here/marker.tmp\" \"$here/marker.txt\"\n";

// Sets environment variables for its lifetime and then puts back what they were.
class Environment {
public:
    // Only the first set of a name records the old value, so a second set of the same name still
    // restores what was there before the first. A variable that was not set is stored as nullopt,
    // so the destructor unsets it instead of leaving it set to an empty value.
    void set(const char *name, const QByteArray &value) {
        if (!m_saved.contains(name)) {
            m_saved.insert(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
        }
        qputenv(name, value);
    }
    // Runs when the owning scope ends, including when a failed QCOMPARE returns early from the
    // test, so the environment is restored in every case.
    ~Environment() {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value()) {
                qputenv(it.key().constData(), *it.value());
            } else {
                qunsetenv(it.key().constData());
            }
        }
    }

private:
    // Keyed by variable name; nullopt means the variable was unset before the first set.
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};

// One start captured by the recorder, with the program, arguments and working folder exactly as
// the starter received them (host paths in the expectations).
struct Started {
    QString program;
    QStringList args;
    QString folder;
};

} // namespace

// Each slot named X_data supplies the rows for slot X; QtTest runs init before and cleanup after
// every test function and every row.
class TestShell : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_d;        // host root of D:
    QString m_tools;    // D:\Prog Files Ü, the program folder: its "brannoway" is a link
    QString m_fakeWine; // folder holding a "wine" for PATH
    QByteArray m_path;  // PATH at start
    // Filled in call order by the recording starter; tests index [0] and [1] to check the first
    // and second start.
    QList<Started> m_started;
    // Every target handed to the open handler, in call order.
    QStringList m_opened;

private slots:
    // Captured once, before any test changes it, so cleanup can put PATH back after tests that
    // prepend folders of their own.
    void initTestCase() { m_path = qgetenv("PATH"); }

    // Records every start instead of running anything; returns pid.
    void recordStarts(qint64 pid = 4242) {
        // The recorder returns pid, and Shell passes it back to the caller: resolvesPrograms
        // expects 4242 from Shell. cleanup clears the starter so this lambda, which captures this,
        // is not used after the test.
        setProgramStarter([this, pid](const QString &p, const QStringList &a, const QString &f) {
            m_started.append({p, a, f});
            return pid;
        });
    }
    // succeed = false stands for an opener that fails: the "handler fails" row still sees the
    // target recorded but gets 31 from ShellExecuteA.
    void recordOpens(bool succeed = true) {
        setOpenHandler([this, succeed](const QString &target) {
            m_opened.append(target);
            return succeed;
        });
    }

    // A fresh temporary folder for each test keeps files written by one test out of the next.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_d = m_dir->path() + "/d";
        m_tools = m_d + "/Prog Files Ü";
        // The program folder holds a link to the program, as the programs lay it out.
        writeFile(m_dir->path() + "/built/brannoway", MarkerScript, true);
        QDir().mkpath(m_tools);
        QVERIFY(QFile::link(m_dir->path() + "/built/brannoway", m_tools + "/brannoway"));
        // Both names are declared as links of the program folder, but only brannoway gets a link
        // here; onlyTheChosenProgramStarts puts an ordinary file named kestrova there to check
        // that a declared name that is no link is not started.
        declareProgramLinks("D:\\Prog Files Ü\\", {"brannoway", "kestrova"});
        writeFile(m_tools + "/tool", MarkerScript, true);
        writeFile(m_tools + "/notes.txt", "text");
        writeFile(m_tools + "/script.sh", "#!/bin/sh\n", false);
        // Upper-case names on disk while rows ask for setup.exe, install.bat or dos.pif, so
        // lookups must ignore case and report the spelling found on disk.
        writeFile(m_d + "/Win/SETUP.EXE", "MZ windows program");
        writeFile(m_d + "/Win/INSTALL.BAT", "@echo off\r\n");
        writeFile(m_d + "/Win/DOS.PIF", "pif");
        writeFile(m_d + "/Docs/Read Me.txt", "read me");
        writeFile(m_d + "/Docs/BRANNOWAY.HLP", "help");
        // A wine that does nothing; tests hand its path to Shell through setWineLocator instead of
        // PATH.
        m_fakeWine = m_dir->path() + "/bin";
        writeFile(m_fakeWine + "/wine", "#!/bin/sh\n", true);
        mapDrive(u'D', m_d);
        ChDrive("D");
        ChDir("D:\\");
        // Recorders start empty for each test even though the hooks are installed later by the
        // test itself.
        m_started.clear();
        m_opened.clear();
    }
    // Hooks are cleared first, then PATH is restored; C: is made current before D: is unmapped,
    // and D: is unmapped before its host folder is deleted with m_dir.
    void cleanup() {
        setProgramStarter({});
        setWineLocator({});
        setOpenHandler({});
        setHelpHandler({});
        setShortcutFolders({}, {});
        declareProgramLinks({}, {});
        qputenv("PATH", m_path);
        ChDrive("C");
        unmapDrive(u'D');
        m_dir.reset();
    }

    // Quotes switch quoting on and off without ending a word ("/x:"a b"c" gives "/x:a bc"), an
    // empty pair gives an empty word, an unterminated quote runs to the end, and runs of blanks or
    // tabs separate words.
    void splitCommandLine_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("plain") << "a b  c" << QStringList{"a", "b", "c"};
        QTest::newRow("quoted path") << "\"C:\\My Progs\\x.exe\" \"a b\" c"
                                     << QStringList{"C:\\My Progs\\x.exe", "a b", "c"};
        QTest::newRow("quotes inside a word") << "/x:\"a b\"c" << QStringList{"/x:a bc"};
        QTest::newRow("empty quoted") << "x \"\" y" << QStringList{"x", "", "y"};
        QTest::newRow("tabs and edges") << "\t x\ty " << QStringList{"x", "y"};
        QTest::newRow("unterminated quote") << "x \"a b" << QStringList{"x", "a b"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    // QFETCH reads the current row's columns into locals of the same names.
    void splitCommandLine() {
        QFETCH(QString, commandLine);
        QFETCH(QStringList, words);
        QCOMPARE(platform::splitCommandLine(commandLine), words);
    }

    // When the buffer has room, the result is the length without the NUL; otherwise it is the size
    // needed with the NUL and the buffer is left alone. "C:\WINDOWS" has 10 characters: size 11
    // gives 10, size 10 gives 11 untouched, size 0 also gives 11.
    void systemFolders_data() {
        QTest::addColumn<bool>("system");
        QTest::addColumn<unsigned>("size");
        QTest::addColumn<unsigned>("result");
        QTest::addColumn<QString>("buffer");
        QTest::newRow("windows, roomy") << false << 255u << 10u << "C:\\WINDOWS";
        QTest::newRow("windows, just fits") << false << 11u << 10u << "C:\\WINDOWS";
        QTest::newRow("windows, no room for NUL") << false << 10u << 11u << "untouched";
        QTest::newRow("windows, zero") << false << 0u << 11u << "untouched";
        QTest::newRow("system, roomy") << true << 260u << 17u << "C:\\WINDOWS\\SYSTEM";
        QTest::newRow("system, too small") << true << 17u << 18u << "untouched";
    }
    void systemFolders() {
        QFETCH(bool, system);
        QFETCH(unsigned, size);
        QFETCH(unsigned, result);
        QFETCH(QString, buffer);
        // Preset so a row can tell whether the call wrote the buffer: rows that do not fit expect
        // this text back.
        QString got = QStringLiteral("untouched");
        QCOMPARE(system ? GetSystemDirectoryA(got, size) : GetWindowsDirectoryA(got, size), result);
        QCOMPARE(got, buffer);
        // The folders exist in the emulated machine.
        QVERIFY(FolderExists(system ? "C:\\WINDOWS\\SYSTEM" : "C:\\WINDOWS"));
    }

    // Runs the marker script for real and reads what it wrote: its name, its working folder and
    // its arguments.
    void startsANativeProgram_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("folder");  // working folder given to Shell ("" = current)
        QTest::addColumn<QString>("program"); // the native program that must run
        QTest::addColumn<QString>("ranIn");   // its working folder below D:
        // An empty folder column means Shell runs the program in the current folder, made D:\Docs
        // at the top of the test.
        QTest::newRow("native program by path")
            << "\"D:\\Prog Files Ü\\tool\" \"C:\\My Files\\a.zip\" second"
            << ""
            << "tool"
            << "/Docs";
        // The folder is spelled in other case, including ü for Ü, and the program with .EXE, yet
        // it reaches the link "brannoway".
        QTest::newRow(".EXE name of the program's link")
            << "\"D:\\PROG FILES ü\\Brannoway.EXE\" \"C:\\My Files\\a.zip\" second"
            << ""
            << "brannoway"
            << "/Docs";
        // The working folder given as D:\WIN, in upper case, resolves to the host folder Win.
        QTest::newRow("working folder given")
            << "\"D:\\Prog Files Ü\\Brannoway.EXE\" \"C:\\My Files\\a.zip\" second"
            << "D:\\WIN"
            << "brannoway"
            << "/Win";
    }
    void startsANativeProgram() {
        QFETCH(QString, commandLine);
        QFETCH(QString, folder);
        QFETCH(QString, program);
        QFETCH(QString, ranIn);
        // Set before Shell so rows with an empty folder can be checked against /Docs.
        ChDir("D:\\Docs");
        const qint64 pid = Shell(commandLine, 1, folder);
        QVERIFY(pid > 0);
        const QString marker = m_tools + "/marker.txt";
        // The program is started detached, so the test polls up to 10 s; the script's rename means
        // a marker that exists is complete.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 10000);
        const QStringList lines =
            QString::fromUtf8(readFile(marker)).split('\n', Qt::SkipEmptyParts);
        // That program ran, in that folder; Windows paths handed over unchanged.
        QCOMPARE(lines, (QStringList{program, m_d + ranIn, "C:\\My Files\\a.zip", "second"}));
    }

    // A started program gets the bytes of names that are not UTF-8: its argument (a Windows
    // path with stand-ins goes over as its host path) and its working folder.
    void programsGetTheBytesOfNamesThatAreNotUtf8() {
        // The folder's last byte is 0xFE, which is not UTF-8; it is made with POSIX mkdir so Qt's
        // name decoding plays no part.
        const QByteArray folder = encodeHostPath(m_d) + "/Byte\xfe";
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        // The Windows name spells byte 0xFE as U+F0FE, and the argument spells byte 0xFF as
        // U+F0FF; the argument file is never created, only converted.
        const QString byteFolder = "D:\\Byte" + QString(QChar(0xF0FE));
        const QString file = byteFolder + "\\bad" + QChar(0xF0FF) + ".zip";
        const qint64 pid = Shell("\"D:\\Prog Files \u00dc\\tool\" \"" + file + "\"", 1, byteFolder);
        QVERIFY(pid > 0);
        const QString marker = m_tools + "/marker.txt";
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 10000);
        // Compared as raw bytes rather than as QString, so any re-encoding of the folder or of the
        // argument would show up.
        QCOMPARE(readFile(marker), "tool\n" + folder + "\n" + folder + "/bad\xff.zip\n");
        // The real starter reports a program that does not exist as -1 instead of throwing.
        QCOMPARE(startDetached("/no/such/program", {}), qint64(-1));
    }

    // An empty program column selects the error branch of resolvesPrograms; the other markers are
    // expanded before comparing.
    void resolvesPrograms_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("wine");
        QTest::addColumn<QString>("program");  // "@" = folder of the tools, "%" = the Wine
        QTest::addColumn<QStringList>("args"); // "#" = D: root
        // Unquoted, the path splits at the blank; with program empty, the test expects error 53
        // and no start.
        QTest::newRow("path") << "D:\\Prog Files Ü\\tool a b" << false << "" << QStringList{};
        QTest::newRow("quoted path")
            << "\"D:\\Prog Files Ü\\tool\" a b" << false << "@/tool" << QStringList{"a", "b"};
        QTest::newRow("bare name in current folder")
            << "tool x" << false << "@/tool" << QStringList{"x"};
        // Run from the program folder, a bare Brannoway.exe resolves to the declared link
        // brannoway, since no file of that name exists.
        QTest::newRow("bare .EXE of the program's link")
            << "Brannoway.exe" << false << "@/brannoway" << QStringList{};
        QTest::newRow("the program's link by its own name")
            << "brannoway" << false << "@/brannoway" << QStringList{};
        // Relative to D:\Docs; the test switches to that folder when the line starts with a quote
        // and "..".
        QTest::newRow("relative path")
            << "\"..\\Prog Files Ü\\tool\"" << false << "@/tool" << QStringList{};
        // Wine receives the host path of the program, in the spelling found on disk (SETUP.EXE for
        // setup.exe), followed by the remaining words.
        QTest::newRow("Windows program through wine")
            << "D:\\Win\\setup.exe /s" << true << "%" << QStringList{"#/Win/SETUP.EXE", "/s"};
        // Batch files and PIFs go through wine's start with /unix and the host path, rather than
        // as wine's first argument.
        QTest::newRow("batch file through wine's start")
            << "D:\\Win\\INSTALL.BAT" << true << "%"
            << QStringList{"start", "/unix", "#/Win/INSTALL.BAT"};
        QTest::newRow("PIF through wine's start")
            << "D:\\Win\\dos.pif" << true << "%" << QStringList{"start", "/unix", "#/Win/DOS.PIF"};
        // U+F03A in the Windows argument becomes ':' in the host path; words that are not paths
        // pass unchanged.
        QTest::newRow("argument spelled with stand-ins goes as host path")
            << QString("tool \"D:\\Docs\\a%1b.txt\" plain").arg(QChar(0xF03A)) << false << "@/tool"
            << QStringList{"#/Docs/a:b.txt", "plain"};
    }
    void resolvesPrograms() {
        QFETCH(QString, commandLine);
        QFETCH(bool, wine);
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        const QString fakeWine = m_fakeWine + "/wine";
        // The locator captures wine and fakeWine by reference; cleanup clears it, so it is not
        // called after these locals are gone.
        setWineLocator([&] { return wine ? fakeWine : QString(); });
        if (program.isEmpty()) {
            // A path with blanks that is not quoted names "D:\Prog" only.
            recordStarts(1);
            QCOMPARE(errorOf([&] { Shell(commandLine); }), 53);
            return;
        }
        const bool fromDocs = commandLine.startsWith("\"..");
        ChDir(fromDocs ? "D:\\Docs" : "D:\\Prog Files Ü");
        recordStarts();
        // Window style 0 is accepted here; Shell returns the pid given by the recorder.
        QCOMPARE(Shell(commandLine, 0), 4242);
        QCOMPARE(m_started.size(), 1);
        // Expands the row's markers: @ to the program folder and % to the fake wine.
        program.replace('@', m_tools).replace('%', fakeWine);
        QCOMPARE(m_started[0].program, program);
        for (QString &arg : args) {
            arg.replace('#', m_d);
        }
        QCOMPARE(m_started[0].args, args);
        // It starts in the current folder.
        QCOMPARE(m_started[0].folder, fromDocs ? m_d + "/Docs" : m_tools);
    }

    // Every row must fail with its number and start nothing; Wine is absent, so a row taken for a
    // Windows program would throw WineMissing and fail the test.
    void programErrors_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<int>("windowStyle");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("error");
        QTest::newRow("missing program") << "D:\\Prog Files Ü\\missing.exe" << 1 << "" << 53;
        QTest::newRow("missing bare name") << "no-such-program-anywhere" << 1 << "" << 53;
        // A host program on PATH, such as sh, is not found by name.
        QTest::newRow("host program on PATH") << "sh -c true" << 1 << "" << 53;
        // TOOL.EXE and tool.cmd are missing, and the native "tool" beside them must not be taken
        // in their place.
        QTest::newRow(".EXE missing, native of that name beside it")
            << "\"d:\\prog files ü\\TOOL.EXE\" x" << 1 << "" << 53;
        QTest::newRow(".CMD missing, native of that name beside it")
            << "\"d:\\prog files ü\\tool.cmd\"" << 1 << "" << 53;
        QTest::newRow("missing folder") << "D:\\Nowhere\\x.exe" << 1 << "" << 53;
        // notes.txt and script.sh exist but carry no execute bit, and get a different number from
        // a missing file.
        QTest::newRow("not executable") << "\"D:\\Prog Files Ü\\notes.txt\"" << 1 << "" << 5;
        QTest::newRow("script without x bit") << "\"D:\\Prog Files Ü\\script.sh\"" << 1 << "" << 5;
        QTest::newRow("empty") << "" << 1 << "" << 5;
        QTest::newRow("blank") << "   " << 1 << "" << 5;
        // tool would run, but window style 5 is refused with the same number as a file that cannot
        // run; styles 0 and 1 are accepted elsewhere.
        QTest::newRow("window style") << "\"D:\\Prog Files Ü\\tool\"" << 5 << "" << 5;
        QTest::newRow("working folder missing")
            << "\"D:\\Prog Files Ü\\tool\"" << 1 << "D:\\Nowhere" << 76;
        // An unmapped drive, the floppy A: and a name with '>' each give a number of their own.
        QTest::newRow("unmapped drive") << "Q:\\x.exe" << 1 << "" << 68;
        QTest::newRow("floppy") << "A:\\SETUP.EXE" << 1 << "" << 71;
        QTest::newRow("bad name") << "D:\\a>b.exe" << 1 << "" << 52;
    }
    void programErrors() {
        QFETCH(QString, commandLine);
        QFETCH(int, windowStyle);
        QFETCH(QString, folder);
        QFETCH(int, error);
        setWineLocator([] { return QString(); });
        recordStarts(1);
        // WineMissing is caught before RuntimeError so that being taken for a Windows program
        // fails the test instead of being compared as a plain number.
        try {
            Shell(commandLine, windowStyle, folder);
            QFAIL("no error");
        } catch (const WineMissing &) {
            QFAIL("taken for a Windows program");
        } catch (const RuntimeError &raised) {
            QCOMPARE(raised.number(), error);
        }
        // No failure may reach the starter.
        QCOMPARE(m_started.size(), 0);
    }

    // A Windows program with no Wine to run it is told apart from every other failure, wherever
    // the look-up found it.
    void windowsProgramWithoutWine_data() {
        // The program column is the name WineMissing must report: by path, the spelling asked for;
        // by bare name, the file found on disk.
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("program");
        QTest::newRow("by path") << "D:\\Win\\setup.exe /s"
                                 << "D:\\Win\\setup.exe";
        QTest::newRow("bare name in the current folder") << "SETUP"
                                                         << "D:\\Win\\SETUP.EXE";
        QTest::newRow("batch file") << "D:\\Win\\install.bat"
                                    << "D:\\Win\\install.bat";
    }
    void windowsProgramWithoutWine() {
        QFETCH(QString, commandLine);
        QFETCH(QString, program);
        // Makes D:\Win current so the bare name SETUP is found there.
        ChDir("D:\\Win");
        setWineLocator([] { return QString(); });
        recordStarts();
        try {
            Shell(commandLine);
            QFAIL("started");
        } catch (const WineMissing &missing) {
            QCOMPARE(missing.number(), 5); // what a caller that does not look closer sees
            QCOMPARE(missing.program(), program);
        }
        QVERIFY(m_started.isEmpty());
        // wineProgram asks the locator that is installed, which returns nothing here.
        QCOMPARE(wineProgram(), QString());
        // With no locator installed, wineProgram falls back to a PATH lookup of "wine", as
        // QStandardPaths::findExecutable does.
        setWineLocator({});
        QCOMPARE(wineProgram(), QStandardPaths::findExecutable("wine"));
    }

    // Only the program named starts, or Wine with it: never a native file of the same base
    // name beside it, never a host program found on PATH (stand-ins named like the setup
    // programs, and a wine, lie first on PATH here).
    void onlyTheChosenProgramStarts_data() {
        QTest::addColumn<bool>("open");      // ShellExecuteA (else Shell)
        QTest::addColumn<QString>("what");   // the command line, or the file to open
        QTest::addColumn<QString>("folder"); // current folder (Shell), working folder (open)
        QTest::addColumn<bool>("wine");
        QTest::addColumn<QString>("program"); // handed to Wine or needing it, below D:; "" = none
        QTest::addColumn<QString>("failure"); // "wine": WineMissing or 11; else the number
        // D:\Inst holds SETUP.EXE and a native "setup" beside it, and PATH offers another setup;
        // only Wine with SETUP.EXE may start.
        QTest::newRow("SETUP.EXE beside a native setup") << false << "setup.exe"
                                                         << "D:\\Inst" << true << "/Inst/SETUP.EXE"
                                                         << "";
        QTest::newRow("SETUP.EXE beside a native setup, no Wine")
            << false << "setup.exe"
            << "D:\\Inst" << false << "/Inst/SETUP.EXE"
            << "wine";
        QTest::newRow("SETUP without extension beside a native setup")
            << false << "SETUP /s"
            << "D:\\Inst" << true << "/Inst/SETUP.EXE"
            << "";
        QTest::newRow("SETUP without extension, no Wine")
            << false << "SETUP"
            << "D:\\Inst" << false << "/Inst/SETUP.EXE"
            << "wine";
        // D:\Only holds install.exe alone; the install on PATH must not run in its place.
        QTest::newRow("install.exe, install on PATH") << false << "install.exe"
                                                      << "D:\\Only" << true << "/Only/install.exe"
                                                      << "";
        QTest::newRow("install.exe, install on PATH, no Wine")
            << false << "install.exe"
            << "D:\\Only" << false << "/Only/install.exe"
            << "wine";
        // With setup.exe absent in D:\Only, neither the native nor the PATH setup is found, so
        // error 53.
        QTest::newRow("setup.exe missing, setup on PATH") << false << "setup.exe"
                                                          << "D:\\Only" << true << ""
                                                          << "53";
        // Hidden names: the native file's base is ".hid", and it must not run in place of
        // .hid.EXE.
        QTest::newRow(".hid.EXE beside a hidden native .hid")
            << true << ".hid.EXE"
            << "D:\\Inst" << true << "/Inst/.hid.EXE"
            << "";
        QTest::newRow(".hid.EXE beside a hidden native .hid, no Wine")
            << true << ".hid.EXE"
            << "D:\\Inst" << false << "/Inst/.hid.EXE"
            << "wine";
        QTest::newRow("opened SETUP.EXE beside a native setup")
            << true << "SETUP.EXE"
            << "D:\\Inst" << true << "/Inst/SETUP.EXE"
            << "";
        // Outside the declared program folder, Brannoway.EXE is a Windows program for Wine even
        // with a native brannoway beside it.
        QTest::newRow("Brannoway.EXE outside the program folder")
            << false << "D:\\Beside\\Brannoway.EXE"
            << "D:\\" << true << "/Beside/Brannoway.EXE"
            << "";
        // kestrova is declared, but the file there is an ordinary script, not a link: Shell
        // reports 53 and opening reports 2.
        QTest::newRow("Kestrova.EXE of the program folder, a file that is no link")
            << false << "\"D:\\Prog Files Ü\\Kestrova.EXE\""
            << "D:\\" << true << ""
            << "53";
        QTest::newRow("Kestrova.EXE of the program folder, opened")
            << true << "D:\\Prog Files Ü\\Kestrova.EXE"
            << "D:\\" << true << ""
            << "2";
    }
    void onlyTheChosenProgramStarts() {
        QFETCH(bool, open);
        QFETCH(QString, what);
        QFETCH(QString, folder);
        QFETCH(bool, wine);
        QFETCH(QString, program);
        QFETCH(QString, failure);
        const QByteArray ran =
            "#!/bin/sh\ntouch \"" + QFile::encodeName(m_dir->path()) + "/ran\"\n";
        const QString standIns = m_dir->path() + "/stand-ins";
        // install, setup and wine on PATH, placed before the rest of PATH.
        for (const char *name : {"install", "setup", "wine"}) {
            writeFile(standIns + "/" + name, ran, true);
        }
        // Placed first on PATH; cleanup puts back the PATH saved in initTestCase.
        qputenv("PATH", QFile::encodeName(standIns) + ":" + m_path);
        writeFile(m_d + "/Inst/SETUP.EXE", "MZ setup");
        writeFile(m_d + "/Inst/setup", ran, true);
        writeFile(m_d + "/Inst/.hid.EXE", "MZ hidden");
        writeFile(m_d + "/Inst/.hid", ran, true);
        writeFile(m_d + "/Only/install.exe", "MZ install");
        writeFile(m_d + "/Beside/Brannoway.EXE", "MZ other");
        writeFile(m_d + "/Beside/brannoway", ran, true);
        writeFile(m_tools + "/kestrova", ran, true); // the user's file, not the program's link
        // When Wine is wanted the default locator is kept, which finds the wine on PATH; that is
        // why the start expects standIns/wine, recorded but never run.
        if (!wine) {
            setWineLocator([] { return QString(); }); // else Wine is the one on PATH
        }
        recordStarts();
        QString missing;
        int error = 0;
        long result = 0;
        if (open) {
            // No ChDir here: ShellExecuteA resolves the relative name against the folder given as
            // its working folder.
            result = ShellExecuteA(0, "open", what, {}, folder, 1);
        } else {
            ChDir(folder);
            try {
                Shell(what);
            } catch (const WineMissing &needsWine) {
                missing = needsWine.program();
            } catch (const RuntimeError &raised) {
                error = raised.number();
            }
        }
        // No start may happen on failure or when no program is expected.
        if (program.isEmpty() || !failure.isEmpty()) {
            QCOMPARE(m_started.size(), 0);
        } else {
            QCOMPARE(m_started.size(), 1);
            QCOMPARE(m_started[0].program, standIns + "/wine");
            // The first argument is the host path of the Windows program in the spelling asked
            // for.
            QCOMPARE(m_started[0].args.value(0), m_d + program);
        }
        if (open) {
            // Opening returns 42 on success, se::BadFormat when Wine is missing, otherwise the
            // row's number.
            QCOMPARE(result, failure.isEmpty()   ? 42L
                             : failure == "wine" ? se::BadFormat
                                                 : long(failure.toInt()));
        } else if (failure == "wine") {
            // The Windows program as the look-up found it, in the spelling asked for.
            QCOMPARE(toHostPath(missing), m_d + program);
        } else {
            QCOMPARE(error, failure.toInt());
        }
        QVERIFY(!QFileInfo::exists(m_dir->path() + "/ran"));
    }

    // A starter returning -1 stands for a start that failed; Shell then throws 5.
    void failedStartIsAnError() {
        setProgramStarter([](const QString &, const QStringList &, const QString &) { return -1; });
        QCOMPARE(errorOf([] { Shell("\"D:\\Prog Files Ü\\tool\""); }), 5);
    }

    // In the file column, # becomes the percent-encoded D: root, for file addresses; in the opened
    // column it becomes the plain root.
    void shellExecute_data() {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("handlerSucceeds");
        QTest::addColumn<long>("result");
        QTest::addColumn<QString>("opened"); // what the open handler received; "#" = D: root
        // Addresses reach the handler unchanged; an empty verb acts as open, "Open" is matched
        // without case, and "explore" opens a folder.
        QTest::newRow("web address") << "open"
                                     << "http://www.example.com/x?a=1"
                                     << "" << true << 42L << "http://www.example.com/x?a=1";
        QTest::newRow("mail address") << ""
                                      << "mailto:someone@example.com"
                                      << "" << true << 42L << "mailto:someone@example.com";
        // Looked up without case, so the handler gets the on-disk spelling "Read Me.txt" under
        // /Docs.
        QTest::newRow("document") << "open"
                                  << "D:\\DOCS\\read me.TXT"
                                  << "" << true << 42L << "#/Docs/Read Me.txt";
        QTest::newRow("relative to folder") << "Open"
                                            << "Read Me.txt"
                                            << "D:\\Docs" << true << 42L << "#/Docs/Read Me.txt";
        QTest::newRow("relative to current folder") << ""
                                                    << "docs\\read me.txt"
                                                    << "" << true << 42L << "#/Docs/Read Me.txt";
        QTest::newRow("folder") << "explore"
                                << "D:\\Docs"
                                << "" << true << 42L << "#/Docs";
        // A handler that returns false still receives the target, and ShellExecuteA reports 31.
        QTest::newRow("handler fails") << "open"
                                       << "D:\\Docs\\Read Me.txt"
                                       << "" << false << 31L << "#/Docs/Read Me.txt";
        // Missing files, folders and drives and bad names give their numbers before the handler is
        // called, so nothing is recorded.
        QTest::newRow("missing file") << "open"
                                      << "D:\\Docs\\none.txt"
                                      << "" << true << 2L << "";
        QTest::newRow("missing folder") << "open"
                                        << "D:\\None\\x.txt"
                                        << "" << true << 3L << "";
        QTest::newRow("unmapped drive") << "open"
                                        << "Q:\\x.txt"
                                        << "" << true << 3L << "";
        QTest::newRow("bad name") << "open"
                                  << "D:\\x|y.txt"
                                  << "" << true << 2L << "";
        // The file exists, but the verb print is refused without calling the handler.
        QTest::newRow("verb not supported") << "print"
                                            << "D:\\Docs\\Read Me.txt"
                                            << "" << true << 31L << "";
        QTest::newRow("empty file") << "open"
                                    << ""
                                    << "" << true << 2L << "";
        // A file address goes to the handler as a decoded host path, not as an address.
        QTest::newRow("file address") << "open"
                                      << "file://#/Docs/Read%20Me.txt"
                                      << "" << true << 42L << "#/Docs/Read Me.txt";
        // The URL's bytes: "%FF" is that byte, not U+FFFD.
        QTest::newRow("file address of a name that is not UTF-8")
            << "open"
            << "file://#/Docs/bad%FF.txt"
            << "" << true << 42L << "#/Docs/bad" + QString(QChar(0xF0FF)) + ".txt";
        // A working folder that does not exist gives 3 even though the document exists.
        QTest::newRow("working folder missing") << "open"
                                                << "D:\\Docs\\Read Me.txt"
                                                << "D:\\Nowhere" << true << 3L << "";
    }
    void shellExecute() {
        QFETCH(QString, verb);
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QFETCH(bool, handlerSucceeds);
        QFETCH(long, result);
        QFETCH(QString, opened);
        // Encoded with '/' kept, so a root with blanks or non-ASCII letters still forms a valid
        // address.
        file.replace('#', QString::fromUtf8(QUrl::toPercentEncoding(m_d, "/")));
        // Made with POSIX open from raw bytes so the file name ends in byte 0xFF; it is created in
        // every row but only the non-UTF-8 row refers to it.
        const int fd = ::open(encodeHostPath(m_d + "/Docs/bad").append("\xff.txt").constData(),
                              O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        recordOpens(handlerSucceeds);
        recordStarts();
        QCOMPARE(ShellExecuteA(0, verb, file, {}, folder, SW_SHOWNORMAL), result);
        QVERIFY(m_started.isEmpty());
        // # in the expected target is replaced with the plain root here.
        QCOMPARE(m_opened,
                 opened.isEmpty() ? QStringList{} : QStringList{opened.replace('#', m_d)});
    }

    // Runs one sequence: a help file with and without a help handler, a program opened and
    // started, a missing program, and a Windows program without and then with Wine. Nothing of it
    // is opened through the open handler.
    void shellExecuteHelpAndPrograms() {
        recordOpens();
        // No help viewer installed: nothing can open a help file.
        QCOMPARE(ShellExecuteA(0, "open", "D:\\Docs\\brannoway.hlp", {}, {}, 1), 31L);
        QString helpFile, helpParams;
        setHelpHandler([&](const QString &path, const QString &params) {
            helpFile = path;
            helpParams = params;
            return true;
        });
        // The lower-case name reaches the help handler as BRANNOWAY.HLP, the spelling on disk,
        // with the parameters unchanged.
        QCOMPARE(ShellExecuteA(0, "open", "D:\\Docs\\brannoway.hlp", "1020", {}, 1), 42L);
        QCOMPARE(helpFile, m_d + "/Docs/BRANNOWAY.HLP");
        QCOMPARE(helpParams, QStringLiteral("1020"));
        // Programs are started, not opened, in the folder given.
        recordStarts(7);
        // The parameters are split like a command line, so the quoted "C:\A B.ZIP" arrives as one
        // argument without its quotes.
        QCOMPARE(ShellExecuteA(0, "open", "D:\\Prog Files Ü\\Brannoway.exe", "\"C:\\A B.ZIP\"",
                               "D:\\Docs", 1),
                 42L);
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(m_started[0].program, m_tools + "/brannoway");
        QCOMPARE(m_started[0].args, QStringList{"C:\\A B.ZIP"});
        QCOMPARE(m_started[0].folder, m_d + "/Docs");
        // A missing program via ShellExecuteA gives 2, where Shell would throw 53.
        QCOMPARE(ShellExecuteA(0, "open", "D:\\Prog Files Ü\\missing.exe", {}, {}, 1), 2L);
        // A Windows program without Wine: its own result, nothing started or opened.
        setWineLocator([] { return QString(); });
        QCOMPARE(ShellExecuteA(0, "open", "D:\\Win\\SETUP.EXE", {}, {}, 1), se::BadFormat);
        const QString fakeWine = m_fakeWine + "/wine";
        setWineLocator([&] { return fakeWine; });
        // An empty verb opens; the relative SETUP.EXE is resolved against D:\Win, the working
        // folder given, not the current D:\.
        QCOMPARE(ShellExecuteA(0, "", "SETUP.EXE", "/s", "D:\\Win", 1), 42L);
        QCOMPARE(m_started.size(), 2);
        QCOMPARE(m_started[1].program, fakeWine);
        QCOMPARE(m_started[1].args, (QStringList{m_d + "/Win/SETUP.EXE", "/s"}));
        QCOMPARE(m_started[1].folder, m_d + "/Win");
        QCOMPARE(m_opened, QStringList{});
    }

    // Opening a document hands it to the desktop's opener, whatever its bits and first bytes:
    // only the extension decides what runs.
    void documentsAreNeverRun_data() {
        // Each row makes a file that could run: a script, an ELF header, no extension, a shell
        // script, a desktop entry.
        QTest::addColumn<QString>("name"); // below D:\Docs
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("executable");
        QTest::newRow("README.TXT holding a script, execute bit set")
            << "README.TXT" << QByteArray("#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n") << true;
        QTest::newRow("ELF header, execute bit set") << "notes.doc"
                                                     << QByteArray("\x7f"
                                                                   "ELF\x02\x01\x01\0",
                                                                   8)
                                                     << true;
        QTest::newRow("program without extension")
            << "install" << QByteArray("#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n") << true;
        QTest::newRow("shell script") << "setup.sh" << QByteArray("#!/bin/sh\n") << true;
        QTest::newRow("desktop entry outside the shortcut folders")
            << "viewer.desktop"
            << QByteArray("[Desktop Entry]\nType=Application\nName=x\nExec=touch ran\n") << true;
    }
    void documentsAreNeverRun() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, executable);
        // Written into D:\Docs with the row's execute bit; the name is then given relative to that
        // folder.
        writeFile(m_d + "/Docs/" + name, content, executable);
        recordOpens();
        recordStarts();
        QCOMPARE(ShellExecuteA(0, "open", name, {}, "D:\\Docs", 1), 42L);
        QCOMPARE(m_opened, QStringList{m_d + "/Docs/" + name});
        QVERIFY(m_started.isEmpty());
        // The scripts would create Docs/ran beside themselves if they ran.
        QVERIFY(!QFileInfo::exists(m_d + "/Docs/ran"));
    }

    // The desktop's opener picks the application by the type the name gives, never by the
    // content: a desktop of its own (an editor for text, a runner for scripts and desktop
    // entries, a file manager) shows which one each document went to.
    void defaultOpenerGoesByName_data() {
        // Builds its own XDG data and config folders with three applications and a mimeapps.list,
        // so the choice depends only on the files written here.
        QTest::addColumn<QString>("file"); // below D:\Docs; "" = the folder itself
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<long>("result");
        QTest::addColumn<QStringList>("started"); // the application's words; "@" = the file
        QTest::addColumn<bool>("xdgOpen");
        const QByteArray script = "#!/bin/sh\ntouch ran\n";
        QTest::newRow("README.TXT holding a script")
            << "README.TXT" << script << true << 42L << QStringList{"/bin/true", "--edit", "@"}
            << false;
        QTest::newRow("C source opens as text it inherits from")
            << "main.c" << QByteArray("int main;") << false << 42L
            << QStringList{"/bin/true", "--edit", "@"} << false;
        QTest::newRow("desktop entry opens as text")
            << "viewer.desktop" << QByteArray("[Desktop Entry]\nType=Application\nExec=touch ran\n")
            << true << 42L << QStringList{"/bin/true", "--edit", "@"} << false;
        QTest::newRow("shell script goes to its own application")
            << "setup.sh" << script << true << 42L << QStringList{"/bin/true", "--script", "@"}
            << false;
        QTest::newRow("folder goes to the file manager")
            << "" << QByteArray() << false << 42L << QStringList{"/bin/true", "--browse", "url"}
            << false;
        QTest::newRow("executable of no known type is never handed on")
            << "runme" << script << true << 31L << QStringList{} << false;
        QTest::newRow("other file of no known type goes to xdg-open")
            << "data.qqq" << QByteArray("data") << false << 42L << QStringList{} << true;
    }
    void defaultOpenerGoesByName() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, executable);
        QFETCH(long, result);
        QFETCH(QStringList, started);
        QFETCH(bool, xdgOpen);
        const QString root = m_dir->path();
        // %f is replaced by the file's path in the started words; %U by its address.
        writeFile(root + "/data/applications/editor.desktop",
                  "[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true --edit %f\n");
        writeFile(root + "/data/applications/runner.desktop",
                  "[Desktop Entry]\nType=Application\nName=Run\nExec=/bin/true --script %f\n");
        writeFile(
            root + "/data/applications/vendor/files.desktop",
            "[Desktop Entry]\nType=Application\nName=Files\nExec=\"/bin/true\" --browse %U\n");
        // An entry of Type=Link is no application, so a file of unknown type is not handed to it.
        writeFile(root + "/data/applications/broken.desktop", "[Desktop Entry]\nType=Link\n");
        // text/plain names a missing entry first, so editor.desktop is used; inode/directory names
        // the ID vendor-files.desktop, which XDG finds as vendor/files.desktop under applications.
        writeFile(root + "/config/mimeapps.list", "[Default Applications]\n"
                                                  "text/plain=missing.desktop;editor.desktop;\n"
                                                  "application/x-shellscript=runner.desktop\n"
                                                  "application/x-desktop=runner.desktop\n"
                                                  "application/x-executable=runner.desktop\n"
                                                  "application/octet-stream=broken.desktop\n"
                                                  "inode/directory=vendor-files.desktop\n");
        // This xdg-open writes its first argument into bin/opened, so the test can see what
        // reached it.
        writeFile(root + "/bin/xdg-open",
                  "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"\n", true);
        // An empty folder for the system data and config variables, so no association installed on
        // the host applies.
        QDir().mkpath(root + "/none");
        const QString target = file.isEmpty() ? m_d + "/Docs" : m_d + "/Docs/" + file;
        if (!file.isEmpty()) {
            writeFile(target, content, executable);
        }
        QMimeDatabase().mimeTypeForName("text/plain"); // the type database, before XDG moves
        // Saved before they change and put back right after the call, before any QCOMPARE can
        // return early.
        const QStringList variables = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME",
                                       "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"};
        QHash<QString, QByteArray> saved;
        for (const QString &v : variables) {
            saved.insert(v, qgetenv(qPrintable(v)));
        }
        qputenv("XDG_DATA_HOME", (root + "/data").toLocal8Bit());
        qputenv("XDG_DATA_DIRS", (root + "/none").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (root + "/config").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", (root + "/none").toLocal8Bit());
        // Empty, so no association list for a particular desktop is consulted.
        qputenv("XDG_CURRENT_DESKTOP", "");
        // Puts the fake xdg-open first on PATH.
        qputenv("PATH", (root + "/bin:").toLocal8Bit() + m_path);
        recordStarts();
        const long got =
            ShellExecuteA(0, "open", file.isEmpty() ? "D:\\Docs" : file, {}, "D:\\Docs", 1);
        for (const QString &v : variables) {
            qputenv(qPrintable(v), saved.value(v));
        }
        QCOMPARE(got, result);
        // Expands @ to the document and url to its address, fully encoded, as %U gives it.
        for (QString &word : started) {
            if (word == "@") {
                word = target;
            } else if (word == "url") {
                word = QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded);
            }
        }
        if (started.isEmpty()) {
            QVERIFY(m_started.isEmpty());
        } else {
            QCOMPARE(m_started.size(), 1);
            QCOMPARE(QStringList{m_started[0].program} + m_started[0].args, started);
            QCOMPARE(m_started[0].folder, m_d + "/Docs"); // ShellExecute's folder
        }
        // xdg-open runs as a real process, so the test polls up to 10 s; otherwise it waits
        // briefly and checks that nothing was written.
        if (xdgOpen) {
            QTRY_COMPARE_WITH_TIMEOUT(readFile(root + "/bin/opened"), target.toUtf8(), 10000);
        } else {
            QTest::qWait(50);
            QVERIFY(!QFileInfo::exists(root + "/bin/opened"));
        }
        QVERIFY(!QFileInfo::exists(m_d + "/Docs/ran"));
    }

    // What the desktop's opener (xdg-open, for what no association names) says decides: its
    // exit status within the wait, an opener that ends with 0 or still runs then has opened it.
    // It runs in the document's folder, or in the working folder given.
    void openerReportsFailure_data() {
        QTest::addColumn<QString>("target");    // "" = a document of no known type in D:\\Docs
        QTest::addColumn<QString>("folder");    // the working folder given
        QTest::addColumn<QByteArray>("opener"); // its script; "" = none installed
        QTest::addColumn<long>("result");
        QTest::addColumn<QString>("ranIn"); // "#" = D: root; "" = not looked at
        const QByteArray says = "#!/bin/sh\npwd > \"${0%/*}/ran-in\"\n"; // PATH holds no tools
        QTest::newRow("document, opened") << ""
                                          << "" << says + "exit 0\n"
                                          << 42L << "#/Docs";
        QTest::newRow("document, working folder given") << ""
                                                        << "D:\\Win" << says + "exit 0\n"
                                                        << 42L << "#/Win";
        QTest::newRow("document, no application for it") << ""
                                                         << "" << says + "exit 3\n"
                                                         << 31L << "#/Docs";
        // An opener killed by a signal has no zero exit status, so it counts as failure; its
        // folder is not checked.
        QTest::newRow("document, opener killed") << ""
                                                 << "" << says + "kill -9 $$\n"
                                                 << 31L << "";
        QTest::newRow("document, no opener installed") << ""
                                                       << "" << QByteArray() << 31L << "";
        // Addresses also go to xdg-open, which runs in the working folder given.
        QTest::newRow("address, opened") << "https://www.example.com/"
                                         << "D:\\Win" << says + "exit 0\n"
                                         << 42L << "#/Win";
        QTest::newRow("address, no browser") << "https://www.example.com/"
                                             << "" << says + "exit 4\n"
                                             << 31L << "";
        // The opener records its pid, then exec replaces the shell with sleep under the same pid,
        // still running when the wait ends.
        QTest::newRow("opener still running when the wait is over")
            << ""
            << "" << says + "echo $$ > \"${0%/*}/pid\"\nexec /bin/sleep 60\n"
            << 42L << "#/Docs";
    }
    void openerReportsFailure() {
        QFETCH(QString, target);
        QFETCH(QString, folder);
        QFETCH(QByteArray, opener);
        QFETCH(long, result);
        QFETCH(QString, ranIn);
        const QString root = m_dir->path();
        QDir().mkpath(root + "/none");
        QDir().mkpath(root + "/bin");
        if (!opener.isEmpty()) {
            writeFile(root + "/bin/xdg-open", opener, true);
        }
        // A document whose extension no association names, so it goes to xdg-open.
        writeFile(m_d + "/Docs/data.qqq", "data");
        QMimeDatabase().mimeTypeForName("text/plain"); // the type database, before XDG moves
        // Restores every variable set below when the test ends, whatever way it ends.
        Environment environment;
        for (const char *variable :
             {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            environment.set(variable, QFile::encodeName(root + "/none"));
        }
        // Only the test's bin folder is on PATH, so no xdg-open of the host can be found.
        environment.set("PATH", QFile::encodeName(root + "/bin"));
        recordStarts();
        const long got = ShellExecuteA(0, "open", target.isEmpty() ? "D:\\Docs\\data.qqq" : target,
                                       {}, folder, 1);
        // Kills the sleeping opener of the last row so it does not outlive the test; the pid file
        // holds the sleep's pid because of exec.
        if (QFileInfo::exists(root + "/bin/pid")) {
            ::kill(readFile(root + "/bin/pid").trimmed().toInt(), SIGKILL);
        }
        QCOMPARE(got, result);
        QVERIFY(m_started.isEmpty());
        if (!ranIn.isEmpty()) {
            QCOMPARE(QString::fromLocal8Bit(readFile(root + "/bin/ran-in")).trimmed(),
                     ranIn.replace('#', m_d));
        }
    }

    // A shortcut the program made is started (its command, in its folder); any other desktop
    // entry is a document, wherever it lies: the same file copied elsewhere, an entry of the
    // user's or one extracted for viewing in the shortcut folders, the shortcut changed since.
    void onlyOwnShortcutsStart_data() {
        // Only the file the program wrote, at its path and unchanged, starts; every other row is
        // opened as a document.
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("starts");
        QTest::newRow("the shortcut written") << "written" << true;
        QTest::newRow("written again unchanged") << "written twice" << true;
        QTest::newRow("copied elsewhere") << "copy" << false;
        QTest::newRow("the user's entry beside it") << "beside" << false;
        QTest::newRow("viewed from a folder below the desktop") << "below" << false;
        QTest::newRow("the shortcut changed since") << "changed" << false;
        QTest::newRow("another file put in its place") << "replaced" << false;
    }
    void onlyOwnShortcutsStart() {
        QFETCH(QString, which);
        QFETCH(bool, starts);
        const QString target = "D:\\Prog Files Ü\\Brannoway.exe";
        // From the Start menu's Programs folder, ..\..\Desktop reaches the desktop folder;
        // shortcuts() checks where it lands.
        QVERIFY(createShortcut("..\\..\\Desktop", "Brannoway", target, "\"C:\\My Files\\a.zip\""));
        // Writing the same shortcut a second time must leave it still counted as the program's
        // own.
        if (which == "written twice") {
            QVERIFY(
                createShortcut("..\\..\\Desktop", "Brannoway", target, "\"C:\\My Files\\a.zip\""));
        }
        const QString shortcut = desktopFolder() + "/Brannoway.desktop";
        const QByteArray written = readFile(shortcut);
        // A desktop entry the program did not write; if it ran, it would create a file named ran.
        const QByteArray foreign = "[Desktop Entry]\nType=Application\nName=x\nExec=touch ran\n";
        QString opened = shortcut;
        if (which == "copy") {
            opened = m_d + "/Docs/Brannoway.desktop";
            QVERIFY(QFile::copy(shortcut, opened));
        } else if (which == "beside") {
            opened = desktopFolder() + "/Mine.desktop";
            writeFile(opened, foreign, true);
        } else if (which == "below") {
            opened = desktopFolder() + "/temp/brannoway-1/viewer.desktop";
            writeFile(opened, foreign, true);
        } else if (which == "changed") {
            // The same path with an Exec line appended, so its content no longer matches what was
            // written.
            writeFile(shortcut, written + "Exec=touch ran\n", true);
        } else if (which == "replaced") {
            // Removed and written again at the same path with foreign content.
            QVERIFY(QFile::remove(shortcut));
            writeFile(shortcut, foreign, true);
        }
        recordOpens();
        recordStarts();
        // Opened by its Windows path, the way a program of the machine would name it.
        QCOMPARE(ShellExecuteA(0, "open", toWindowsPath(opened), {}, {}, 1), 42L);
        if (starts) {
            QCOMPARE(m_started.size(), 1);
            // The test's prefix is not the default one: the shortcut names it.
            QCOMPARE(m_started[0].program, QStringLiteral("env"));
            QCOMPARE(m_started[0].args,
                     (QStringList{"BRANNOWAY_PREFIX=" + prefixPath(), m_tools + "/brannoway",
                                  "C:\\My Files\\a.zip"}));
            // The shortcut's Path is the program folder, and the start runs there.
            QCOMPARE(m_started[0].folder, m_tools);
            QVERIFY(m_opened.isEmpty());
        } else {
            QVERIFY(m_started.isEmpty());
            QCOMPARE(m_opened, QStringList{opened});
        }
    }

    // Checks where shortcuts land, what they hold, the redirect to other folders and how failures
    // are reported.
    void shortcuts() {
        const QString target = "D:\\Prog Files Ü\\Brannoway.exe";
        QVERIFY(createShortcut("..\\..\\Desktop", "Brannoway", target, ""));
        QVERIFY(createShortcut("..\\", "Brannoway", target, "\"C:\\My Files\\a.zip\""));
        // Both folders lie in the prefix by default.
        const QString prefix = prefixPath();
        QCOMPARE(desktopFolder(), prefix + "/drive_c/WINDOWS/Desktop");
        QCOMPARE(applicationsFolder(), prefix + "/drive_c/WINDOWS/Start Menu/Programs");
        const QString desktopFile = desktopFolder() + "/Brannoway.desktop";
        const QString menuFile = applicationsFolder() + "/Brannoway.desktop";
        // A desktop entry needs its execute bit set to be started from a desktop.
        QVERIFY(QFileInfo(desktopFile).isExecutable());
        // Read as an INI file, from the group "Desktop Entry".
        QSettings desktop(desktopFile, QSettings::IniFormat);
        desktop.beginGroup("Desktop Entry");
        QCOMPARE(desktop.value("Type").toString(), QStringLiteral("Application"));
        QCOMPARE(desktop.value("Name").toString(), QStringLiteral("Brannoway"));
        // In the C++ literal below, eight backslashes are four in the text: the single backslash
        // of C:\My Files doubled by quoting, then doubled again by the string escape.
        const QString menuText = QString::fromUtf8(readFile(menuFile));
        // Exec quotes the path with blanks; backslashes are escaped twice (quoting, then the
        // string escape of desktop entries).
        QVERIFY2(menuText.contains("Exec=env BRANNOWAY_PREFIX=" + prefixPath() + " \"" + m_tools +
                                   "/brannoway\" \"C:\\\\\\\\My Files\\\\\\\\a.zip\"\n"),
                 qPrintable(menuText));
        QVERIFY2(menuText.contains("Path=" + m_tools + "\n"), qPrintable(menuText));

        // Other folders: a sub-folder of the Start menu, an absolute Windows folder.
        QVERIFY(createShortcut("Brannoway Group", "Read Me", target, ""));
        QVERIFY(QFileInfo::exists(applicationsFolder() + "/Brannoway Group/Read Me.desktop"));
        QVERIFY(createShortcut("D:\\Links", "X", target, ""));
        QVERIFY(QFileInfo::exists(m_d + "/Links/X.desktop"));

        // Redirected to the host's folders.
        setShortcutFolders(m_dir->path() + "/Desktop", m_dir->path() + "/applications");
        QVERIFY(createShortcut("..\\..\\Desktop", "Brannoway", target, ""));
        QVERIFY(createShortcut("..\\", "Brannoway", target, ""));
        QVERIFY(QFileInfo::exists(m_dir->path() + "/Desktop/Brannoway.desktop"));
        QVERIFY(QFileInfo::exists(m_dir->path() + "/applications/Brannoway.desktop"));

        // Failures are results, not errors.
        QVERIFY(!createShortcut("Q:\\x", "Brannoway", target, ""));
        QVERIFY(!createShortcut("..\\", "", target, ""));
    }

    // A shortcut already as it would be written stays untouched; the icon is named.
    void shortcutRewrittenOnlyWhenChanged() {
        const QString target = "D:\\Prog Files Ü\\Brannoway.exe";
        // The fifth argument names the icon, written as the Icon line.
        QVERIFY(createShortcut("..\\", "Brannoway", target, "", "brannoway"));
        const QString file = applicationsFolder() + "/Brannoway.desktop";
        QVERIFY(readFile(file).contains("\nIcon=brannoway\n"));
        // An hour back, so a rewrite would change the time even on file systems with coarse time
        // stamps.
        const QDateTime written = QDateTime::currentDateTime().addSecs(-3600);
        {
            // The file is closed at the end of this block, before its time is read back.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(written, QFileDevice::FileModificationTime));
        }
        // Same content, so the file must keep its old time.
        QVERIFY(createShortcut("..\\", "Brannoway", target, "", "brannoway"));
        QCOMPARE(QFileInfo(file).lastModified(), written);
        // Another icon changes the content, so the file is rewritten.
        QVERIFY(createShortcut("..\\", "Brannoway", target, "", "other"));
        QVERIFY(QFileInfo(file).lastModified() != written);
        QVERIFY(readFile(file).contains("\nIcon=other\n"));
    }

    // The command a desktop starts: the program as Shell() finds it, and the prefix only when
    // it is not the one the program takes by default.
    void hostCommandOfAProgram() {
        // While the test prefix differs from the default, the command passes it through env in
        // BRANNOWAY_PREFIX; a missing program throws vberr::FileNotFound.
        const QString target = "D:\\Prog Files Ü\\Brannoway.exe";
        QCOMPARE(hostCommand(target),
                 (QStringList{"env", "BRANNOWAY_PREFIX=" + prefixPath(), m_tools + "/brannoway"}));
        QCOMPARE(errorOf([&] { hostCommand("D:\\Prog Files Ü\\Missing.exe"); }),
                 int(vberr::FileNotFound));

        // Both the prefix and XDG_DATA_HOME are saved, since the default prefix is derived from
        // XDG_DATA_HOME as the next check shows.
        const QString saved = prefixPath();
        const QByteArray savedData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->path() + "/data"));
        setPrefixPath(defaultPrefixPath());
        QCOMPARE(prefixPath(), m_dir->path() + "/data/brannoway");
        // D: is mapped again after the prefix is switched, before the target on D: is looked up.
        mapDrive(u'D', m_d);
        // With the default prefix, the command is the program alone, without env.
        QCOMPARE(hostCommand(target), QStringList{m_tools + "/brannoway"});
        setPrefixPath(saved);
        // isNull tells an unset variable from one set to empty, so an unset one is unset again.
        if (savedData.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", savedData);
        }
        QCOMPARE(prefixPath(), saved);
    }
};

// Runs the tests with a QCoreApplication and no GUI; the moc include is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
