#include "platform/FileSystem.h"
#include "platform/RuntimeError.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"

#include <QtTest>

using namespace platform;

namespace {

int errorOf(const std::function<void()> &call) {
    try {
        call();
    } catch (const RuntimeError &error) {
        return error.number();
    }
    return 0;
}

void writeFile(const QString &path, const QByteArray &data, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    if (executable) {
        QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup |
                                    QFile::ExeOther));
    }
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A native program that writes its working folder and arguments, one a line, into
// marker.txt beside itself (written under another name and renamed, so a reader never sees
// half of it).
const QByteArray MarkerScript = "#!/bin/sh\n"
                                "here=$(dirname \"$0\")\n"
                                "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                                "> \"$here/marker.tmp\"\n"
                                "mv \"$here/marker.tmp\" \"$here/marker.txt\"\n";

struct Started {
    QString program;
    QStringList args;
};

} // namespace

class TestShell : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_d;        // host root of D:
    QString m_tools;    // D:\Prog Files Ü
    QString m_fakeWine; // folder holding a "wine" for PATH
    QByteArray m_path;  // PATH at start
    QList<Started> m_started;
    QStringList m_opened;

private slots:
    void initTestCase() { m_path = qgetenv("PATH"); }

    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_d = m_dir->path() + "/d";
        m_tools = m_d + "/Prog Files Ü";
        writeFile(m_tools + "/brannoway", MarkerScript, true);
        writeFile(m_tools + "/tool", MarkerScript, true);
        writeFile(m_tools + "/notes.txt", "text");
        writeFile(m_tools + "/script.sh", "#!/bin/sh\n", false);
        writeFile(m_d + "/Win/SETUP.EXE", "MZ windows program");
        writeFile(m_d + "/Docs/Read Me.txt", "read me");
        writeFile(m_d + "/Docs/BRANNOWAY.HLP", "help");
        m_fakeWine = m_dir->path() + "/bin";
        writeFile(m_fakeWine + "/wine", "#!/bin/sh\n", true);
        mapDrive(u'D', m_d);
        ChDrive("D");
        ChDir("D:\\");
        m_started.clear();
        m_opened.clear();
    }
    void cleanup() {
        setProgramStarter({});
        setOpenHandler({});
        setHelpHandler({});
        setShortcutFolders({}, {});
        qputenv("PATH", m_path);
        ChDrive("C");
        unmapDrive(u'D');
        m_dir.reset();
    }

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
    void splitCommandLine() {
        QFETCH(QString, commandLine);
        QFETCH(QStringList, words);
        QCOMPARE(platform::splitCommandLine(commandLine), words);
    }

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
        QString got = QStringLiteral("untouched");
        QCOMPARE(system ? GetSystemDirectoryA(got, size) : GetWindowsDirectoryA(got, size), result);
        QCOMPARE(got, buffer);
        // The folders exist in the emulated machine.
        QVERIFY(FolderExists(system ? "C:\\WINDOWS\\SYSTEM" : "C:\\WINDOWS"));
    }

    void startsANativeProgram_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("program"); // native file name in m_tools
        QTest::newRow("native program by path")
            << "\"D:\\Prog Files Ü\\tool\" \"C:\\My Files\\a.zip\" second"
            << "tool";
        QTest::newRow(".EXE name of a native program")
            << "\"D:\\PROG FILES ü\\Brannoway.EXE\" \"C:\\My Files\\a.zip\" second"
            << "brannoway";
    }
    void startsANativeProgram() {
        QFETCH(QString, commandLine);
        QFETCH(QString, program);
        ChDir("D:\\Docs");
        const qint64 pid = Shell(commandLine, 1);
        QVERIFY(pid > 0);
        const QString marker = m_tools + "/marker.txt";
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 10000);
        const QStringList lines =
            QString::fromUtf8(readFile(marker)).split('\n', Qt::SkipEmptyParts);
        // Started in the current folder; Windows paths handed over unchanged.
        QCOMPARE(lines, (QStringList{m_d + "/Docs", "C:\\My Files\\a.zip", "second"}));
        Q_UNUSED(program);
    }

    void resolvesPrograms_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<bool>("wine");
        QTest::addColumn<QString>("program"); // "@" = folder of the tools, "%" = fake wine folder
        QTest::addColumn<QStringList>("args");
        QTest::newRow("path") << "D:\\Prog Files Ü\\tool a b" << false << "" << QStringList{};
        QTest::newRow("quoted path")
            << "\"D:\\Prog Files Ü\\tool\" a b" << false << "@/tool" << QStringList{"a", "b"};
        QTest::newRow(".EXE, native of that name")
            << "\"d:\\prog files ü\\TOOL.EXE\" x" << false << "@/tool" << QStringList{"x"};
        QTest::newRow("bare name in current folder")
            << "tool x" << false << "@/tool" << QStringList{"x"};
        QTest::newRow("bare .EXE in current folder")
            << "Brannoway.exe" << false << "@/brannoway" << QStringList{};
        QTest::newRow("relative path")
            << "\"..\\Prog Files Ü\\tool\"" << false << "@/tool" << QStringList{};
        QTest::newRow("Windows program through wine")
            << "D:\\Win\\setup.exe /s" << true << "%/wine" << QStringList{"#/Win/SETUP.EXE", "/s"};
        QTest::newRow("host PATH") << "sh -c true" << false << "sh" << QStringList{"-c", "true"};
    }
    void resolvesPrograms() {
        QFETCH(QString, commandLine);
        QFETCH(bool, wine);
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        if (program.isEmpty()) {
            // A path with blanks that is not quoted names "D:\Prog" only.
            setProgramStarter([&](const QString &, const QStringList &) { return 1; });
            QCOMPARE(errorOf([&] { Shell(commandLine); }), 53);
            return;
        }
        qputenv("PATH", (wine ? m_fakeWine.toLocal8Bit() + ":" : QByteArray()) + m_path);
        ChDir(program == "@/tool" && commandLine.startsWith("\"..") ? "D:\\Docs"
                                                                    : "D:\\Prog Files Ü");
        setProgramStarter([&](const QString &p, const QStringList &a) {
            m_started.append({p, a});
            return 4242;
        });
        QCOMPARE(Shell(commandLine, 0), 4242);
        QCOMPARE(m_started.size(), 1);
        if (program == "sh") {
            QCOMPARE(QFileInfo(m_started[0].program).fileName(), QStringLiteral("sh"));
        } else {
            program.replace('@', m_tools).replace('%', m_fakeWine);
            QCOMPARE(m_started[0].program, program);
        }
        for (QString &arg : args) {
            arg.replace('#', m_d);
        }
        QCOMPARE(m_started[0].args, args);
    }

    void programErrors_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<int>("windowStyle");
        QTest::addColumn<int>("error");
        QTest::newRow("missing program") << "D:\\Prog Files Ü\\missing.exe" << 1 << 53;
        QTest::newRow("missing bare name") << "no-such-program-anywhere" << 1 << 53;
        QTest::newRow("missing folder") << "D:\\Nowhere\\x.exe" << 1 << 53;
        QTest::newRow("not executable") << "\"D:\\Prog Files Ü\\notes.txt\"" << 1 << 5;
        QTest::newRow("script without x bit") << "\"D:\\Prog Files Ü\\script.sh\"" << 1 << 5;
        QTest::newRow("Windows program, no wine") << "D:\\Win\\SETUP.EXE" << 1 << 5;
        QTest::newRow("empty") << "" << 1 << 5;
        QTest::newRow("blank") << "   " << 1 << 5;
        QTest::newRow("window style") << "\"D:\\Prog Files Ü\\tool\"" << 5 << 5;
        QTest::newRow("unmapped drive") << "Q:\\x.exe" << 1 << 68;
        QTest::newRow("floppy") << "A:\\SETUP.EXE" << 1 << 71;
        QTest::newRow("bad name") << "D:\\a>b.exe" << 1 << 52;
    }
    void programErrors() {
        QFETCH(QString, commandLine);
        QFETCH(int, windowStyle);
        QFETCH(int, error);
        qputenv("PATH", "/usr/bin:/bin"); // no wine
        if (!QStandardPaths::findExecutable("wine").isEmpty()) {
            QSKIP("wine is installed");
        }
        setProgramStarter([&](const QString &p, const QStringList &a) {
            m_started.append({p, a});
            return 1;
        });
        QCOMPARE(errorOf([&] { Shell(commandLine, windowStyle); }), error);
        QCOMPARE(m_started.size(), 0);
    }

    void failedStartIsAnError() {
        setProgramStarter([](const QString &, const QStringList &) { return -1; });
        QCOMPARE(errorOf([] { Shell("\"D:\\Prog Files Ü\\tool\""); }), 5);
    }

    void shellExecute_data() {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("handlerSucceeds");
        QTest::addColumn<long>("result");
        QTest::addColumn<QString>("opened"); // what the open handler received; "#" = D: root
        QTest::newRow("web address") << "open"
                                     << "http://www.example.com/x?a=1"
                                     << "" << true << 42L << "http://www.example.com/x?a=1";
        QTest::newRow("mail address") << ""
                                      << "mailto:someone@example.com"
                                      << "" << true << 42L << "mailto:someone@example.com";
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
        QTest::newRow("handler fails") << "open"
                                       << "D:\\Docs\\Read Me.txt"
                                       << "" << false << 31L << "#/Docs/Read Me.txt";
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
        QTest::newRow("verb not supported") << "print"
                                            << "D:\\Docs\\Read Me.txt"
                                            << "" << true << 31L << "";
        QTest::newRow("empty file") << "open"
                                    << ""
                                    << "" << true << 2L << "";
    }
    void shellExecute() {
        QFETCH(QString, verb);
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QFETCH(bool, handlerSucceeds);
        QFETCH(long, result);
        QFETCH(QString, opened);
        setOpenHandler([&](const QString &target) {
            m_opened.append(target);
            return handlerSucceeds;
        });
        QCOMPARE(ShellExecuteA(0, verb, file, {}, folder, SW_SHOWNORMAL), result);
        QCOMPARE(m_opened,
                 opened.isEmpty() ? QStringList{} : QStringList{opened.replace('#', m_d)});
    }

    void shellExecuteHelpAndPrograms() {
        setOpenHandler([&](const QString &target) {
            m_opened.append(target);
            return true;
        });
        // No help viewer installed: nothing can open a help file.
        QCOMPARE(ShellExecuteA(0, "open", "D:\\Docs\\brannoway.hlp", {}, {}, 1), 31L);
        QString helpFile, helpParams;
        setHelpHandler([&](const QString &path, const QString &params) {
            helpFile = path;
            helpParams = params;
            return true;
        });
        QCOMPARE(ShellExecuteA(0, "open", "D:\\Docs\\brannoway.hlp", "1020", {}, 1), 42L);
        QCOMPARE(helpFile, m_d + "/Docs/BRANNOWAY.HLP");
        QCOMPARE(helpParams, QStringLiteral("1020"));
        // Programs are started, not opened.
        setProgramStarter([&](const QString &p, const QStringList &a) {
            m_started.append({p, a});
            return 7;
        });
        QCOMPARE(
            ShellExecuteA(0, "open", "D:\\Prog Files Ü\\Brannoway.exe", "\"C:\\A B.ZIP\"", {}, 1),
            42L);
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(m_started[0].program, m_tools + "/brannoway");
        QCOMPARE(m_started[0].args, QStringList{"C:\\A B.ZIP"});
        QCOMPARE(ShellExecuteA(0, "open", "D:\\Prog Files Ü\\missing.exe", {}, {}, 1), 2L);
        QCOMPARE(m_opened, QStringList{});
    }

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
        QVERIFY(QFileInfo(desktopFile).isExecutable());
        QSettings desktop(desktopFile, QSettings::IniFormat);
        desktop.beginGroup("Desktop Entry");
        QCOMPARE(desktop.value("Type").toString(), QStringLiteral("Application"));
        QCOMPARE(desktop.value("Name").toString(), QStringLiteral("Brannoway"));
        const QString menuText = QString::fromUtf8(readFile(menuFile));
        // Exec quotes the path with blanks; backslashes are escaped twice (quoting, then the
        // string escape of desktop entries).
        QVERIFY2(menuText.contains("Exec=\"" + m_tools +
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
};

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
