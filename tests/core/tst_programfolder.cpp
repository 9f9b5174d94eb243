// The program folder C:\BRANWY\: made at every start with links to both programs, entered as
// the current folder, so that the program's folders never land in the folder it was started
// from.
#include "core/ProgramFolder.h"
#include "core/UniError.h"
#include "core/Win32ini.h"
#include "core/WorkFolder.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace core;
using form_runtime::MsgBoxHook;

namespace {

// Makes the parent folders, writes the content and, if asked, adds owner execute permission so the
// file can be started.
void writeFile(const QString &path, const QByteArray &content, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    if (executable) {
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
    }
}

} // namespace

// Each test gets three fresh temporary folders. The prefix is where drive C lives (as drive_c),
// the build folder holds two small shell scripts named as the programs, and the start folder is
// the current folder when a test begins.
class ProgramFolderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_prefix;
    std::unique_ptr<QTemporaryDir> m_bin;   // the build's program folder
    std::unique_ptr<QTemporaryDir> m_start; // the folder the user starts the program from
    // The process's current folder before the test; cleanup restores it.
    QString m_before;

    // Host path of C:\BRANWY under the prefix's drive_c.
    QString programFolderHost() const { return m_prefix->path() + "/drive_c/BRANWY"; }
    QString binProgram(const char *name) const { return m_bin->path() + "/" + name; }

private slots:
    void initTestCase() { InstallErrorReporter(); }

    void init() {
        ZipDeclare = {};
        Win32ini = {};
        m_prefix = std::make_unique<QTemporaryDir>();
        m_bin = std::make_unique<QTemporaryDir>();
        m_start = std::make_unique<QTemporaryDir>();
        // Both programs are executable scripts that exit with 0.
        for (const char *name : {"brannoway", "kestrova"}) {
            writeFile(binProgram(name), "#!/bin/sh\nexit 0\n", true);
        }
        // A user's own temp folder beside their work, holding a file.
        writeFile(m_start->filePath("temp/keep.txt"), "mine\n");
        // Starting inside m_start lets tests check that nothing lands in the folder the program
        // was started from.
        m_before = QDir::currentPath();
        QDir::setCurrent(m_start->path());
        // From here on, drive C paths resolve under this test's prefix.
        platform::setPrefixPath(m_prefix->path());
    }
    void cleanup() {
        // Restores the folder and clears the prefix and the program starter, so a test's starter
        // lambda and captures are not used later.
        QDir::setCurrent(m_before);
        platform::setPrefixPath({});
        platform::setProgramStarter({});
    }

    void startMakesTheFolderAndWorksThere() {
        MsgBoxHook hook;
        // Before preparing, the current folder is on Z:, outside drive C.
        QVERIFY(platform::CurDir().startsWith(QLatin1String("Z:")));
        prepareProgramFolder(m_bin->path());
        QVERIFY(QFileInfo(programFolderHost()).isDir());
        for (const char *name : {"brannoway", "kestrova"}) {
            const QFileInfo link(programFolderHost() + "/" + name);
            QVERIFY2(link.isSymLink(), name);
            // The link resolves to the build's program, not just to a file with the same name.
            QCOMPARE(link.canonicalFilePath(), QFileInfo(binProgram(name)).canonicalFilePath());
        }
        QCOMPARE(platform::CurDir(), QStringLiteral("C:\\BRANWY"));
        // The help file the program carries, beside the programs.
        for (const char *name : {"BRANNOWAY.HLP", "BRANNOWAY.QCH"}) {
            QFile placed(programFolderHost() + "/" + name);
            // Each help file placed is a byte-for-byte copy of the resource under :/help/.
            QFile carried(QStringLiteral(":/help/") + QLatin1String(name));
            QVERIFY2(placed.open(QIODevice::ReadOnly) && carried.open(QIODevice::ReadOnly), name);
            QVERIFY2(placed.readAll() == carried.readAll(), name);
        }

        LoadOptions();
        const ProgramOptionsType &o = ZipDeclare.ProgramOptions;
        // With no stored PathOfProgram, the program folder entered by prepareProgramFolder becomes
        // the program path.
        QCOMPARE(o.PathOfProgram, QStringLiteral("C:\\BRANWY\\"));
        QCOMPARE(o.TempDir, QStringLiteral("C:\\BRANWY\\temp\\"));
        QCOMPARE(o.DefaultDirectory, QStringLiteral("C:\\BRANWY\\archives\\"));
        QCOMPARE(o.DefaultExtractDirectory, QStringLiteral("C:\\BRANWY\\unzipped\\"));
        for (const char *sub : {"temp", "archives", "unzipped"}) {
            QVERIFY2(QFileInfo(programFolderHost() + "/" + sub).isDir(), sub);
            // Temp is skipped here because the start folder has its own temp from init; archives
            // and unzipped must not appear there.
            if (QLatin1String(sub) != QLatin1String("temp")) {
                QVERIFY2(!QFileInfo::exists(m_start->filePath(sub)), sub);
            }
        }
        // The work folder is made under the program folder's temp, named after the program.
        OpenWorkFolder(QString::fromUtf16(BrannowayProgramName));
        const QString work = platform::toHostPath(WorkFolder());
        QVERIFY(work.startsWith(programFolderHost() + "/temp/brannoway-"));
        writeFile(work + "/viewed.txt", "left by a view\n");
        // Clearing removes what a view left in the work folder, while the user's own temp/keep.txt
        // in the start folder stays.
        ClearTempFolder();
        QVERIFY(!QFileInfo::exists(work + "/viewed.txt"));
        QVERIFY(QFileInfo::exists(m_start->filePath("temp/keep.txt")));
        QVERIFY(hook.boxes().isEmpty());
    }

    void storedPathOfProgramStillWins() {
        // A PathOfProgram written to the settings file before the start takes precedence over the
        // program folder entered.
        SetIniSection(QStringLiteral("Options"), QStringLiteral("BRANWY.INI"));
        WriteIniString(QStringLiteral("PathOfProgram"), QStringLiteral("C:\\PROG"));
        QVERIFY(QDir().mkpath(m_prefix->path() + "/drive_c/PROG"));
        MsgBoxHook hook;
        prepareProgramFolder(m_bin->path());
        LoadOptions();
        QCOMPARE(ZipDeclare.ProgramOptions.PathOfProgram, QStringLiteral("C:\\PROG\\"));
        QCOMPARE(ZipDeclare.ProgramOptions.TempDir, QStringLiteral("C:\\PROG\\temp\\"));
    }

    // What the folder held before the start, and what the link is afterwards.
    void existingEntries_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("linkedToBuild");
        QTest::newRow("nothing") << "none" << true;
        QTest::newRow("link to an older build") << "other" << true;
        QTest::newRow("dangling link") << "dangling" << true;
        QTest::newRow("link already right") << "right" << true;
        QTest::newRow("a file of the user's stays") << "file" << false;
    }
    void existingEntries() {
        QFETCH(QString, before);
        QFETCH(bool, linkedToBuild);
        QVERIFY(QDir().mkpath(programFolderHost()));
        const QString link = programFolderHost() + "/kestrova";
        // A folder outside the build folder. "dangling" points into a gone subfolder of it that is
        // never made.
        QTemporaryDir older;
        if (before == "other") {
            writeFile(older.filePath("kestrova"), "#!/bin/sh\n", true);
            QVERIFY(QFile::link(older.filePath("kestrova"), link));
        } else if (before == "dangling") {
            QVERIFY(QFile::link(older.filePath("gone/kestrova"), link));
        } else if (before == "right") {
            QVERIFY(QFile::link(QFileInfo(binProgram("kestrova")).canonicalFilePath(), link));
        } else if (before == "file") {
            writeFile(link, "my notes\n");
        }
        MsgBoxHook hook;
        prepareProgramFolder(m_bin->path());
        QVERIFY(hook.boxes().isEmpty());
        const QFileInfo after(link);
        // A regular file of the user's is left as it is, while every kind of existing link ends up
        // pointing at the build's program.
        QCOMPARE(after.isSymLink(), linkedToBuild);
        if (linkedToBuild) {
            QCOMPARE(after.canonicalFilePath(),
                     QFileInfo(binProgram("kestrova")).canonicalFilePath());
        } else {
            QFile f(link);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("my notes\n"));
        }
        // QDir::System makes broken links show in the listing, so no leftover entry with ".new."
        // in its name, of any kind, may remain.
        QVERIFY(QDir(programFolderHost())
                    .entryList(QDir::System | QDir::Files | QDir::Hidden)
                    .filter(".new.")
                    .isEmpty());
    }

    // A program that is not in the build's folder keeps the link it had.
    void missingProgramKeepsItsLink() {
        // The build has no kestrova, so the link to the installed one is kept, while brannoway is
        // still linked.
        QVERIFY(QFile::remove(binProgram("kestrova")));
        QVERIFY(QDir().mkpath(programFolderHost()));
        QTemporaryDir installed;
        writeFile(installed.filePath("kestrova"), "#!/bin/sh\n", true);
        QVERIFY(QFile::link(installed.filePath("kestrova"), programFolderHost() + "/kestrova"));
        prepareProgramFolder(m_bin->path());
        QCOMPARE(QFileInfo(programFolderHost() + "/kestrova").canonicalFilePath(),
                 QFileInfo(installed.filePath("kestrova")).canonicalFilePath());
        QVERIFY(QFileInfo(programFolderHost() + "/brannoway").isSymLink());
    }

    // Each program starts the other by its Windows name in the program folder.
    void theOtherProgramIsFoundByItsWindowsName_data() {
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QString>("program");
        // Windows names in mixed case with .EXE or .exe, followed by quoted arguments with spaces
        // and a switch.
        QTest::newRow("Kestrova starts Brannoway")
            << "C:\\BRANWY\\Brannoway.EXE \"C:\\DL\\a b.zip\""
            << "brannoway";
        QTest::newRow("Brannoway's shell verb starts Kestrova")
            << "C:\\BRANWY\\Kestrova.exe \"C:\\DL\\a.zip\" /install"
            << "kestrova";
    }
    void theOtherProgramIsFoundByItsWindowsName() {
        QFETCH(QString, commandLine);
        QFETCH(QString, program);
        prepareProgramFolder(m_bin->path());
        QString started;
        QString folder;
        // Replaces real starting: records the host path and working folder, and returns 4242,
        // which Shell passes back.
        platform::setProgramStarter(
            [&](const QString &path, const QStringList &, const QString &workingFolder) {
                started = path;
                folder = workingFolder;
                return qint64(4242);
            });
        QCOMPARE(platform::Shell(commandLine), qint64(4242));
        // The Windows name resolves to the build's program through the link in the program folder.
        QCOMPARE(QFileInfo(started).canonicalFilePath(),
                 QFileInfo(binProgram(program.toLatin1().constData())).canonicalFilePath());
        // It starts in the program folder, the current folder of the program that starts it.
        QCOMPARE(QFileInfo(folder).canonicalFilePath(),
                 QFileInfo(programFolderHost()).canonicalFilePath());
    }

    // A file of the help that cannot be replaced (here a folder stands in its place) is named,
    // with the text of the error; the rest of the start goes on.
    void helpFileThatCannotBeWrittenIsNamed_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("help file") << "BRANNOWAY.HLP";
        QTest::newRow("documentation file") << "BRANNOWAY.QCH";
    }
    void helpFileThatCannotBeWrittenIsNamed() {
        QFETCH(QString, name);
        // A folder with content at the help file's name keeps it from being replaced.
        QVERIFY(QDir().mkpath(programFolderHost() + "/" + name + "/in the way"));
        MsgBoxHook hook;
        hook.answer(vb::vbOK);
        prepareProgramFolder(m_bin->path());
        QCOMPARE(hook.boxes().size(), 1);
        QCOMPARE(hook.boxes().first().text, "The help file C:\\BRANWY\\" + name +
                                                " cannot be written: Path/File access error");
        QCOMPARE(hook.boxes().first().icon(), vb::vbCritical);
        // The folder in the way is untouched, the links are still made and the program folder is
        // still entered.
        QVERIFY(QFileInfo(programFolderHost() + "/" + name + "/in the way").isDir());
        QVERIFY(QFileInfo(programFolderHost() + "/kestrova").isSymLink());
        QCOMPARE(platform::CurDir(), QStringLiteral("C:\\BRANWY"));
    }

    // A file of the user's where a link belongs stays, and is no program: "Kestrova.exe" starts
    // nothing, whatever the file holds.
    void aFileWhereALinkBelongsStartsNothing() {
        QVERIFY(QDir().mkpath(programFolderHost()));
        // An executable script where the kestrova link belongs; it would create "ran" if it were
        // started.
        writeFile(programFolderHost() + "/kestrova", "#!/bin/sh\ntouch ran\n", true);
        MsgBoxHook hook;
        prepareProgramFolder(m_bin->path());
        QVERIFY(!QFileInfo(programFolderHost() + "/kestrova").isSymLink());
        int starts = 0;
        platform::setProgramStarter([&](const QString &, const QStringList &, const QString &) {
            ++starts;
            return qint64(4242);
        });
        int error = 0;
        // Shell raises a runtime error rather than returning, and the counter shows the starter
        // was never called.
        try {
            platform::Shell(QStringLiteral("C:\\BRANWY\\Kestrova.exe \"C:\\DL\\a.zip\""));
        } catch (const platform::RuntimeError &raised) {
            error = raised.number();
        }
        QCOMPARE(error, int(platform::vberr::FileNotFound));
        QCOMPARE(starts, 0);
    }

    // A program folder that cannot be made is reported once; the program then works on its own
    // drive, never in the folder it was started from.
    void folderThatCannotBeMadeIsReportedOnce() {
        QVERIFY(QDir().mkpath(m_prefix->path() + "/drive_c"));
        // A regular file takes the program folder's place, so the folder cannot be made.
        writeFile(programFolderHost(), "a file where the folder belongs\n");
        MsgBoxHook hook;
        hook.answer(vb::vbOK);
        prepareProgramFolder(m_bin->path());
        QCOMPARE(hook.boxes().size(), 1);
        // The current folder falls back to the root of drive C.
        QCOMPARE(platform::CurDir(), QStringLiteral("C:\\"));
    }
};

QTEST_MAIN(ProgramFolderTest)
#include "tst_programfolder.moc"
