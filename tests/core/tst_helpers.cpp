// Shared path, file-dialog, folder-picker and shell helpers (the temporary folder has tests of
// its own).
#include "core/APIFolderBrowse.h"
#include "core/CommonDialog.h"
#include "core/UniError.h"
#include "core/ZipDeclare.h"
#include "core/web_pg.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"
#include "support/ModalTest.h"
#include "zip_engine/ZipEngine.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace core;
using form_runtime::MsgBoxHook;

namespace {
QString driveC() {
    return platform::toHostPath(QStringLiteral("C:\\"));
}

// Creates the file, or empties an existing one, and writes a single byte. A failed QVERIFY here
// only returns from this helper, so the calling test keeps running after the failure is recorded.
void touch(const QString &hostPath) {
    QFile file(hostPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}
} // namespace

// Each private slot is one test, and QtTest runs them in the order they are declared. Slots ending
// in _data supply the rows for the slot of the same name without the suffix.
class TestHelpers : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test rather than before every test.
    void initTestCase() { InstallErrorReporter(); }

    // Runs before every test. It resets the shared program state and returns to C:\, because the
    // helpers read ZipDeclare and some tests leave the current drive and folder changed, for
    // example chooseZipFileModes ends in C:\ARCHIVES.
    void init() {
        ZipDeclare = {};
        platform::ChDrive(QStringLiteral("C:"));
        platform::ChDir(QStringLiteral("C:\\"));
    }

    // Paths are split at their last backslash, and the folder loses its trailing backslash:
    // "C:\b.zip" gives "C:" and "b.zip". A path with no backslash, even one split by forward
    // slashes, gives two empty parts.
    void pathParts_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("file in folder") << "C:\\a\\b.zip"
                                        << "C:\\a"
                                        << "b.zip";
        QTest::newRow("file at root") << "C:\\b.zip"
                                      << "C:"
                                      << "b.zip";
        QTest::newRow("bare name") << "b.zip"
                                   << ""
                                   << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("ends in backslash") << "C:\\a\\"
                                           << "C:\\a"
                                           << "";
        QTest::newRow("deep, blanks") << "C:\\My Files\\x y\\z.zip"
                                      << "C:\\My Files\\x y"
                                      << "z.zip";
        QTest::newRow("slash is no separator") << "C:/a/b.zip"
                                               << ""
                                               << "";
    }
    // Both splitters get the same row, so each row shows how folder and name relate for one input.
    void pathParts() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QCOMPARE(GetFolderPart(path), folder);
        QCOMPARE(GetFileNamePart(path), name);
    }

    // CountFiles counts the non-empty pieces of a CR-separated list but never returns less than 1.
    // "\r\r" has no non-empty piece and still gives 1, and "C:\a\r\rC:\b" gives 2 because the
    // empty middle piece is not counted.
    void countFiles_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("count");
        QTest::newRow("three, trailing CR") << "C:\\a\rC:\\b\rC:\\c\r" << 3;
        QTest::newRow("three, no trailing CR") << "C:\\a\rC:\\b\rC:\\c" << 3;
        QTest::newRow("blanks in paths") << "C:\\my file.txt\rC:\\other file.txt\r" << 2;
        QTest::newRow("one") << "C:\\a.txt" << 1;
        QTest::newRow("empty list") << "" << 1;
        QTest::newRow("only CRs") << "\r\r" << 1;
        QTest::newRow("empty pieces between") << "C:\\a\r\rC:\\b" << 2;
    }
    void countFiles() {
        QFETCH(QString, list);
        QFETCH(int, count);
        // The result is cast to int so that QCOMPARE compares values of the same type.
        QCOMPARE(int(CountFiles(list)), count);
    }

    // Any non-zero value, -1 included, becomes 1. The expected values are written as qint16
    // because that is the type BoolToInt returns.
    void boolToInt() {
        QCOMPARE(BoolToInt(-1), qint16(1));
        QCOMPARE(BoolToInt(1), qint16(1));
        QCOMPARE(BoolToInt(true), qint16(1));
        QCOMPARE(BoolToInt(0), qint16(0));
        QCOMPARE(BoolToInt(false), qint16(0));
    }

    // These forms all count as the same path: a different letter case, a trailing backslash, a
    // ".." segment, or a route through Z:. Two empty paths count as different.
    void samePath_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("letter case") << "C:\\Dl\\A.zip"
                                     << "c:\\DL\\a.ZIP" << true;
        QTest::newRow("trailing backslash") << "C:\\DL\\"
                                            << "C:\\DL" << true;
        QTest::newRow("dot dot") << "C:\\DL\\SUB\\..\\A.ZIP"
                                 << "C:\\DL\\A.ZIP" << true;
        QTest::newRow("through Z:") << "C:\\DL\\A.ZIP"
                                    << "<Z>\\DL\\A.ZIP" << true;
        QTest::newRow("other file") << "C:\\DL\\A.ZIP"
                                    << "C:\\DL\\B.ZIP" << false;
        QTest::newRow("empty") << ""
                               << "" << false;
    }
    void samePath() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        // A real folder and file are created first so that the rows name paths that exist. The
        // comparison is then made in both orders to check that it is symmetric.
        QVERIFY(QDir().mkpath(driveC() + QStringLiteral("/DL/SUB")));
        touch(driveC() + QStringLiteral("/DL/A.ZIP"));
        // The <Z> marker becomes "Z:" followed by drive C's host folder written with backslashes.
        // That row then reaches the host file of C:\DL\A.ZIP through drive Z:.
        b.replace(QStringLiteral("<Z>"),
                  QStringLiteral("Z:") + driveC().replace(QLatin1Char('/'), QLatin1Char('\\')));
        QCOMPARE(isSamePath(a, b), same);
        QCOMPARE(isSamePath(b, a), same);
    }

    // The mode picks the dialog title. Modes 0, 2 and 3 show a dialog for opening, testing or
    // fixing an archive. Any other mode, 1 and -1 included, shows no dialog and returns an empty
    // string.
    void chooseZipFileModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("title");
        QTest::newRow("0 open") << 0 << "Open Archive";
        QTest::newRow("2 test") << 2 << "Test Archive";
        QTest::newRow("3 fix") << 3 << "Fix Archive";
        QTest::newRow("1 none") << 1 << "";
        QTest::newRow("4 none") << 4 << "";
        QTest::newRow("-1 none") << -1 << "";
    }
    void chooseZipFileModes() {
        QFETCH(int, mode);
        QFETCH(QString, title);
        const QString host = driveC() + QStringLiteral("/ARCHIVES");
        QVERIFY(QDir().mkpath(host));
        touch(host + QStringLiteral("/Some.zip"));
        // The dialog must open in DefaultDirectory, not at the zip dialog's earlier FileName and
        // not at the files dialog's InitDir.
        ZipDeclare.ProgramOptions.DefaultDirectory = QStringLiteral("C:\\ARCHIVES\\");
        CommonDialog zipDialog;
        zipDialog.Filter = QStringLiteral("Zip Files (*.zip)|*.zip");
        zipDialog.DefaultExt = QStringLiteral("zip");
        zipDialog.FileName = QStringLiteral("C:\\OLD.ZIP");
        CommonDialog filesDialog;
        filesDialog.InitDir = QStringLiteral("C:\\SOMEWHERE");
        // ChooseZipFile reaches both dialogs through ZipDeclare's pointers, so the locals must
        // live until the call returns.
        ZipDeclare.SelectZipDialog = &zipDialog;
        ZipDeclare.SelectFilesDialog = &filesDialog;

        FileDialogHook dialogs;
        // A file to choose is queued only for rows that expect a dialog. The other rows must show
        // none at all.
        if (!title.isEmpty()) {
            dialogs.choose(host + QStringLiteral("/Some.zip"));
        }
        const QString chosen = ChooseZipFile(mode);
        // The files dialog's InitDir is cleared in every mode, including the modes that show no
        // dialog.
        QCOMPARE(filesDialog.InitDir, QString());
        if (title.isEmpty()) {
            QCOMPARE(chosen, QString());
            QVERIFY(dialogs.shown().isEmpty());
            return;
        }
        QCOMPARE(chosen, QStringLiteral("C:\\ARCHIVES\\Some.zip"));
        // The chosen file, in Windows form, is also stored back into the zip dialog's FileName.
        QCOMPARE(zipDialog.FileName, chosen);
        QCOMPARE(dialogs.shown().size(), 1);
        const FileDialogRecord &shown = dialogs.shown()[0];
        QCOMPARE(shown.title, title);
        QCOMPARE(shown.kind, FileDialogRecord::OpenFile);
        QCOMPARE(shown.hostFolder, host); // opens in DefaultDirectory
        QCOMPARE(shown.flags, 4108);
        QCOMPARE(shown.filters, QStringList{QStringLiteral("Zip Files (*.zip)")});
        // DefaultDirectory became the current drive and folder; the dialog did not change it.
        QCOMPARE(platform::CurDir(), QStringLiteral("C:\\ARCHIVES"));
    }

    void realDialogOpensInDefaultDirectory_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("chosen by name") << "Real.zip";
        QTest::newRow("typed without extension") << "Real";
    }
    // This test drives a real QFileDialog instead of the hook. ModalDriver hands the callback the
    // modal widget when it appears; the callback checks the title, starting folder, filter and
    // mode, then types a name and presses Return. The row typed without an extension still expects
    // Real.zip, and the zip dialog's DefaultExt is "zip".
    void realDialogOpensInDefaultDirectory() {
        QFETCH(QString, typed);
        const QString host = driveC() + QStringLiteral("/REALDLG");
        QVERIFY(QDir().mkpath(host));
        touch(host + QStringLiteral("/Real.zip"));
        touch(host + QStringLiteral("/other.txt"));
        ZipDeclare.ProgramOptions.DefaultDirectory = QStringLiteral("C:\\REALDLG\\");
        QWidget owner;
        CommonDialog zipDialog(&owner);
        zipDialog.Filter = QStringLiteral("Zip Files (*.zip)|*.zip");
        zipDialog.DefaultExt = QStringLiteral("zip");
        ZipDeclare.SelectZipDialog = &zipDialog;
        CommonDialog filesDialog;
        ZipDeclare.SelectFilesDialog = &filesDialog;

        test_support::ModalDriver driver([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Test Archive"));
            // Both folders are made canonical before comparing, so that two spellings of one
            // folder compare equal.
            QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(host).canonicalPath());
            QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("Zip Files (*.zip)")});
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(typed);
            QTest::keyClick(name, Qt::Key_Return);
        });
        const QString chosen = ChooseZipFile(2);
        // Without this check, a dialog that never appeared would leave the callback's checks unrun
        // and the test would still pass.
        QVERIFY(driver.ran());
        QCOMPARE(chosen, QStringLiteral("C:\\REALDLG\\Real.zip"));
    }

    // Cancelling gives an empty string, yet the dialog still counts as shown exactly once.
    void chooseZipFileCancelledGivesEmpty() {
        QVERIFY(QDir().mkpath(driveC() + QStringLiteral("/ARCHIVES")));
        ZipDeclare.ProgramOptions.DefaultDirectory = QStringLiteral("C:\\ARCHIVES\\");
        CommonDialog zipDialog;
        zipDialog.FileName = QStringLiteral("C:\\OLD.ZIP");
        ZipDeclare.SelectZipDialog = &zipDialog;
        CommonDialog filesDialog;
        ZipDeclare.SelectFilesDialog = &filesDialog;
        FileDialogHook dialogs;
        dialogs.cancel();
        QCOMPARE(ChooseZipFile(0), QString());
        QCOMPARE(dialogs.shown().size(), 1);
    }

    // When DefaultDirectory is missing, a single "Path Not found" box appears and is answered OK.
    // The dialog then opens in the current folder, which the ChDir above set to C:\CURRENT.
    void chooseZipFileWithMissingDefaultDirectoryReportsAndStillShows() {
        QVERIFY(QDir().mkpath(driveC() + QStringLiteral("/CURRENT")));
        platform::ChDir(QStringLiteral("C:\\CURRENT"));
        ZipDeclare.ProgramOptions.DefaultDirectory = QStringLiteral("C:\\GONE\\");
        CommonDialog zipDialog;
        ZipDeclare.SelectZipDialog = &zipDialog;
        CommonDialog filesDialog;
        ZipDeclare.SelectFilesDialog = &filesDialog;
        MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        FileDialogHook dialogs;
        dialogs.cancel();
        QCOMPARE(ChooseZipFile(0), QString());
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QStringLiteral("Path Not found"));
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].hostFolder, driveC() + QStringLiteral("/CURRENT"));
    }

    void chooseZipFileOutsideDriveC() {
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        touch(outside.filePath(QStringLiteral("x.zip")));
        QVERIFY(QDir().mkpath(driveC() + QStringLiteral("/ARCHIVES")));
        ZipDeclare.ProgramOptions.DefaultDirectory = QStringLiteral("C:\\ARCHIVES\\");
        CommonDialog filesDialog;
        ZipDeclare.SelectFilesDialog = &filesDialog;
        FileDialogHook dialogs; // SelectZipDialog not set: ChooseZipFile's own dialog
        dialogs.choose(outside.filePath(QStringLiteral("x.zip")));
        const QString chosen = ChooseZipFile(0);
        QCOMPARE(chosen, platform::toWindowsPath(outside.filePath(QStringLiteral("x.zip"))));
        QVERIFY(chosen.startsWith(QLatin1String("Z:\\")));
        QCOMPARE(platform::toHostPath(chosen), outside.filePath(QStringLiteral("x.zip")));
    }

    // After ShowOpen, FileName holds the chosen file in Windows form, and the current folder is
    // now the folder of that file.
    void commonDialogChangesTheCurrentFolderUnlessAsked() {
        QVERIFY(QDir().mkpath(driveC() + QStringLiteral("/PICKED")));
        touch(driveC() + QStringLiteral("/PICKED/f.txt"));
        CommonDialog dialog;
        dialog.Filter = QStringLiteral("All Files *.*|*.*");
        dialog.InitDir = QStringLiteral("C:\\PICKED");
        FileDialogHook dialogs;
        dialogs.choose(driveC() + QStringLiteral("/PICKED/f.txt"));
        dialog.ShowOpen();
        QCOMPARE(dialog.FileName, QStringLiteral("C:\\PICKED\\f.txt"));
        QCOMPARE(platform::CurDir(), QStringLiteral("C:\\PICKED"));
        QCOMPARE(dialogs.shown()[0].hostFolder, driveC() + QStringLiteral("/PICKED"));
        // The pattern *.* becomes * in the Qt filter. It is added in parentheses after the
        // description, because this description has none.
        QCOMPARE(dialogs.shown()[0].filters, QStringList{QStringLiteral("All Files *.* (*)")});
    }

    // Each description|pattern pair becomes one Qt filter. Semicolons between patterns become
    // spaces, and the patterns take the place of any parenthesised part of the description. So
    // "Text (*.txt)|*.txt;*.TXT" gives "Text (*.txt *.TXT)", and an empty string gives no filters.
    void nameFilters() {
        QCOMPARE(qtNameFilters(QStringLiteral("Zip Files (*.zip)|*.zip|All Files *.*|*.*")),
                 (QStringList{QStringLiteral("Zip Files (*.zip)"),
                              QStringLiteral("All Files *.* (*)")}));
        QCOMPARE(qtNameFilters(QStringLiteral("Pictures|*.bmp;*.gif")),
                 QStringList{QStringLiteral("Pictures (*.bmp *.gif)")});
        QCOMPARE(qtNameFilters(QStringLiteral("Text (*.txt)|*.txt;*.TXT")),
                 QStringList{QStringLiteral("Text (*.txt *.TXT)")});
        QCOMPARE(qtNameFilters(QString()), QStringList());
    }

    // The returned Windows path always ends in exactly one backslash, whether the chosen host path
    // is the root itself or a folder written with or without a trailing slash.
    void pickFolder_data() {
        QTest::addColumn<QString>("relative"); // below drive C:'s host root; "" = the root
        QTest::addColumn<QString>("expected");
        QTest::newRow("drive root") << ""
                                    << "C:\\";
        QTest::newRow("folder") << "/DOWNLOADS"
                                << "C:\\DOWNLOADS\\";
        QTest::newRow("folder with trailing slash") << "/DOWNLOADS/"
                                                    << "C:\\DOWNLOADS\\";
    }
    void pickFolder() {
        QFETCH(QString, relative);
        QFETCH(QString, expected);
        QVERIFY(QDir().mkpath(driveC() + QStringLiteral("/DOWNLOADS")));
        FileDialogHook dialogs;
        dialogs.choose(driveC() + relative);
        // No parent widget is given.
        QCOMPARE(PickFolder(nullptr, QStringLiteral("Choose a folder")), expected);
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].kind, FileDialogRecord::PickFolder);
        QCOMPARE(dialogs.shown()[0].title, QStringLiteral("Choose a folder"));
    }

    void pickFolderCancelled() {
        FileDialogHook dialogs;
        dialogs.cancel();
        // Cancelling gives an empty string.
        QCOMPARE(PickFolder(nullptr, QStringLiteral("Choose")), QString());
    }

    // Both folders are fixed Windows paths without a trailing backslash.
    void systemFolders() {
        QCOMPARE(GetWindowsDir(), QStringLiteral("C:\\WINDOWS"));
        QCOMPARE(GetSystemDir(), QStringLiteral("C:\\WINDOWS\\SYSTEM"));
    }

    // The open handler takes the place of the platform's opener, so nothing is launched, and
    // returning true makes every open succeed. Results above 32 count as success and 32 or below
    // as failure.
    void shellOpenFileAndWebPage() {
        QStringList opened;
        platform::setOpenHandler([&](const QString &target) {
            opened.append(target);
            return true;
        });
        QVERIFY(QDir().mkpath(driveC() + QStringLiteral("/PROG")));
        touch(driveC() + QStringLiteral("/PROG/readme.txt"));
        QVERIFY(ShellOpenFile(QStringLiteral("C:\\PROG\\"), QStringLiteral("readme.txt"), nullptr) >
                32);
        QVERIFY(OpenWebPage(QStringLiteral("http://www.example.com/"), nullptr) > 32);
        QCOMPARE(opened.size(), 2);
        // ShellOpenFile joins the folder and the name and passes on the host path of the file,
        // while a web address is passed on unchanged.
        QCOMPARE(opened[0], driveC() + QStringLiteral("/PROG/readme.txt"));
        QCOMPARE(opened[1], QStringLiteral("http://www.example.com/"));

        MsgBoxHook hook; // failures show nothing and return the shell's code
        QVERIFY(ShellOpenFile(QStringLiteral("C:\\PROG\\"), QStringLiteral("missing.txt"),
                              nullptr) <= 32);
        QVERIFY(hook.boxes().isEmpty());
        // The empty function clears the handler so that it does not carry into later tests. A
        // failed check above returns first and skips this line.
        platform::setOpenHandler({});
    }

    // Every command that starts a program goes through startProgram: it runs the program in
    // the folder given; a Windows program without Wine gives the one message, whose Yes opens
    // the program's folder; every other failure is the run-time error of VB's Shell.
    void startProgramWithAndWithoutWine_data() {
        // Each row gives whether Wine is found, the answer to the Wine question, and whether
        // opening the program's folder succeeds.
        QTest::addColumn<bool>("wine");
        QTest::addColumn<int>("answer"); // 0 = no box expected
        QTest::addColumn<bool>("folderOpens");
        QTest::newRow("wine installed") << true << 0 << true;
        QTest::newRow("no wine, open the folder") << false << int(vb::vbYes) << true;
        QTest::newRow("no wine, the folder cannot be opened") << false << int(vb::vbYes) << false;
        QTest::newRow("no wine, leave it") << false << int(vb::vbNo) << true;
    }
    void startProgramWithAndWithoutWine() {
        QFETCH(bool, wine);
        QFETCH(int, answer);
        QFETCH(bool, folderOpens);
        QVERIFY(QDir().mkpath(driveC() + QStringLiteral("/SETUP TMP")));
        touch(driveC() + QStringLiteral("/SETUP TMP/SETUP.EXE"));
        QVERIFY(QDir().mkpath(driveC() + QStringLiteral("/WORK")));
        // The starter stub records each request instead of starting anything, and returns 77 as
        // the task.
        struct Start {
            QString program;
            QStringList args;
            QString folder;
        };
        QList<Start> started;
        QStringList opened;
        platform::setProgramStarter(
            [&](const QString &program, const QStringList &args, const QString &folder) {
                started.append({program, args, folder});
                return qint64(77);
            });
        platform::setOpenHandler([&](const QString &target) {
            opened.append(target);
            return folderOpens;
        });
        // An empty path means Wine is not found.
        platform::setWineLocator(
            [&] { return wine ? QStringLiteral("/opt/wine/bin/wine") : QString(); });
        // Answers are used in the order the boxes appear: first the Yes/No about Wine, then OK for
        // the warning that the folder could not be opened.
        MsgBoxHook hook;
        if (answer != 0) {
            hook.answer(answer);
        }
        if (!folderOpens) {
            hook.answer(vb::vbOK);
        }
        // The quotes keep the program path, which holds a blank, as one piece, and /S becomes a
        // separate argument. With Wine, the host path of the program is passed as Wine's first
        // argument, and the working folder is passed as its host path.
        const qint64 task = startProgram(QStringLiteral("\"C:\\SETUP TMP\\SETUP.EXE\" /S"),
                                         QStringLiteral("C:\\WORK"));
        if (wine) {
            QCOMPARE(task, qint64(77));
            QCOMPARE(started.size(), 1);
            QCOMPARE(started[0].program, QStringLiteral("/opt/wine/bin/wine"));
            QCOMPARE(started[0].args,
                     (QStringList{driveC() + QStringLiteral("/SETUP TMP/SETUP.EXE"),
                                  QStringLiteral("/S")}));
            QCOMPARE(started[0].folder, driveC() + QStringLiteral("/WORK"));
            QVERIFY(hook.boxes().isEmpty());
        } else {
            // Without Wine nothing is started and 0 is returned. Yes opens the program's folder;
            // if that fails, a second box with an exclamation icon names the folder.
            QCOMPARE(task, qint64(0));
            QVERIFY(started.isEmpty());
            QCOMPARE(hook.boxes().size(), folderOpens ? 1 : 2);
            if (!folderOpens) {
                QCOMPARE(hook.boxes()[1].text,
                         QStringLiteral("The folder C:\\SETUP TMP could not be opened."));
                QCOMPARE(hook.boxes()[1].icon(), vb::vbExclamation);
            }
            QCOMPARE(hook.boxes()[0].text,
                     QStringLiteral("SETUP.EXE is a Windows program. Running it needs Wine, which "
                                    "is not installed on this computer. Open the folder that "
                                    "holds it?"));
            QCOMPARE(hook.boxes()[0].buttonSet(), vb::vbYesNo);
            QCOMPARE(hook.boxes()[0].title, form_runtime::applicationTitle());
            QCOMPARE(opened, answer == vb::vbYes
                                 ? QStringList{driveC() + QStringLiteral("/SETUP TMP")}
                                 : QStringList{});
        }

        // Viewing a Windows program gives the same message; other failures stay errors.
        started.clear();
        opened.clear();
        // Only the no-Wine row whose folder opens checks ShellOpenFile on the program. It asks the
        // same question, answered No here, and returns se::BadFormat. The message uses the name as
        // given, in lower case.
        if (!wine && folderOpens) {
            hook.answer(vb::vbNo);
            QCOMPARE(ShellOpenFile(QStringLiteral("C:\\SETUP TMP"), QStringLiteral("setup.exe"),
                                   nullptr),
                     platform::se::BadFormat);
            QCOMPARE(hook.boxes().size(), 2);
            QVERIFY(
                hook.boxes()[1].text.startsWith(QStringLiteral("setup.exe is a Windows program.")));
        }
        // A program that does not exist raises error 53 in every row. With Wine found, the stub
        // would start anything, so this error must come before any start.
        int error = 0;
        try {
            startProgram(QStringLiteral("C:\\SETUP TMP\\MISSING.EXE"), QString());
        } catch (const platform::RuntimeError &raised) {
            error = raised.number();
        }
        QCOMPARE(error, 53);
        // Clears all three hooks so that they do not affect later tests.
        platform::setProgramStarter({});
        platform::setOpenHandler({});
        platform::setWineLocator({});
    }
};

// QTEST_MAIN supplies main, which creates the application object and runs the private slots. The
// moc include is needed because this .cpp defines a Q_OBJECT class.
QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
