// Kestrova's option loader: the defaults, the folders it makes, the default archive folder's
// two messages, and the values the main program's options dialog writes.
#include "KestrovaTestSupport.h"

#include "download_handler/Kestrova.h"

using core::ZipDeclare;
using namespace kestrovatest;

// Each test stores keys with setting(), runs download_handler::LoadOptions() and then checks
// ZipDeclare.ProgramOptions, the folders on disk, the current folder and the message boxes that
// MsgBoxHook records.
class TestOptions : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init() before every test function and before each data row, so every case
    // starts from the state freshMachine() leaves and not from what an earlier case stored or
    // made.
    void init() { freshMachine(); }

    void withoutSettingsEveryDefault() {
        // The hook is made before LoadOptions so that any box is recorded; the last check of the
        // test expects that no box was shown.
        form_runtime::MsgBoxHook boxes;
        download_handler::LoadOptions();
        const auto &o = ZipDeclare.ProgramOptions;
        QCOMPARE(o.PathOfProgram, ProgramFolder);
        QCOMPARE(o.TempDir, TempFolder);
        // With no settings, DefaultDirectory is built from PathOfProgram by adding "archives\", so
        // it ends in a backslash.
        QCOMPARE(o.DefaultDirectory, ProgramFolder + "archives\\");
        QCOMPARE(o.DefaultExtractDirectory, ExtractFolder);
        QCOMPARE(o.ModeForZIP, QStringLiteral("Prompt"));
        QCOMPARE(o.ModeForEXE, QStringLiteral("Prompt"));
        QVERIFY(o.CopyZIP);
        QVERIFY(o.CopyEXE);
        QCOMPARE(o.ZIPFolder, ZipFolder);
        QCOMPARE(o.EXEFolder, ExeFolder);
        QVERIFY(!o.RenameOption);
        // The download folders, the temporary folder and the extraction folder are made.
        QVERIFY(platform::FolderExists(ZipFolder));
        QVERIFY(platform::FolderExists(ExeFolder));
        QVERIFY(platform::FolderExists(TempFolder));
        QVERIFY(platform::FolderExists(ExtractFolder));
        // The existing default archive folder became the current folder.
        QCOMPARE(platform::CurDir(), ProgramFolder + "archives");
        QVERIFY(boxes.boxes().isEmpty());
    }

    void readsWhatTheOptionsDialogSaved() {
        // Save writes every key, flags as "true"/"false" and folders as picked (ending in "\").
        for (const char *sub : {"dl zip", "dl exe", "tmp", "arch", "out"}) {
            // The folders are made beforehand, so LoadOptions finds them and has no reason to
            // create anything or ask about them; host() gives the same path on the host's file
            // system.
            QVERIFY(QDir().mkpath(host(ProgramFolder + "elsewhere\\" + sub)));
        }
        const QString base = ProgramFolder + "elsewhere\\";
        // This is stored without a trailing backslash; the check on PathOfProgram below expects
        // one to be added.
        setting("Options", "PathOfProgram", "C:\\BRANWY");
        // CompressionRatio and Password are keys the loader does not read; they are stored only to
        // show that they change nothing.
        setting("Options", "CompressionRatio", "999");
        setting("Options", "TempDir", base + "tmp\\");
        setting("Options", "DefaultDirectory", base + "arch\\");
        setting("Options", "DefaultExtractDirectory", base + "out\\");
        setting("Options", "Password", "ignored by Kestrova");
        // A lower-case mode that is not one of the defaults checks that the value is kept as
        // stored, without being checked or re-cased.
        setting("Kestrova", "ModeForZIP", "decompress");
        setting("Kestrova", "ModeForEXE", "Run");
        setting("Kestrova", "CopyEXE", "false");
        setting("Kestrova", "CopyZIP", "true");
        setting("Kestrova", "EXEFolder", base + "dl exe\\");
        setting("Kestrova", "ZIPFolder", base + "dl zip\\");
        setting("Kestrova", "RenameOption", "true");
        form_runtime::MsgBoxHook boxes;
        download_handler::LoadOptions();
        const auto &o = ZipDeclare.ProgramOptions;
        QCOMPARE(o.PathOfProgram, ProgramFolder); // "\" appended
        QCOMPARE(o.TempDir, base + "tmp\\");
        QCOMPARE(o.DefaultDirectory, base + "arch\\");
        QCOMPARE(o.DefaultExtractDirectory, base + "out\\");
        QCOMPARE(o.ModeForZIP, QStringLiteral("decompress")); // as stored, case included
        QCOMPARE(o.ModeForEXE, QStringLiteral("Run"));
        QVERIFY(!o.CopyEXE);
        QVERIFY(o.CopyZIP);
        QCOMPARE(o.EXEFolder, base + "dl exe\\");
        QCOMPARE(o.ZIPFolder, base + "dl zip\\");
        QVERIFY(o.RenameOption);
        QCOMPARE(o.Password, QString()); // Kestrova reads no other key
        // The current folder follows the stored DefaultDirectory without its trailing backslash.
        QCOMPARE(platform::CurDir(), base + "arch");
        // Nothing is made under c:\downloads\ for folders that exist elsewhere.
        QVERIFY(!platform::FolderExists(QStringLiteral("c:\\downloads\\")));
        QVERIFY(boxes.boxes().isEmpty());
    }

    void readsWhatTheMainProgramsSaveWrites() {
        // The main program's own Save, then Kestrova's loader: every value comes back as set.
        const QString base = ProgramFolder + "elsewhere\\";
        for (const char *sub : {"dl zip", "dl exe", "tmp", "arch", "out"}) {
            QVERIFY(QDir().mkpath(host(base + sub)));
        }
        // o is a reference into ZipDeclare, so after ZipDeclare is reset it shows the reloaded
        // values, while saved keeps a copy made before the reset.
        auto &o = ZipDeclare.ProgramOptions;
        o.PathOfProgram = ProgramFolder;
        o.TempDir = base + "tmp\\";
        o.DefaultDirectory = base + "arch\\";
        o.DefaultExtractDirectory = base + "out\\";
        // An arbitrary mode string checks that the round trip keeps any text, not only known
        // modes.
        o.ModeForZIP = "Runbrannoway";
        o.ModeForEXE = "Run";
        o.CopyZIP = false;
        o.CopyEXE = true;
        o.ZIPFolder = base + "dl zip\\";
        o.EXEFolder = base + "dl exe\\";
        o.RenameOption = true;
        // CompressionRatio is written by SaveOptions but is not compared after loading.
        o.CompressionRatio = 6;
        QVERIFY(core::SaveOptions());
        const core::ProgramOptionsType saved = o;
        // The options and core::Win32ini are both reset, so every compared value has to come back
        // through what SaveOptions wrote and not from memory.
        ZipDeclare = {};
        core::Win32ini = {};
        form_runtime::MsgBoxHook boxes;
        download_handler::LoadOptions();
        QCOMPARE(o.PathOfProgram, saved.PathOfProgram);
        QCOMPARE(o.TempDir, saved.TempDir);
        QCOMPARE(o.DefaultDirectory, saved.DefaultDirectory);
        QCOMPARE(o.DefaultExtractDirectory, saved.DefaultExtractDirectory);
        QCOMPARE(o.ModeForZIP, saved.ModeForZIP);
        QCOMPARE(o.ModeForEXE, saved.ModeForEXE);
        QCOMPARE(o.CopyZIP, saved.CopyZIP);
        QCOMPARE(o.CopyEXE, saved.CopyEXE);
        QCOMPARE(o.ZIPFolder, saved.ZIPFolder);
        QCOMPARE(o.EXEFolder, saved.EXEFolder);
        QCOMPARE(o.RenameOption, saved.RenameOption);
        QVERIFY(boxes.boxes().isEmpty());
    }

    void emptyValuesAndFlags_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("flag");
        // The same text is stored in both CopyZIP and RenameOption; the rows show that case and
        // surrounding blanks are ignored, that "YES", "-1" and "  on " read as true, and that
        // empty and "no" read as false.
        QTest::newRow("empty: false") << "" << false;
        QTest::newRow("yes") << "YES" << true;
        QTest::newRow("-1") << "-1" << true;
        QTest::newRow("on, blanks") << "  on " << true;
        QTest::newRow("no") << "no" << false;
    }
    void emptyValuesAndFlags() {
        QFETCH(QString, stored);
        QFETCH(bool, flag);
        // Empty values fall back to the same defaults as missing keys: "Prompt" and ZipFolder.
        setting("Kestrova", "ModeForZIP", "");
        setting("Kestrova", "ZIPFolder", "");
        setting("Kestrova", "CopyZIP", stored);
        setting("Kestrova", "RenameOption", stored);
        download_handler::LoadOptions();
        const auto &o = ZipDeclare.ProgramOptions;
        QCOMPARE(o.ModeForZIP, QStringLiteral("Prompt"));
        QCOMPARE(o.ZIPFolder, ZipFolder);
        QCOMPARE(o.CopyZIP, flag);
        QCOMPARE(o.RenameOption, flag);
    }

    void defaultArchiveFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("answer"); // 0: no question
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("current");
        // "archives\" has no drive, so the loader only reports it in an OK box and does not change
        // folder; the current folder stays the program folder without its trailing "\".
        QTest::newRow("no drive") << "archives\\" << 0
                                  << "Default ZIP file Folder name invalid, please reset it in "
                                     "your Options."
                                  << ProgramFolder.chopped(1);
        QTest::newRow("missing, made")
            << "C:\\My Archives\\" << int(vb::vbYes)
            << "Default Zip file Folder \"C:\\My Archives\\\" does not exist do you want to "
               "create it?"
            << "C:\\My Archives";
        QTest::newRow("missing, left")
            << "C:\\My Archives\\" << int(vb::vbNo)
            << "Default Zip file Folder \"C:\\My Archives\\\" does not exist do you want to "
               "create it?"
            << ProgramFolder.chopped(1);
        // Its parent "C:\no such" does not exist, so even a Yes leaves the folder missing and the
        // current folder unchanged.
        QTest::newRow("cannot be made") << "C:\\no such\\deeper\\" << int(vb::vbYes)
                                        << "Default Zip file Folder \"C:\\no such\\deeper\\\" "
                                           "does not exist do you want to create it?"
                                        << ProgramFolder.chopped(1);
    }
    void defaultArchiveFolder() {
        QFETCH(QString, folder);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(QString, current);
        // Removed before every row, because the "missing, made" row creates it and a later row
        // expects it to be missing.
        removeTree("C:\\My Archives");
        setting("Options", "DefaultDirectory", folder);
        form_runtime::MsgBoxHook boxes;
        // The OK-only row still needs an answer for the box, so it gets vbOK.
        boxes.answer(answer ? answer : int(vb::vbOK));
        download_handler::LoadOptions();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, message);
        QCOMPARE(boxes.boxes()[0].buttons, answer ? vb::vbYesNo : vb::vbOKOnly);
        QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Brannoway Drovanel"));
        QCOMPARE(platform::CurDir(), current);
        if (answer != 0) {
            // The folder exists afterwards only when the answer was Yes and its parent could hold
            // it.
            QCOMPARE(platform::FolderExists(folder),
                     answer == vb::vbYes && !folder.contains("no such"));
        }
        // Loading went on after the box.
        QCOMPARE(ZipDeclare.ProgramOptions.ZIPFolder, ZipFolder);
    }

    // Kestrova reads the settings file as the main program does: a TempDir that is not a full
    // path with a drive is not used; it says so and takes the default.
    void relativeTempDirIsReplacedByTheDefault() {
        // ".." has no drive, so it does not count as a full path.
        setting("Options", "TempDir", "..");
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        download_handler::LoadOptions();
        // The default replaces the relative value, and the message names both the stored value and
        // the folder used instead.
        QCOMPARE(ZipDeclare.ProgramOptions.TempDir, TempFolder);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text,
                 QStringLiteral("The temporary folder \"..\" set in BRANWY.INI is not a full "
                                "path with a drive. The folder C:\\BRANWY\\temp\\ is used "
                                "instead."));
        QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Brannoway Drovanel"));
        // The default temporary folder that replaces the bad value is created.
        QVERIFY(platform::FolderExists(TempFolder));
    }

    void foldersThatCannotBeMadeStayMissing() {
        setting("Options", "TempDir", "C:\\no such\\temp\\");
        setting("Kestrova", "ZIPFolder", "C:\\no such\\zip\\");
        setting("Kestrova", "EXEFolder", "Q:\\exe\\");
        form_runtime::MsgBoxHook boxes;
        download_handler::LoadOptions();
        // Neither the temporary nor the ZIP folder is made, and neither is their missing parent,
        // so the loader creates only the last folder of a path.
        QVERIFY(!platform::FolderExists("C:\\no such\\"));
        // "c:\downloads\" is made before a missing EXE folder, wherever that is.
        QVERIFY(platform::FolderExists("c:\\downloads\\"));
        // The EXE folder is kept as stored even when it could not be created.
        QCOMPARE(ZipDeclare.ProgramOptions.EXEFolder, QStringLiteral("Q:\\exe\\"));
        // Folders that cannot be made produce no message box.
        QVERIFY(boxes.boxes().isEmpty());
    }
};

// QTEST_MAIN supplies main(), which runs the private slots in the order they are declared and
// feeds each test the rows from its _data function.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
