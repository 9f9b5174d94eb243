// Program options: loading with defaults and created folders, number rules, the protected
// password, and applying the options to the engine.
#include "core/UniError.h"
#include "core/Win32ini.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/DataProtection.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

using namespace core;
using form_runtime::MsgBoxHook;

namespace {
// Host path of the root of drive C; tests add "/..." parts to it to reach host folders such as
// C:\PROG.
QString driveC() {
    return platform::toHostPath(QStringLiteral("C:\\"));
}
} // namespace

// Each test starts from reset globals, no settings file, freshly made C:\PROG and no download
// folders, with C:\PROG as the current folder.
class TestOptions : public QObject {
    Q_OBJECT

    QString m_ini;

    // The whole settings file is replaced. QVERIFY in this void helper returns only from the
    // helper, so a failed open is recorded but the calling test goes on.
    void writeIni(const QByteArray &content) {
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    void writeOptions(const QByteArray &lines) {
        // Every file written here fixes PathOfProgram to C:\PROG\, so the folders derived from it
        // are known. The extra lines follow, with the CRLF line ends the file uses.
        writeIni("[Options]\r\nPathOfProgram=C:\\PROG\\\r\n" + lines + "\r\n");
    }

private slots:
    void initTestCase() {
        // Installed once for the run, before any loading that could report an error.
        InstallErrorReporter();
        // The settings file's host path under the profile. The check below makes sure later file
        // checks look at the same BRANWY.INI that loading reads.
        m_ini = platform::profileHostPath(QString::fromUtf16(SettingsFileName));
        QVERIFY(m_ini.endsWith(QLatin1String("/BRANWY.INI"), Qt::CaseInsensitive));
    }

    void init() {
        // Both globals are value-initialised, so options, window, engine and section from an
        // earlier test are gone.
        ZipDeclare = {};
        Win32ini = {};
        QFile::remove(m_ini);
        // Removing these folders lets the FolderExists checks prove that loading made them in this
        // test.
        QDir(driveC() + QStringLiteral("/PROG")).removeRecursively();
        QDir(driveC() + QStringLiteral("/downloads")).removeRecursively();
        QVERIFY(QDir().mkpath(driveC() + QStringLiteral("/PROG")));
        platform::ChDrive(QStringLiteral("C:"));
        platform::ChDir(QStringLiteral("C:\\PROG"));
    }

    void missingSettingsFileGivesEveryDefault() {
        // A 400 by 300 window as the main form: the default position centres it on the primary
        // screen.
        QMainWindow window;
        window.resize(400, 300);
        ZipDeclare.Mainform = &window;
        MsgBoxHook hook; // loading reports nothing
        LoadOptions();
        const ProgramOptionsType &o = ZipDeclare.ProgramOptions;
        QCOMPARE(o.PathOfProgram, QStringLiteral("C:\\PROG\\"));
        QCOMPARE(o.CompressionRatio, qint16(6));
        QCOMPARE(o.TemporaryFile, false);
        // Temp, archives and unzipped are built from PathOfProgram. The two download folders are
        // fixed and lower case.
        QCOMPARE(o.TempDir, QStringLiteral("C:\\PROG\\temp\\"));
        QCOMPARE(o.UseLastFile, true);
        QCOMPARE(o.IncludeDirectories, true);
        QCOMPARE(o.IncludeHidden, true);
        QCOMPARE(o.IncludeFolderName, false);
        QCOMPARE(o.DefaultDirectory, QStringLiteral("C:\\PROG\\archives\\"));
        QCOMPARE(o.DefaultExtractDirectory, QStringLiteral("C:\\PROG\\unzipped\\"));
        QCOMPARE(o.EncryptFiles, false);
        QCOMPARE(o.Password, QString());
        QCOMPARE(o.ModeForZIP, QStringLiteral("Prompt"));
        QCOMPARE(o.ModeForEXE, QStringLiteral("Prompt"));
        QCOMPARE(o.CopyZIP, true);
        QCOMPARE(o.CopyEXE, true);
        QCOMPARE(o.EXEFolder, QStringLiteral("c:\\downloads\\exe\\"));
        QCOMPARE(o.ZIPFolder, QStringLiteral("c:\\downloads\\zip\\"));
        QCOMPARE(o.RenameOption, false);

        // Centring converts the screen and the window to twips separately, then halves each with
        // integer division. For example, a screen of 28800 twips and a window of 6000 give Xpos
        // 14400 - 3000 = 11400.
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        const int screenW = form_runtime::pixelsToTwips(screen.width());
        const int screenH = form_runtime::pixelsToTwipsY(screen.height());
        QCOMPARE(int(o.Xpos), screenW / 2 - form_runtime::pixelsToTwips(400) / 2);
        QCOMPARE(int(o.Ypos), screenH / 2 - form_runtime::pixelsToTwipsY(300) / 2);

        // Every default folder is made, including the parent c:\downloads before its two
        // subfolders.
        for (const char *folder : {"C:\\PROG\\temp", "C:\\PROG\\archives", "C:\\PROG\\unzipped",
                                   "c:\\downloads", "c:\\downloads\\exe", "c:\\downloads\\zip"}) {
            QVERIFY2(platform::FolderExists(QString::fromLatin1(folder)), folder);
        }
        // The section left selected is Kestrova, the section that holds the mode, copy, folder and
        // rename keys (see the next test's file).
        QCOMPARE(Win32ini.IniSection, QStringLiteral("Kestrova"));
        QVERIFY(!QFile::exists(m_ini)); // loading never writes
    }

    void storedValuesAreRead() {
        // C:\WORK\T exists before loading; the checks below look only at the default folders and
        // the two download folders.
        QVERIFY(QDir().mkpath(driveC() + QStringLiteral("/WORK/T")));
        // Several spellings of a yes/no are accepted here: true/false, yes/no, 0 and upper-case
        // ON. PathOfProgram is stored without its final backslash. The download keys sit under
        // [Kestrova], not [Options].
        writeIni("[Options]\r\nPathOfProgram=C:\\PROG\r\nTemporaryFile=true\r\n"
                 "TempDir=C:\\WORK\\T\\\r\nUseLastFile=false\r\nIncludeDirectories=no\r\n"
                 "IncludeHidden=0\r\nIncludeFolderName=yes\r\nDefaultDirectory=C:\\WORK\\A\\\r\n"
                 "DefaultExtractDirectory=C:\\WORK\\U\\\r\nEncryptFiles=ON\r\nXpos=-150\r\n"
                 "Ypos=300\r\n[Kestrova]\r\nModeForZIP=Decompress\r\nModeForEXE=Run\r\n"
                 "CopyZIP=false\r\nCopyEXE=false\r\nEXEFolder=C:\\DL\\EXE\\\r\n"
                 "ZIPFolder=C:\\DL\\ZIP\\\r\nRenameOption=true\r\n");
        MsgBoxHook hook;
        LoadOptions();
        const ProgramOptionsType &o = ZipDeclare.ProgramOptions;
        QCOMPARE(o.PathOfProgram, QStringLiteral("C:\\PROG\\")); // backslash appended
        QCOMPARE(o.TemporaryFile, true);
        QCOMPARE(o.TempDir, QStringLiteral("C:\\WORK\\T\\"));
        QCOMPARE(o.UseLastFile, false);
        QCOMPARE(o.IncludeDirectories, false);
        QCOMPARE(o.IncludeHidden, false);
        QCOMPARE(o.IncludeFolderName, true);
        QCOMPARE(o.DefaultDirectory, QStringLiteral("C:\\WORK\\A\\"));
        QCOMPARE(o.DefaultExtractDirectory, QStringLiteral("C:\\WORK\\U\\"));
        QCOMPARE(o.EncryptFiles, true);
        QCOMPARE(o.Xpos, qint16(-150)); // a negative position stays
        QCOMPARE(o.Ypos, qint16(300));
        QCOMPARE(o.ModeForZIP, QStringLiteral("Decompress"));
        QCOMPARE(o.ModeForEXE, QStringLiteral("Run"));
        QCOMPARE(o.CopyZIP, false);
        QCOMPARE(o.CopyEXE, false);
        QCOMPARE(o.EXEFolder, QStringLiteral("C:\\DL\\EXE\\"));
        QCOMPARE(o.ZIPFolder, QStringLiteral("C:\\DL\\ZIP\\"));
        QCOMPARE(o.RenameOption, true);
        QVERIFY(platform::FolderExists(QStringLiteral("C:\\WORK\\A")));
        QVERIFY(platform::FolderExists(QStringLiteral("C:\\WORK\\U")));
        // EXEFolder: "c:\downloads\" first, then the folder itself (one level: C:\DL is missing).
        QVERIFY(platform::FolderExists(QStringLiteral("c:\\downloads")));
        QVERIFY(!platform::FolderExists(QStringLiteral("C:\\DL\\EXE")));
        QVERIFY(!platform::FolderExists(QStringLiteral("C:\\DL\\ZIP")));
    }

    // "before" is the field's value ahead of loading, which shows the inputs that leave it alone.
    // 999 means level 0, while 0 or a missing key means 6. Fractions are floored (7.8 gives 7,
    // -2.5 gives -3) and there is no 0 to 9 range check. Text, an empty value, or anything past 16
    // bits keeps the old value, but a kept 0 still turns into 6.
    void compressionRatio_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("expected");
        QTest::newRow("999 is level 0") << QByteArray("CompressionRatio=999") << 5 << 0;
        QTest::newRow("0 becomes 6") << QByteArray("CompressionRatio=0") << 5 << 6;
        QTest::newRow("7.8 rounds down") << QByteArray("CompressionRatio=7.8") << 5 << 7;
        QTest::newRow("15 has no range check") << QByteArray("CompressionRatio=15") << 5 << 15;
        QTest::newRow("9") << QByteArray("CompressionRatio=9") << 5 << 9;
        QTest::newRow("-2.5 rounds down") << QByteArray("CompressionRatio=-2.5") << 5 << -3;
        QTest::newRow("missing gives 6") << QByteArray() << 5 << 6;
        QTest::newRow("not a number keeps the field")
            << QByteArray("CompressionRatio=abc") << 5 << 5;
        QTest::newRow("empty keeps the field") << QByteArray("CompressionRatio=") << 3 << 3;
        QTest::newRow("kept 0 becomes 6") << QByteArray("CompressionRatio=x") << 0 << 6;
        QTest::newRow("too big keeps the field") << QByteArray("CompressionRatio=70000") << 4 << 4;
        // &H and &O prefixes work in either case, with spaces trimmed. &h3e7 is 3*256 + 14*16 + 7
        // = 999, so it maps to level 0. &HFFFF is read as a 16-bit value, -1. Trailing garbage or
        // no digits keeps the field.
        QTest::newRow("hex") << QByteArray("CompressionRatio=&H9") << 5 << 9;
        QTest::newRow("hex, lower case") << QByteArray("CompressionRatio= &h3e7 ") << 5 << 0;
        QTest::newRow("octal") << QByteArray("CompressionRatio=&O7") << 5 << 7;
        QTest::newRow("hex FFFF is -1") << QByteArray("CompressionRatio=&HFFFF") << 5 << -1;
        QTest::newRow("hex with garbage keeps the field")
            << QByteArray("CompressionRatio=&H9x") << 5 << 5;
        QTest::newRow("hex without digits keeps the field")
            << QByteArray("CompressionRatio=&H") << 5 << 5;
    }
    // Loads a file holding only the one CompressionRatio line, over a field preset to "before".
    void compressionRatio() {
        QFETCH(QByteArray, line);
        QFETCH(int, before);
        QFETCH(int, expected);
        writeOptions(line);
        ZipDeclare.ProgramOptions.CompressionRatio = qint16(before);
        MsgBoxHook hook;
        LoadOptions();
        QCOMPARE(int(ZipDeclare.ProgramOptions.CompressionRatio), expected);
    }

    void windowPosition_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("before");
        // Unlike CompressionRatio, 0, a missing key and text all centre the window. Only an
        // out-of-range number keeps the field.
        QTest::addColumn<int>("expected"); // -99999 = centred
        QTest::newRow("0 centres") << QByteArray("Xpos=0") << 77 << -99999;
        QTest::newRow("missing centres") << QByteArray() << 77 << -99999;
        QTest::newRow("text centres") << QByteArray("Xpos=abc") << 77 << -99999;
        QTest::newRow("negative stays") << QByteArray("Xpos=-150") << 77 << -150;
        // Halves round to the even neighbour: 1234.5 gives 1234 and 1235.5 gives 1236.
        QTest::newRow("rounded to even") << QByteArray("Xpos=1234.5") << 77 << 1234;
        QTest::newRow("rounded") << QByteArray("Xpos=1235.5") << 77 << 1236;
        QTest::newRow("too big keeps the field") << QByteArray("Xpos=99999") << 77 << 77;
        QTest::newRow("hex") << QByteArray("Xpos=&H12C") << 77 << 300;
        // &HFF38 is 65336 as 16 bits, minus 65536, giving -200. With the trailing & it stays 65336
        // as a Long, too big for the field, so 77 is kept. &H10000 is 65536, one past 16 bits.
        QTest::newRow("hex FF38 is an Integer") << QByteArray("Xpos=&HFF38") << 77 << -200;
        QTest::newRow("hex as a Long") << QByteArray("Xpos=&HFF38&") << 77 << 77;
        QTest::newRow("hex too big keeps the field") << QByteArray("Xpos=&H10000") << 77 << 77;
        QTest::newRow("hex past a Long keeps the field")
            << QByteArray("Xpos=&H100000000") << 77 << 77;
    }
    void windowPosition() {
        QFETCH(QByteArray, line);
        QFETCH(int, before);
        QFETCH(int, expected);
        writeOptions(line);
        QMainWindow window;
        // A 500-pixel-wide window here, so the centred value below uses 500.
        window.resize(500, 300);
        ZipDeclare.Mainform = &window;
        ZipDeclare.ProgramOptions.Xpos = qint16(before);
        MsgBoxHook hook;
        LoadOptions();
        // Turns the marker into the centring formula for this screen and window.
        if (expected == -99999) {
            const int screenW =
                form_runtime::pixelsToTwips(QGuiApplication::primaryScreen()->geometry().width());
            expected = screenW / 2 - form_runtime::pixelsToTwips(500) / 2;
        }
        QCOMPARE(int(ZipDeclare.ProgramOptions.Xpos), expected);
    }

    // A TempDir that is not a full path would be found from the current folder, whichever that
    // is: the default is used, the user is told once a run, and nothing is made where it
    // pointed.
    void relativeTempDirIsReplacedByTheDefault_data() {
        // Each case lacks a drive or a root: dots, a bare name, a root without a drive, and a
        // drive without a root.
        QTest::addColumn<QString>("stored");
        QTest::newRow("..") << "..";
        QTest::newRow(".") << ".";
        QTest::newRow("a bare name") << "temp";
        QTest::newRow("from the drive's root") << "\\scratch\\";
        QTest::newRow("a drive without its root") << "C:scratch";
    }
    void relativeTempDirIsReplacedByTheDefault() {
        QFETCH(QString, stored);
        // Removed first, so the check below proves that loading made nothing at C:\scratch.
        QDir(driveC() + QStringLiteral("/scratch")).removeRecursively();
        writeOptions("TempDir=" + stored.toLatin1());
        // The message quotes the stored value exactly and names the default that replaces it.
        const QString text = QStringLiteral("The temporary folder \"") + stored +
                             QStringLiteral("\" set in BRANWY.INI is not a full path with a drive. "
                                            "The folder C:\\PROG\\temp\\ is used instead.");
        {
            MsgBoxHook hook;
            // One OK is queued for the single box expected.
            hook.answer(vb::vbOK);
            LoadOptions();
            QCOMPARE(hook.boxes().size(), 1);
            QCOMPARE(hook.boxes()[0].text, text);
            QCOMPARE(hook.boxes()[0].icon(), vb::vbExclamation);
        }
        QCOMPARE(ZipDeclare.ProgramOptions.TempDir, QStringLiteral("C:\\PROG\\temp\\"));
        QVERIFY(platform::FolderExists(QStringLiteral("C:\\PROG\\temp")));
        // Nothing is made at the drive's root or under the current folder C:\PROG, whichever way
        // the stored path would resolve.
        QVERIFY(!QFileInfo::exists(driveC() + QStringLiteral("/scratch")));
        QVERIFY(!QFileInfo::exists(driveC() + QStringLiteral("/PROG/scratch")));
        {
            MsgBoxHook hook; // the options dialog's Cancel loads again: said once a run
            LoadOptions();
            QVERIFY(hook.boxes().isEmpty());
        }
        QCOMPARE(ZipDeclare.ProgramOptions.TempDir, QStringLiteral("C:\\PROG\\temp\\"));
    }

    void pathOfProgramAtADriveRootGetsOneBackslash() {
        platform::ChDir(QStringLiteral("C:\\"));
        MsgBoxHook hook;
        LoadOptions();
        QCOMPARE(ZipDeclare.ProgramOptions.PathOfProgram, QStringLiteral("C:\\"));
        QCOMPARE(ZipDeclare.ProgramOptions.TempDir, QStringLiteral("C:\\temp\\"));
    }

    void plainPasswordIsUsedThenStoredProtected() {
        // The stored plain password has spaces on both sides; loading trims them.
        writeOptions("Password=  my secret  ");
        MsgBoxHook hook;
        LoadOptions();
        QCOMPARE(ZipDeclare.ProgramOptions.Password, QStringLiteral("my secret"));

        // What the options dialog's Save writes.
        const QString stored = ConvertPassword(ZipDeclare.ProgramOptions.Password, true);
        // The protected form is not empty, does not hold the plain text, and the platform
        // recognises it as protected.
        QVERIFY(!stored.isEmpty());
        QVERIFY(!stored.contains(QLatin1String("my secret")));
        QVERIFY(platform::isProtectedSecret(stored));
        // Writes the protected value into [Options] of the settings file. A non-zero result means
        // the write succeeded.
        SetIniSection(QStringLiteral("Options"), QString::fromUtf16(SettingsFileName));
        QVERIFY(WriteIniString(QStringLiteral("Password"), stored) != 0);
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("my secret"));

        // Cleared and loaded again, the password is read back from its protected form as plain
        // text, so loading accepts both the plain and the protected forms.
        ZipDeclare.ProgramOptions.Password.clear();
        LoadOptions();
        QCOMPARE(ZipDeclare.ProgramOptions.Password, QStringLiteral("my secret"));
    }

    void convertPassword() {
        // Empty stays empty in both directions, and a value that is not protected is returned
        // unchanged when reading.
        QCOMPARE(ConvertPassword(QString(), true), QString());
        QCOMPARE(ConvertPassword(QString(), false), QString());
        QCOMPARE(ConvertPassword(QStringLiteral("plain"), false), QStringLiteral("plain"));
        // A round trip with non-ASCII letters comes back unchanged.
        const QString stored = ConvertPassword(QStringLiteral("pässwörd"), true);
        QCOMPARE(ConvertPassword(stored, false), QStringLiteral("pässwörd"));
        // Damaged (or another user's): an empty password.
        QString damaged = stored;
        // Changes one character near the end, picking A or B so that it always differs from the
        // original.
        damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == u'A' ? u'B' : u'A';
        QCOMPARE(ConvertPassword(damaged, false), QString());
    }

    void applyZipOptionsPushesTheOptions() {
        QVERIFY(QDir().mkpath(driveC() + QStringLiteral("/ARCH")));
        ZipEngine engine;
        // All four switches start true, so the checks below show that applying the options sets
        // them.
        engine.setAddHiddenFiles(true);
        engine.setSubfolderSwitchA(true);
        engine.setSubfolderSwitchB(true);
        engine.setUseStoredPaths(true);
        ZipDeclare.MainXz = &engine;
        ProgramOptionsType &o = ZipDeclare.ProgramOptions;
        o.PathOfProgram = QStringLiteral("C:\\PROG\\");
        o.CompressionRatio = 3;
        o.TemporaryFile = true;
        o.TempDir = QStringLiteral("C:\\PROG\\temp\\");
        o.DefaultExtractDirectory = QStringLiteral("C:\\PROG\\unzipped\\");
        o.DefaultDirectory = QStringLiteral("C:\\ARCH\\");
        o.Password = QStringLiteral("pw");
        o.EncryptFiles = false;
        // The current drive is Z:, so the check on drive C shows its folder changes without the
        // drive being switched.
        platform::ChDrive(QStringLiteral("Z:"));

        MsgBoxHook hook;
        ApplyZipOptions();
        QCOMPARE(engine.PackingLevel(), 3);
        QCOMPARE(engine.UseScratchFile(), true);
        QCOMPARE(engine.ScratchFolder(), QStringLiteral("C:\\PROG\\temp\\"));
        QCOMPARE(engine.EntryPassword(), QString()); // not encrypting: no password
        QCOMPARE(engine.TargetFolder(), QStringLiteral("C:\\PROG\\unzipped\\"));
        // The include options are still false from init's reset, and all four switches come out
        // false.
        QCOMPARE(engine.AddHiddenFiles(), false);
        QCOMPARE(engine.SubfolderSwitchA(), false);
        QCOMPARE(engine.UseStoredPaths(), false);
        QCOMPARE(engine.SubfolderSwitchB(), false);
        // Drive C's current folder becomes DefaultDirectory without its final backslash.
        QCOMPARE(platform::CurDir(QStringLiteral("C")), QStringLiteral("C:\\ARCH"));
        QVERIFY(platform::CurDir().startsWith(QLatin1String("Z:"))); // drive not switched
        // The help file is PathOfProgram followed by BRANNOWAY.HLP.
        QCOMPARE(ZipDeclare.HelpFile, QStringLiteral("C:\\PROG\\BRANNOWAY.HLP"));

        // With encryption on, the password reaches the engine. A level of 0 is passed as 0, with
        // none of loading's 0-to-6 mapping.
        o.EncryptFiles = true;
        o.CompressionRatio = 0;
        ApplyZipOptions();
        QCOMPARE(engine.EntryPassword(), QStringLiteral("pw"));
        QCOMPARE(engine.PackingLevel(), 0);
    }

    void applyZipOptionsReportsAFailingStepAndGoesOn() {
        ZipEngine engine;
        ZipDeclare.MainXz = &engine;
        ZipDeclare.ProgramOptions.PathOfProgram = QStringLiteral("C:\\PROG\\");
        // A default folder that does not exist makes the change of folder fail.
        ZipDeclare.ProgramOptions.DefaultDirectory = QStringLiteral("C:\\NOT THERE\\");
        ZipDeclare.ProgramOptions.CompressionRatio = 8;
        MsgBoxHook hook;
        hook.answer(vb::vbOK);
        ApplyZipOptions();
        // The failure shows as one critical box with the error's text. Later work still happens:
        // the engine gets level 8 and the help file is set.
        QCOMPARE(hook.boxes().size(), 1);
        QCOMPARE(hook.boxes()[0].text, QStringLiteral("Path Not found"));
        QCOMPARE(hook.boxes()[0].icon(), vb::vbCritical);
        QCOMPARE(engine.PackingLevel(), 8);
        QCOMPARE(ZipDeclare.HelpFile, QStringLiteral("C:\\PROG\\BRANNOWAY.HLP"));
    }

    void applyZipOptionsWithoutAnEngine() {
        // No engine is set, since init reset MainXz, so each engine step fails on its own.
        ZipDeclare.ProgramOptions.PathOfProgram = QStringLiteral("C:\\PROG\\");
        ZipDeclare.ProgramOptions.DefaultDirectory = QStringLiteral("C:\\PROG\\");
        MsgBoxHook hook;
        // Nine OK answers, one for each failing step's box.
        for (int i = 0; i < 9; ++i) {
            hook.answer(vb::vbOK);
        }
        ApplyZipOptions();
        QCOMPARE(hook.boxes().size(), 9); // one per engine step
        QCOMPARE(hook.boxes()[0].text,
                 QStringLiteral("Object variable or With block variable not set"));
        // The steps that need no engine still run: the folder is changed and the help file is set.
        QCOMPARE(platform::CurDir(QStringLiteral("C")), QStringLiteral("C:\\PROG"));
        QCOMPARE(ZipDeclare.HelpFile, QStringLiteral("C:\\PROG\\BRANNOWAY.HLP"));
    }
};

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
