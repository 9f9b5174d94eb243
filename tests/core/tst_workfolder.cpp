// The temporary folder: each running program works in a work folder of its own there, clearing
// empties only that folder and removes only the work folders of programs that have ended, and
// folders whose files are the user's (or the program's own) are never used.
#include "core/ProgramFolder.h"
#include "core/UniError.h"
#include "core/WorkFolder.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/Process.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "support/OtherPrograms.h"
#include "zip_engine/ZipEngine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace core;
using form_runtime::MsgBoxHook;
using test_support::endedProcessId;
using test_support::otherWorkFolder;
using test_support::RunningProcess;

namespace {

// The host folder that stands for C:\, in the host's forward-slash form.
QString driveC() {
    return platform::toHostPath(QStringLiteral("C:\\"));
}

// Turns a Windows path into the host path the test touches directly.
QString hostOf(const QString &winPath) {
    return platform::toHostPath(winPath);
}

// Creates any missing parent folders first, so a single call can place a file deep in a tree; the
// content defaults to one byte.
void write(const QString &hostPath, const QByteArray &content = "x") {
    QDir().mkpath(QFileInfo(hostPath).path());
    QFile file(hostPath);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(hostPath));
    file.write(content);
}

// Returns <missing> for a file that cannot be opened, so a deleted file never compares equal to an
// empty one.
QByteArray read(const QString &hostPath) {
    QFile file(hostPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// Every entry below root (files, folders, links, hidden ones), relative and sorted.
QStringList tree(const QString &root) {
    QStringList entries;
    // Hidden and System widen the listing to dot files and special entries. The iterator does not
    // follow links, so a link is listed but not entered. Sorting makes comparisons independent of
    // directory order.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries << QDir(root).relativeFilePath(it.next());
    }
    entries.sort();
    return entries;
}

// The current process id in decimal, the number that work folder names and markers carry.
QString pid() {
    return QString::number(platform::currentProcessId());
}

} // namespace

class WorkFolderTest : public QObject {
    Q_OBJECT

    // The things of the user's a temporary folder holds: none of them is ever deleted.
    static void putUserFiles(const QString &tempHost) {
        write(tempHost + "/a.txt", "user a");
        write(tempHost + "/NOEXT", "user noext");
        write(tempHost + "/.hidden", "user hidden");
        write(tempHost + "/sub/inner.txt", "user inner");
        write(tempHost + "/install-1/setup.exe", "user setup");
        // Named like a work folder, but with no marker inside it.
        write(tempHost + "/brannoway-1/notes.txt", "a folder of the user's, named alike");
        // A marker lying in the temporary folder itself rather than in a work folder, naming
        // process 1.
        write(tempHost + "/" + QString::fromUtf16(WorkFolderMarker), "brannoway 1\n");
    }
    // Compares the content of every file, so a deleted or rewritten file fails the test.
    static void checkUserFiles(const QString &tempHost) {
        QCOMPARE(read(tempHost + "/a.txt"), QByteArray("user a"));
        QCOMPARE(read(tempHost + "/NOEXT"), QByteArray("user noext"));
        QCOMPARE(read(tempHost + "/.hidden"), QByteArray("user hidden"));
        QCOMPARE(read(tempHost + "/sub/inner.txt"), QByteArray("user inner"));
        QCOMPARE(read(tempHost + "/install-1/setup.exe"), QByteArray("user setup"));
        QCOMPARE(read(tempHost + "/brannoway-1/notes.txt"),
                 QByteArray("a folder of the user's, named alike"));
        QCOMPARE(read(tempHost + "/" + QString::fromUtf16(WorkFolderMarker)),
                 QByteArray("brannoway 1\n"));
    }

private slots:
    // Installs the error reporter once, before any test runs.
    void initTestCase() { InstallErrorReporter(); }

    // Options are reset and the current folder is set to C:\, so paths that depend on the current
    // drive or folder start from a known place.
    void init() {
        ZipDeclare = {};
        platform::ChDrive(QStringLiteral("C:"));
        platform::ChDir(QStringLiteral("C:\\"));
    }

    void workFolderNamesItsOwner_data() {
        QTest::addColumn<QString>("program");
        QTest::newRow("Brannoway") << QString::fromUtf16(BrannowayProgramName);
        QTest::newRow("Kestrova") << QString::fromUtf16(KestrovaProgramName);
    }
    void workFolderNamesItsOwner() {
        QFETCH(QString, program);
        // A separate temporary folder for each program, so the two rows never see each other's
        // work folder.
        const QString temp = driveC() + "/WT-" + program;
        QVERIFY(QDir().mkpath(temp));
        // TempDir in Windows form with a trailing backslash, as the options store it.
        ZipDeclare.ProgramOptions.TempDir = platform::toWindowsPath(temp) + "\\";
        OpenWorkFolder(program);
        const QString folder = WorkFolder();
        // Named program-pid, directly in TempDir, and ending in a backslash.
        QCOMPARE(folder, ZipDeclare.ProgramOptions.TempDir + program + "-" + pid() + "\\");
        // The marker names the owner and its process id on one line.
        QCOMPARE(read(hostOf(folder) + "/" + QString::fromUtf16(WorkFolderMarker)),
                 (program + " " + pid() + "\n").toUtf8());
        QCOMPARE(WorkFolder(), folder); // one a run, not one a call
        // The folder just returned counts as lying in a work folder.
        QVERIFY(isInWorkFolder(folder));

        // A folder of that name that is not this run's (the user's, or a leftover of an earlier
        // program with this process id) is left alone: the next name is taken.
        const QString again = driveC() + "/WT2-" + program;
        // A folder of that exact name, but without a marker, already exists in the new temporary
        // folder.
        write(again + "/" + program + "-" + pid() + "/mine.txt", "mine");
        ZipDeclare.ProgramOptions.TempDir = platform::toWindowsPath(again) + "\\";
        // Changing TempDir alone moves the work folder; because program-pid is taken, the suffix
        // -2 is added.
        QCOMPARE(WorkFolder(), ZipDeclare.ProgramOptions.TempDir + program + "-" + pid() + "-2\\");
        QVERIFY(ClearTempFolder());
        // Clearing leaves the folder of the same name untouched.
        QCOMPARE(read(again + "/" + program + "-" + pid() + "/mine.txt"), QByteArray("mine"));
    }

    // Clearing empties the work folder, whatever it holds, and touches nothing else of the
    // temporary folder, however TempDir is spelt.
    void clearingEmptiesOnlyTheWorkFolder_data() {
        QTest::addColumn<QString>("tempDir");
        QTest::newRow("with a trailing backslash") << "C:\\TEMPCLR\\";
        QTest::newRow("without one") << "C:\\TEMPCLR";
        QTest::newRow("other letter case") << "c:\\tempclr";
        // <Z> is replaced below by the same folder, reached through its host path on drive Z:.
        QTest::newRow("through drive Z:") << "<Z>";
    }
    void clearingEmptiesOnlyTheWorkFolder() {
        QFETCH(QString, tempDir);
        const QString temp = driveC() + "/TEMPCLR";
        // Starts from an empty tree, whatever an earlier run left.
        QDir(temp).removeRecursively();
        putUserFiles(temp);
        // A file beside the temporary folder whose name starts with the folder's name; a prefix
        // comparison of paths must not take it for a part of that folder.
        write(driveC() + "/TEMPCLR NOTES.TXT", "beside it, named like it");
        const QString outside = driveC() + "/OUTSIDE";
        write(outside + "/precious.txt", "precious");
        if (tempDir == QLatin1String("<Z>")) {
            // Z: followed by the host path written with backslashes.
            tempDir = QStringLiteral("Z:") + QString(temp).replace('/', '\\');
        }
        ZipDeclare.ProgramOptions.TempDir = tempDir;
        OpenWorkFolder(QString::fromUtf16(BrannowayProgramName));
        const QString work = hostOf(WorkFolder());
        // The work folder lies directly in the temporary folder, whichever spelling of TempDir was
        // used.
        QCOMPARE(QFileInfo(work).canonicalPath(), QFileInfo(temp).canonicalFilePath());
        // What views, installs and the programs they start leave there.
        write(work + "/README.TXT");
        write(work + "/.cache");
        write(work + "/install-1/bin/setup.exe");
        write(work + "/install-1/deep/er/.hidden");
        write(work + "/locked.txt");
        // A read-only file must still be removed.
        QFile::setPermissions(work + "/locked.txt", QFile::ReadOwner);
        // A link from the work folder to a folder outside it: clearing removes the link but not
        // what it points to.
        QVERIFY(QFile::link(outside, work + "/install-1/link"));

        MsgBoxHook hook;
        QVERIFY(ClearTempFolder());
        QVERIFY(hook.boxes().isEmpty());
        // Only the marker is left, since clearing does not remove it.
        QCOMPARE(tree(work), QStringList{QString::fromUtf16(WorkFolderMarker)});
        checkUserFiles(temp);
        QCOMPARE(read(driveC() + "/TEMPCLR NOTES.TXT"), QByteArray("beside it, named like it"));
        QCOMPARE(read(outside + "/precious.txt"), QByteArray("precious"));
    }

    void clearingAMissingTemporaryFolderDoesNothing_data() {
        QTest::addColumn<QString>("tempDir");
        QTest::newRow("missing folder") << "C:\\NO SUCH TEMP\\";
        QTest::newRow("unmapped drive") << "Q:\\TEMP\\";
        // An empty TempDir is treated like a missing folder here.
        QTest::newRow("not set") << "";
    }
    void clearingAMissingTemporaryFolderDoesNothing() {
        QFETCH(QString, tempDir);
        ZipDeclare.ProgramOptions.TempDir = tempDir;
        MsgBoxHook hook;
        // The true argument selects the case where the user acts, which can show boxes; a missing
        // temporary folder still shows none and counts as success.
        QVERIFY(ClearTempFolder(true));
        QVERIFY(hook.boxes().isEmpty());
        // Clearing did not create the missing folder.
        QVERIFY(!QFileInfo::exists(driveC() + "/NO SUCH TEMP"));
    }

    // A work folder goes only when its owner has ended and every program started from it too;
    // anything that is not provably a work folder stays.
    void foldersOfEndedProgramsAreRemoved_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        // A marker's first line names the owner program and its process id, followed by one
        // started line for each program noted as started from the folder.
        QTest::newRow("Brannoway's, ended") << "ended" << true;
        QTest::newRow("Kestrova's, ended") << "kestrova ended" << true;
        QTest::newRow("ended, so did the programs started from it") << "started ended" << true;
        QTest::newRow("ended, a program started from it runs") << "started runs" << false;
        QTest::newRow("its owner runs") << "runs" << false;
        QTest::newRow("no marker") << "no marker" << false;
        QTest::newRow("marker naming another process") << "other process" << false;
        QTest::newRow("marker naming the other program") << "other program" << false;
        QTest::newRow("marker is a link") << "marker link" << false;
        QTest::newRow("name in capitals") << "capitals" << false;
        QTest::newRow("name with more after it") << "longer name" << false;
        QTest::newRow("a link to an ended program's folder") << "folder link" << false;
    }
    void foldersOfEndedProgramsAreRemoved() {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        const QString temp = driveC() + "/WTA";
        QDir(temp).removeRecursively();
        QVERIFY(QDir().mkpath(temp));
        // A process kept running for the whole test supplies a live id, and endedProcessId
        // supplies the id of one that has ended.
        RunningProcess running;
        const QString ended = QString::number(endedProcessId());
        // An ended id of 0 would not name a real process.
        QVERIFY(ended != "0");
        const QString live = QString::number(running.id());
        const QByteArray owner = ("brannoway " + ended + "\n").toUtf8();
        QString folder;
        if (kind == "ended") {
            folder = otherWorkFolder(temp, "brannoway-" + ended, owner);
        } else if (kind == "kestrova ended") {
            // A numbered name, like the ones given when the plain name is taken, is still
            // recognised.
            folder = otherWorkFolder(temp, "kestrova-" + ended + "-3",
                                     ("kestrova " + ended + "\n").toUtf8());
        } else if (kind == "started ended") {
            folder = otherWorkFolder(temp, "brannoway-" + ended,
                                     owner + "started " + ended.toUtf8() + "\n");
        } else if (kind == "started runs") {
            // Two programs were started from it: one has ended and one still runs, and the running
            // one keeps the folder.
            folder = otherWorkFolder(temp, "brannoway-" + ended,
                                     owner + "started " + ended.toUtf8() + "\nstarted " +
                                         live.toUtf8() + "\n");
        } else if (kind == "runs") {
            folder =
                otherWorkFolder(temp, "kestrova-" + live, ("kestrova " + live + "\n").toUtf8());
        } else if (kind == "no marker") {
            // Named like the ended program's work folder, but without a marker.
            folder = temp + "/brannoway-" + ended;
            write(folder + "/data.txt");
        } else if (kind == "other process") {
            // The marker names process 1, not the process in the folder's name.
            folder = otherWorkFolder(temp, "brannoway-" + ended, "brannoway 1\n");
        } else if (kind == "other program") {
            // The marker names Kestrova in a Brannoway folder and has no line end.
            folder = otherWorkFolder(temp, "brannoway-" + ended, ("kestrova " + ended).toUtf8());
        } else if (kind == "marker link") {
            // The marker is a link to a file outside the folder, even though that file holds the
            // right content.
            write(temp + "/elsewhere-marker", owner);
            folder = temp + "/brannoway-" + ended;
            write(folder + "/data.txt");
            QVERIFY(QFile::link(temp + "/elsewhere-marker",
                                folder + "/" + QString::fromUtf16(WorkFolderMarker)));
        } else if (kind == "capitals") {
            // Names are matched case-sensitively, so Brannoway with a capital is not a work folder
            // name.
            folder = otherWorkFolder(temp, "Brannoway-" + ended, owner);
        } else if (kind == "longer name") {
            // Anything after the process id in the name disqualifies the folder.
            folder = otherWorkFolder(temp, "brannoway-" + ended + ".old", owner);
        } else if (kind == "folder link") {
            // The real work folder lies outside the temporary folder, and only a link to it is
            // inside.
            const QString target =
                otherWorkFolder(driveC() + "/WTA-TARGET", "brannoway-" + ended, owner);
            folder = temp + "/brannoway-" + ended;
            // The link itself stands where a work folder would be, and it must be left in place.
            QVERIFY(QFile::link(target, folder));
        }
        putUserFiles(temp);
        // The same folder as temp, in Windows form.
        ZipDeclare.ProgramOptions.TempDir = QStringLiteral("C:\\WTA\\");
        OpenWorkFolder(QString::fromUtf16(BrannowayProgramName));
        // This run's own work folder, which gets a file that clearing must remove.
        const QString own = hostOf(WorkFolder());
        write(own + "/viewed.txt");

        MsgBoxHook hook;
        QVERIFY(ClearTempFolder());
        QVERIFY(hook.boxes().isEmpty());
        // A removed folder is gone completely, and a kept one still holds its data.txt.
        QCOMPARE(!QFileInfo::exists(folder), removed);
        if (!removed) {
            QVERIFY(QFile::exists(folder + "/data.txt"));
        }
        checkUserFiles(temp);
        QVERIFY(QFileInfo(own).isDir()); // its own folder is emptied, never removed
        QVERIFY(!QFile::exists(own + "/viewed.txt"));
        // Removes the link target made for the folder link row.
        QDir(driveC() + "/WTA-TARGET").removeRecursively();
    }

    // The open archive and the download Kestrova handles may lie in a work folder (opened from
    // an install folder, saved there by a browser): they stay, with the folders holding them.
    void keptFilesStayInWorkFolders_data() {
        QTest::addColumn<bool>("openArchive"); // else the handled download
        QTest::addColumn<bool>("ownFolder");   // else the folder of an ended program
        QTest::newRow("open archive, own work folder") << true << true;
        QTest::newRow("open archive, ended program's folder") << true << false;
        QTest::newRow("handled download, own work folder") << false << true;
        QTest::newRow("handled download, ended program's folder") << false << false;
    }
    void keptFilesStayInWorkFolders() {
        QFETCH(bool, openArchive);
        QFETCH(bool, ownFolder);
        const QString temp = driveC() + "/WTK";
        QDir(temp).removeRecursively();
        QVERIFY(QDir().mkpath(temp));
        ZipDeclare.ProgramOptions.TempDir = QStringLiteral("C:\\WTK\\");
        OpenWorkFolder(QString::fromUtf16(BrannowayProgramName));
        const QString ended = QString::number(endedProcessId());
        // Either this run's work folder or the folder of an ended Kestrova.
        const QString folder = ownFolder ? hostOf(WorkFolder())
                                         : otherWorkFolder(temp, "kestrova-" + ended,
                                                           ("kestrova " + ended + "\n").toUtf8());
        // The kept file lies two folders deep, and its siblings at every level must go.
        write(folder + "/install-1/nested/Inner.zip", "kept");
        write(folder + "/install-1/other.txt");
        write(folder + "/install-2/setup.exe");
        write(folder + "/README.TXT");
        // The file's Windows path is matched regardless of case: the archive path is given in
        // capitals and the download in lower case.
        const QString kept = platform::toWindowsPath(folder + "/install-1/nested/Inner.zip");
        ZipEngine engine;
        if (openArchive) {
            engine.setArchivePath(kept.toUpper()); // named in another spelling
            // Setting MainXz marks an open archive whose file clearing must leave in place.
            ZipDeclare.MainXz = &engine;
        } else {
            ZipDeclare.HandledDownload = kept.toLower();
        }
        QVERIFY(ClearTempFolder());
        QCOMPARE(read(folder + "/install-1/nested/Inner.zip"), QByteArray("kept"));
        // The folders holding the kept file stay, and everything else except the marker goes.
        QStringList expected{"install-1", "install-1/nested", "install-1/nested/Inner.zip"};
        expected.prepend(QString::fromUtf16(WorkFolderMarker));
        QCOMPARE(tree(folder), expected);

        // Once the archive is closed (the download handled), the next clearing takes it too.
        ZipDeclare.MainXz = nullptr;
        ZipDeclare.HandledDownload.clear();
        QVERIFY(ClearTempFolder());
        // The own folder is emptied down to its marker; an ended program's folder is removed
        // entirely once it holds nothing kept.
        if (ownFolder) {
            QCOMPARE(tree(folder), QStringList{QString::fromUtf16(WorkFolderMarker)});
        } else {
            QVERIFY(!QFileInfo::exists(folder));
        }
    }

    void installFoldersAreFreshAndInTheWorkFolder() {
        const QString temp = driveC() + "/INSTTMP";
        QDir(temp).removeRecursively();
        putUserFiles(temp);
        ZipDeclare.ProgramOptions.TempDir = QStringLiteral("C:\\INSTTMP"); // no "\" at the end
        OpenWorkFolder(QString::fromUtf16(BrannowayProgramName));
        const QString work = WorkFolder();
        // Even though TempDir has no trailing backslash, the work folder is joined to it with one.
        QVERIFY(work.startsWith("C:\\INSTTMP\\brannoway-"));
        // Install folders are numbered from 1 inside the work folder.
        QCOMPARE(NewInstallFolder(), work + "install-1\\");
        // A file named install-2 takes that name, so the next folder is install-3.
        write(hostOf(work) + "/install-2", "a file: the name is taken");
        QCOMPARE(NewInstallFolder(), work + "install-3\\");
        // The new install folder is created empty.
        QVERIFY(QDir(hostOf(work + "install-3")).isEmpty());
        QVERIFY(ClearTempFolder());
        // Clearing removed the install folders, so the numbering starts again at 1.
        QCOMPARE(NewInstallFolder(), work + "install-1\\");
        checkUserFiles(temp);
    }

    void newInstallFolderErrors_data() {
        QTest::addColumn<QString>("tempDir");
        QTest::addColumn<int>("error");
        // An empty TempDir fails with the same number as a missing folder, while an unmapped drive
        // and a refused folder each have a number of their own.
        QTest::newRow("not set") << "" << 76;
        QTest::newRow("missing temporary folder") << "C:\\NO TEMP HERE\\" << 76;
        QTest::newRow("unmapped drive") << "Q:\\TEMP\\" << 68;
        QTest::newRow("refused temporary folder") << "C:\\WINDOWS\\" << 75;
    }
    void newInstallFolderErrors() {
        QFETCH(QString, tempDir);
        QFETCH(int, error);
        ZipDeclare.ProgramOptions.TempDir = tempDir;
        // errorNumberOf runs the call and returns the number of the run-time error it raises;
        // WorkFolder fails the same way as NewInstallFolder.
        QCOMPARE(platform::errorNumberOf([] { NewInstallFolder(); }), error);
        QCOMPARE(platform::errorNumberOf([] { WorkFolder(); }), error);
        // Neither call left a work folder in the refused Windows folder.
        QVERIFY(tree(hostOf(QStringLiteral("C:\\WINDOWS"))).filter("brannoway").isEmpty());
    }

    // A new TempDir (the options dialog) gets a work folder of its own; the former one goes,
    // unless a program started from it still runs.
    void workFolderFollowsTheTemporaryFolder_data() {
        QTest::addColumn<bool>("programRuns");
        QTest::newRow("nothing started from it") << false;
        QTest::newRow("a program started from it runs") << true;
    }
    void workFolderFollowsTheTemporaryFolder() {
        QFETCH(bool, programRuns);
        const QString first = driveC() + "/WTF1";
        const QString second = driveC() + "/WTF2";
        for (const QString &temp : {first, second}) {
            QDir(temp).removeRecursively();
            putUserFiles(temp);
        }
        ZipDeclare.ProgramOptions.TempDir = QStringLiteral("C:\\WTF1\\");
        OpenWorkFolder(QString::fromUtf16(KestrovaProgramName));
        const QString before = WorkFolder();
        const QString install = NewInstallFolder();
        write(hostOf(install) + "/setup.exe");
        // The setup process runs in both rows, but only noting it makes the folder count as held.
        RunningProcess setup;
        if (programRuns) {
            // Adds a started line with the process id to the marker of the work folder that holds
            // install.
            noteProgramStarted(install, setup.id());
        }
        ZipDeclare.ProgramOptions.TempDir = QStringLiteral("C:\\WTF2\\");
        // Reading WorkFolder after TempDir has changed gives a folder in the new temporary folder
        // and deals with the former one.
        const QString after = WorkFolder();
        QCOMPARE(after, "C:\\WTF2\\kestrova-" + pid() + "\\");
        // The former work folder and its install folder survive only while the noted program runs.
        QCOMPARE(QFileInfo::exists(hostOf(before)), programRuns);
        QCOMPARE(QFileInfo::exists(hostOf(install) + "/setup.exe"), programRuns);
        checkUserFiles(first);
        checkUserFiles(second);
    }

    // Only a program started in the work folder (or a folder in it) holds it.
    void startedProgramsAreNotedForTheWorkFolderOnly() {
        const QString temp = driveC() + "/WTS";
        QDir(temp).removeRecursively();
        QVERIFY(QDir().mkpath(temp + "/elsewhere"));
        ZipDeclare.ProgramOptions.TempDir = QStringLiteral("C:\\WTS\\");
        OpenWorkFolder(QString::fromUtf16(BrannowayProgramName));
        const QString work = WorkFolder();
        const QString marker = hostOf(work) + "/" + QString::fromUtf16(WorkFolderMarker);
        const QByteArray owner = ("brannoway " + pid() + "\n").toUtf8();
        // A folder beside the work folder, the temporary folder itself and process id 0 are none
        // of them recorded.
        noteProgramStarted(QStringLiteral("C:\\WTS\\elsewhere\\"), 4711);
        noteProgramStarted(QStringLiteral("C:\\WTS\\"), 4712);
        noteProgramStarted(work, 0);
        QCOMPARE(read(marker), owner);
        noteProgramStarted(work, 4713);
        // A lower-case spelling of an install folder inside the work folder still counts.
        noteProgramStarted(NewInstallFolder().toLower(), 4714);
        // Each noted program adds one line to the marker, in the order of the calls.
        QCOMPARE(read(marker), owner + "started 4713\nstarted 4714\n");
    }

    void whatLiesInAWorkFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("inside");
        QTest::newRow("the work folder") << "<work>" << true;
        // <work>! stands for the work folder without its trailing backslash.
        QTest::newRow("without its backslash") << "<work>!" << true;
        QTest::newRow("in capitals") << "<WORK>" << true;
        QTest::newRow("a folder in it") << "<work>install-1\\bin" << true;
        // The folder need not exist yet.
        QTest::newRow("a folder in it not made yet") << "<work>install-9\\new" << true;
        QTest::newRow("through drive Z:") << "<Z>" << true;
        // A link in the temporary folder that points at the work folder.
        QTest::newRow("through a link") << "C:\\WTI\\link\\install-1" << true;
        // A folder in an ended program's work folder counts too, not only one in this run's
        // folder.
        QTest::newRow("an ended program's") << "C:\\WTI\\kestrova-<ended>\\sub" << true;
        QTest::newRow("the temporary folder") << "C:\\WTI\\" << false;
        QTest::newRow("beside the work folder") << "C:\\WTI\\other" << false;
        // brannoway-1 exists but has no marker.
        QTest::newRow("named alike, no marker") << "C:\\WTI\\brannoway-1" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("unmapped drive") << "Q:\\brannoway-1\\" << false;
    }
    void whatLiesInAWorkFolder() {
        QFETCH(QString, folder);
        QFETCH(bool, inside);
        const QString temp = driveC() + "/WTI";
        QDir(temp).removeRecursively();
        QVERIFY(QDir().mkpath(temp + "/other"));
        QVERIFY(QDir().mkpath(temp + "/brannoway-1"));
        ZipDeclare.ProgramOptions.TempDir = QStringLiteral("C:\\WTI\\");
        OpenWorkFolder(QString::fromUtf16(BrannowayProgramName));
        const QString work = WorkFolder();
        QVERIFY(QDir().mkpath(hostOf(work) + "/install-1/bin"));
        // temp/link points at this run's work folder.
        QVERIFY(QFile::link(hostOf(work), temp + "/link"));
        const QString ended = QString::number(endedProcessId());
        otherWorkFolder(temp, "kestrova-" + ended, ("kestrova " + ended + "\n").toUtf8());
        QVERIFY(QDir().mkpath(temp + "/kestrova-" + ended + "/sub"));
        if (folder == QLatin1String("<Z>")) {
            folder = QStringLiteral("Z:") + QString(hostOf(work)).replace('/', '\\');
        }
        // <work>! must be replaced before <work>, or its prefix would be replaced first and leave
        // a stray !.
        folder.replace("<work>!", work.chopped(1))
            .replace("<work>", work)
            .replace("<WORK>", work.toUpper())
            .replace("<ended>", ended);
        QCOMPARE(isInWorkFolder(folder), inside);
    }

    // A temporary folder whose files are the user's or the program's is never used: at start
    // nothing is shown, where the user acts a box says why; nothing is made or deleted there.
    void clearingRefusesProtectedFolders_data() {
        QTest::addColumn<QString>("tempDir");
        QTest::addColumn<QString>("host"); // below the prefix's drive_c, or "~" for the home
        QTest::newRow("drive root") << "C:\\"
                                    << "";
        QTest::newRow("Windows folder") << "C:\\WINDOWS\\"
                                        << "WINDOWS";
        QTest::newRow("below the Windows folder") << "c:\\windows\\system"
                                                  << "WINDOWS/SYSTEM";
        QTest::newRow("home folder") << "~"
                                     << "~";
        QTest::newRow("default archive folder") << "C:\\ARCH\\"
                                                << "ARCH";
        QTest::newRow("default archive folder, other spelling") << "c:\\arch"
                                                                << "ARCH";
        QTest::newRow("default extraction folder") << "C:\\UNZ\\"
                                                   << "UNZ";
        QTest::newRow("ZIP download folder") << "C:\\DL\\ZIP\\"
                                             << "DL/ZIP";
        QTest::newRow("EXE download folder") << "C:\\DL\\EXE"
                                             << "DL/EXE";
        QTest::newRow("ZIP download folder through another drive") << "D:\\ZIP\\"
                                                                   << "DL/ZIP";
        QTest::newRow("program folder") << "C:\\BRANWY\\"
                                        << "BRANWY";
        QTest::newRow("program folder, other spelling") << "c:\\branwy"
                                                        << "BRANWY";
        QTest::newRow("program folder through drive Z:") << "<Z>BRANWY"
                                                         << "BRANWY";
        QTest::newRow("the help file's index below it") << "C:\\BRANWY\\.BRANNOWAY.HLP\\"
                                                        << "BRANWY/.BRANNOWAY.HLP";
        // The path climbs back out of temp, so once normalised it names the program folder.
        QTest::newRow("the default temporary folder climbed out of") << "C:\\BRANWY\\temp\\..\\"
                                                                     << "BRANWY";
        QTest::newRow("a stored program folder") << "C:\\PROG\\"
                                                 << "PROG";
        QTest::newRow("below a stored program folder") << "C:\\PROG\\data\\"
                                                       << "PROG/data";
        // A work folder named for process 1, created below, used as the temporary folder itself.
        QTest::newRow("a work folder") << "<work>"
                                       << "WTP/brannoway-1";
        QTest::newRow("inside a work folder") << "<work>sub\\"
                                              << "WTP/brannoway-1/sub";
    }
    void clearingRefusesProtectedFolders() {
        QFETCH(QString, tempDir);
        QFETCH(QString, host);
        // A throwaway home folder, set as HOME for the home row and restored at the end.
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        platform::mapDrive(u'D', driveC() + QStringLiteral("/DL"));
        ProgramOptionsType &o = ZipDeclare.ProgramOptions;
        o.PathOfProgram = QStringLiteral("C:\\PROG\\");
        o.DefaultDirectory = QStringLiteral("C:\\ARCH\\");
        o.DefaultExtractDirectory = QStringLiteral("C:\\UNZ\\");
        // Stored in lower case while the rows use capitals, so the comparison must ignore case.
        o.ZIPFolder = QStringLiteral("c:\\dl\\zip\\");
        o.EXEFolder = QStringLiteral("C:\\DL\\EXE\\");
        // The host folder the row refers to: either the throwaway home or a folder below drive C:.
        const QString folder = host == QLatin1String("~") ? home.path() : driveC() + "/" + host;
        // An ended program's work folder, as the refused folder itself or around it.
        QDir(driveC() + "/WTP").removeRecursively();
        write(driveC() + "/WTP/brannoway-1/" + QString::fromUtf16(WorkFolderMarker),
              "brannoway 1\n");
        // <Z> becomes Z: followed by drive C:'s host path, and the row's folder follows it.
        tempDir.replace("<work>", QStringLiteral("C:\\WTP\\brannoway-1\\"))
            .replace("<Z>", QStringLiteral("Z:") + driveC().replace('/', '\\') + "\\");
        if (tempDir == QLatin1String("~")) {
            // The home row uses the Windows form of the throwaway home folder.
            tempDir = platform::toWindowsPath(home.path());
        }
        write(folder + "/precious.txt", "precious");
        // A snapshot that proves nothing is created or deleted in the refused folder.
        const QStringList before = tree(folder);
        o.TempDir = tempDir;

        // Every row names a protected folder.
        QVERIFY(isProtectedFolder(tempDir));
        {
            MsgBoxHook hook; // at start: nothing shown
            OpenWorkFolder(QString::fromUtf16(BrannowayProgramName));
            // Without the argument, clearing fails silently, as it does at start.
            QVERIFY(!ClearTempFolder());
            QVERIFY(hook.boxes().isEmpty());
        }
        {
            MsgBoxHook hook; // where the user acts: told why
            hook.answer(vb::vbOK);
            // With it, one exclamation box gives the refusal text for the folder, and clearing
            // still fails.
            QVERIFY(!ClearTempFolder(true));
            QCOMPARE(hook.boxes().size(), 1);
            QCOMPARE(hook.boxes()[0].text, tempFolderRefusalText(tempDir));
            QCOMPARE(hook.boxes()[0].icon(), vb::vbExclamation);
        }
        // The same number as for the refused Windows folder row above.
        QCOMPARE(platform::errorNumberOf([] { WorkFolder(); }), 75);
        QCOMPARE(tree(folder), before);
        QCOMPARE(read(folder + "/precious.txt"), QByteArray("precious"));
        // Undoes what this row changed: the file, the mapped drive and HOME.
        QFile::remove(folder + "/precious.txt");
        platform::unmapDrive(u'D');
        qputenv("HOME", oldHome);
    }

    // A path that depends on the current folder would name whatever folder is current: never.
    void relativeFoldersAreRefused_data() {
        QTest::addColumn<QString>("tempDir");
        QTest::newRow("..") << "..";
        QTest::newRow(".") << ".";
        QTest::newRow("a name") << "temp\\";
        // Rooted, but on whichever drive is current.
        QTest::newRow("from the drive's root") << "\\WTR\\";
        // A drive letter without a backslash names that drive's current folder.
        QTest::newRow("a drive without its root") << "C:WTR";
    }
    void relativeFoldersAreRefused() {
        QFETCH(QString, tempDir);
        const QString current = driveC() + "/WTR";
        QDir(current).removeRecursively();
        putUserFiles(current);
        // The current folder lies among the user's files, so any relative path would resolve into
        // them.
        platform::ChDir(QStringLiteral("C:\\WTR\\install-1"));
        const QStringList before = tree(current);
        ZipDeclare.ProgramOptions.TempDir = tempDir;
        // Relative paths count as protected, so nothing is ever resolved against the current
        // folder.
        QVERIFY(isProtectedFolder(tempDir));
        OpenWorkFolder(QString::fromUtf16(BrannowayProgramName));
        MsgBoxHook hook;
        hook.answer(vb::vbOK);
        QVERIFY(!ClearTempFolder(true));
        QCOMPARE(hook.boxes().size(), 1);
        // NewInstallFolder fails with 75 as well.
        QCOMPARE(platform::errorNumberOf([] { NewInstallFolder(); }), 75);
        QCOMPARE(tree(current), before);
    }

    void protectedFolders_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("protectedFolder");
        QTest::newRow("host root") << "Z:\\" << true;
        QTest::newRow("drive_c seen from Z:") << "<C>" << true;
        // The default temporary folder itself may be used, in any spelling, but a folder below it
        // may not.
        QTest::newRow("the default temporary folder") << "C:\\BRANWY\\temp\\" << false;
        QTest::newRow("the default temporary folder, other spelling")
            << "c:\\branwy\\TEMP" << false;
        QTest::newRow("below the default temporary folder") << "C:\\BRANWY\\temp\\mine\\" << true;
        QTest::newRow("the default archive folder") << "C:\\BRANWY\\archives\\" << true;
        QTest::newRow("beside the program folder") << "C:\\BRANWY2\\" << false;
        QTest::newRow("beside the Windows folder") << "C:\\WINDOWS2\\" << false;
        // A folder of the host's own, outside drive C:, is allowed.
        QTest::newRow("a host folder of its own") << "Z:\\tmp\\" << false;
        // An empty path is not protected; elsewhere it fails as a missing folder.
        QTest::newRow("empty") << "" << false;
    }
    void protectedFolders() {
        QFETCH(QString, folder);
        QFETCH(bool, protectedFolder);
        // The program folder as the constant gives it, so the rows below test the folders around
        // it.
        ZipDeclare.ProgramOptions.PathOfProgram = QString::fromUtf16(ProgramFolder);
        if (folder == QLatin1String("<C>")) {
            // <C> becomes drive C:'s host path reached through Z:.
            folder = QStringLiteral("Z:") + driveC().replace(QLatin1Char('/'), QLatin1Char('\\'));
        }
        QCOMPARE(isProtectedFolder(folder), protectedFolder);
    }

    void inFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("joined");
        // InFolder puts exactly one backslash between folder and name, whichever side already has
        // one, and returns the name alone when there is no folder.
        QTest::newRow("folder without backslash") << "C:\\T"
                                                  << "README.TXT"
                                                  << "C:\\T\\README.TXT";
        QTest::newRow("folder with backslash") << "C:\\T\\"
                                               << "README.TXT"
                                               << "C:\\T\\README.TXT";
        QTest::newRow("name with backslash") << "C:\\T\\"
                                             << "\\README.TXT"
                                             << "C:\\T\\README.TXT";
        QTest::newRow("drive root") << "C:\\"
                                    << "A B.ZIP"
                                    << "C:\\A B.ZIP";
        QTest::newRow("no folder") << ""
                                   << "A.ZIP"
                                   << "A.ZIP";
    }
    void inFolder() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, joined);
        QCOMPARE(InFolder(folder, name), joined);
    }
};

// Builds the application object and runs every private slot; the moc include is needed for the
// Q_OBJECT class declared here.
QTEST_MAIN(WorkFolderTest)
#include "tst_workfolder.moc"
