// The setup-disk copier: three disks made in drive A: (a folder of the test) from fake sources in
// the program, system and Windows folders; the disk checks (a disk holding files or a folder, no
// disk), a source the installation lacks on each disk, a disk that is full, the retry; the
// status window's bar, percentages and captions; the drive choice.

#include "core/ZipDeclare.h"
#include "downloads/CopyDisks.h"
#include "downloads/CopyStatus.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "platform/WinPath.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using downloads::SetupDisk;
using downloads::setupDiskFiles;
using downloads::SetupSourceFolder;
using form_runtime::MsgBoxHook;
using form_runtime::MsgBoxRecord;
using form_runtime::textsOf;

namespace {

const QString ProgramFolder = QStringLiteral("C:\\BRANWY\\");

const QString Intro = QStringLiteral("Please ensure that you have 3 blank formatted disks. Place "
                                     "disk number 1 in drive a: and click OK.");
const QString NotBlank = QStringLiteral("Disk in drive a: contains Directories and/or Files. This "
                                        "Disk cannot be used until it is formatted.");
const QString NoDisk = QStringLiteral("No Disk in drive a:");
const QString Incomplete =
    QStringLiteral("The Copy of Selvik you have installed is incomplete, you must install it "
                   "again before trying to make setup disks.");
const QStringList Created = {
    QStringLiteral("Disk 1 Created Successfully. Please insert Disk 2"),
    QStringLiteral("Disk 2 Created Successfully. Please insert Disk 3"),
    QStringLiteral("Disk 3 Created Successfully. You now have a complete set of Selvik setup "
                   "disks.")};

QString failedText(int disk) {
    return QStringLiteral("Copy for Disk %1 Failed. Retry with a different disk?").arg(disk);
}

// The Windows path of a file's source, as the copier builds it.
QString sourceOf(const downloads::SetupDiskFile &file) {
    switch (file.folder) {
    case SetupSourceFolder::Program:
        return ProgramFolder + file.source;
    case SetupSourceFolder::System:
        return QStringLiteral("C:\\WINDOWS\\SYSTEM\\") + file.source;
    case SetupSourceFolder::Windows:
        break;
    }
    return QStringLiteral("C:\\WINDOWS\\") + file.source;
}

void writeHostFile(const QString &hostPath, const QByteArray &content) {
    QDir().mkpath(QFileInfo(hostPath).path());
    QFile file(hostPath);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(hostPath));
    file.write(content);
}

QByteArray readHostFile(const QString &hostPath) {
    QFile file(hostPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every source of the three disks, each holding its own name (several disks share sources).
void writeSources() {
    for (int disk = 1; disk <= 3; ++disk) {
        for (const downloads::SetupDiskFile &file : setupDiskFiles(disk)) {
            writeHostFile(platform::toHostPath(sourceOf(file)), sourceOf(file).toUtf8());
        }
    }
}

// The names on the disk (host folder), sorted as they are spelled.
QStringList namesIn(const QString &hostFolder) {
    QStringList names =
        QDir(hostFolder)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

QStringList expectedNames(int disk) {
    QStringList names;
    for (const downloads::SetupDiskFile &file : setupDiskFiles(disk)) {
        names << file.nameOnDisk;
    }
    names.sort();
    return names;
}

} // namespace

class TestCopyDisks : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_disks; // the floppies of a test, one folder each
    int m_diskCount = 0;
    QString m_inDrive; // host folder of the disk in A:

    // A new, empty disk in A: (the previous one is kept for the test to look at).
    QString insertBlankDisk() {
        m_inDrive = m_disks->filePath(QStringLiteral("disk%1").arg(++m_diskCount));
        QDir().mkpath(m_inDrive);
        platform::mapDrive(u'A', m_inDrive, true);
        return m_inDrive;
    }

    // A run answered as a user with three blank disks does: OK, then a new disk after each
    // disk made; the boxes are the introduction and the three disks created.
    void makeWholeSet(MsgBoxHook &boxes) {
        boxes.answer(vb::vbOK);
        boxes.answer(vb::vbOK, [this] { insertBlankDisk(); });
        boxes.answer(vb::vbOK, [this] { insertBlankDisk(); });
        boxes.answer(vb::vbOK);
        downloads::MakeSetupDisks(QStringLiteral("a:"));
        QCOMPARE(textsOf(boxes.boxes()), (QStringList{Intro} + Created));
    }

private slots:
    void init() {
        core::ZipDeclare = {};
        SetupDisk = {};
        core::ZipDeclare.ProgramOptions.PathOfProgram = ProgramFolder;
        m_disks = std::make_unique<QTemporaryDir>();
        QVERIFY(m_disks->isValid());
        m_diskCount = 0;
        insertBlankDisk();
        QDir(platform::toHostPath(ProgramFolder + QStringLiteral("setup"))).removeRecursively();
        QDir(platform::toHostPath(ProgramFolder + QStringLiteral("waves"))).removeRecursively();
        writeSources();
    }
    void cleanup() {
        platform::unmapDrive(u'A');
        platform::unmapDrive(u'B');
        m_disks.reset();
    }

    void driveChoice() {
        CopyDisks copier;
        QCOMPARE(copier.windowTitle(), QStringLiteral("Copy Brannoway"));
        QVERIFY(!(copier.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QVERIFY(copier.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(copier.Frame1->title(), QStringLiteral("Select the disk drive:"));
        QCOMPARE(copier.Three_half->text(), QStringLiteral("3.5\" 1.44MB (A:)"));
        QCOMPARE(copier.BDriveCopy->text(), QStringLiteral("3.5\" 1.44MB (B:)"));

        // Each button runs on its own drive; the window stays open after a run.
        MsgBoxHook boxes;
        boxes.answer(vb::vbCancel);
        boxes.answer(vb::vbCancel);
        copier.show();
        copier.BDriveCopy->click();
        QCOMPARE(SetupDisk.SetupDiskDrive, QStringLiteral("b:"));
        copier.Three_half->click();
        QCOMPARE(SetupDisk.SetupDiskDrive, QStringLiteral("a:"));
        QCOMPARE(boxes.boxes().size(), 2);
        QVERIFY(boxes.boxes()[0].text.contains(QStringLiteral("in drive b: and click OK.")));
        QCOMPARE(boxes.boxes()[1].text, Intro);
        QCOMPARE(boxes.boxes()[1].buttons, vb::vbOKCancel);
        QVERIFY(copier.isVisible());
        QCOMPARE(namesIn(m_inDrive), QStringList());
    }

    // The whole set: each disk holds exactly its files, named as on disk, with the sources'
    // contents; the user is led from disk to disk.
    void threeDisksMade() {
        MsgBoxHook boxes;
        makeWholeSet(boxes);
        for (const MsgBoxRecord &box : boxes.boxes().mid(1)) {
            QCOMPARE(box.buttons, vb::vbOKOnly);
        }
        for (int disk = 1; disk <= 3; ++disk) {
            const QString folder = m_disks->filePath(QStringLiteral("disk%1").arg(disk));
            QCOMPARE(namesIn(folder), expectedNames(disk));
            for (const downloads::SetupDiskFile &file : setupDiskFiles(disk)) {
                QCOMPARE(readHostFile(folder + u'/' + file.nameOnDisk), sourceOf(file).toUtf8());
            }
        }
        const QStringList disk2 = namesIn(m_disks->filePath("disk2"));
        QVERIFY(disk2.contains("C_loader.exe") && disk2.contains("Selvik.exe") &&
                disk2.contains("Selvik.dat") && disk2.contains("cv000049.wav"));
        const QStringList disk3 = namesIn(m_disks->filePath("disk3"));
        QVERIFY(disk3.contains("register.wav") && disk3.contains("CRemove.exe") &&
                disk3.contains("cv000080.wav"));
        QVERIFY(!SetupDisk.SetupDiskFailed && !SetupDisk.SetupDiskAbort);
    }

    void cancelAtTheStart() {
        MsgBoxHook boxes;
        boxes.answer(vb::vbCancel);
        downloads::MakeSetupDisks(QStringLiteral("a:"));
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(namesIn(m_inDrive), QStringList());
    }

    // A disk holding anything, a folder alone too, is refused until it is empty; OK looks again.
    void diskThatIsNotBlank_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("folder");
        QTest::newRow("a file") << "old.txt" << false;
        QTest::newRow("a folder alone") << "DOCS" << true;
    }
    void diskThatIsNotBlank() {
        QFETCH(QString, entry);
        QFETCH(bool, folder);
        const QString path = m_inDrive + u'/' + entry;
        if (folder) {
            QVERIFY(QDir().mkdir(path));
        } else {
            writeHostFile(path, "old");
        }
        MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        boxes.answer(vb::vbOK);     // looked at again: still not blank
        boxes.answer(vb::vbCancel); // given up
        downloads::MakeSetupDisks(QStringLiteral("a:"));
        QCOMPARE(textsOf(boxes.boxes()), (QStringList{Intro, NotBlank, NotBlank}));
        QCOMPARE(boxes.boxes()[1].buttons, vb::vbOKCancel);
        QCOMPARE(namesIn(m_inDrive), QStringList{entry});

        // Emptied while the box is up: OK copies the disk.
        boxes.clear();
        boxes.answer(vb::vbOK);
        boxes.answer(vb::vbOK, [&] { folder ? QDir().rmdir(path) : QFile::remove(path); });
        boxes.answer(vb::vbOK);     // disk 1 created; the same disk stays in the drive
        boxes.answer(vb::vbCancel); // which now holds disk 1's files
        downloads::MakeSetupDisks(QStringLiteral("a:"));
        QCOMPARE(textsOf(boxes.boxes()), (QStringList{Intro, NotBlank, Created[0], NotBlank}));
        QCOMPARE(namesIn(m_inDrive), expectedNames(1));
    }

    // No disk: A: mapped to nothing, or to a medium that is not mounted.
    void noDiskInTheDrive() {
        platform::unmapDrive(u'A');
        MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        boxes.answer(vb::vbOK); // looked at again: still none
        boxes.answer(vb::vbOK, [this] { insertBlankDisk(); });
        QStringList copied;
        boxes.answer(vb::vbOK, [&] {
            // The medium taken out: its folder is no longer there.
            copied = namesIn(m_inDrive);
            QVERIFY(QDir(m_inDrive).removeRecursively());
        });
        boxes.answer(vb::vbCancel);
        downloads::MakeSetupDisks(QStringLiteral("a:"));
        QCOMPARE(textsOf(boxes.boxes()), (QStringList{Intro, NoDisk, NoDisk, Created[0], NoDisk}));
        QCOMPARE(boxes.boxes()[1].buttons, vb::vbOKCancel);
        QCOMPARE(copied, expectedNames(1));
        QCOMPARE(namesIn(m_disks->filePath("disk1")), QStringList()); // never in the drive
    }

    // A source the installation lacks, on any disk, ends the run with the message about the
    // incomplete installation: no other disk could help. Files copied before it stay.
    void sourceMissing_data() {
        QTest::addColumn<int>("disk");
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("lastCopied");
        QTest::newRow("disk 1, system folder") << 1 << "C:\\WINDOWS\\SYSTEM\\msvcrt40.dll"
                                               << "msvbvm50.dll";
        QTest::newRow("disk 2, program folder") << 2 << "C:\\BRANWY\\Selvik.hlp"
                                                << "Selvik.dat";
        QTest::newRow("disk 3, Windows folder") << 3 << "C:\\WINDOWS\\CRemove.exe"
                                                << "setup.144";
        QTest::newRow("disk 2, a whole folder") << 2 << "C:\\BRANWY\\waves"
                                                << "Selvik.hlp";
    }
    void sourceMissing() {
        QFETCH(int, disk);
        QFETCH(QString, missing);
        QFETCH(QString, lastCopied);
        const QString host = platform::toHostPath(missing);
        const QString aside = m_disks->filePath("aside");
        QVERIFY(QFile::rename(host, aside));

        MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        for (int made = 1; made < disk; ++made) {
            boxes.answer(vb::vbOK, [this] { insertBlankDisk(); });
        }
        boxes.answer(vb::vbOK);
        downloads::MakeSetupDisks(QStringLiteral("a:"));
        QCOMPARE(textsOf(boxes.boxes()),
                 QStringList{Intro} + Created.mid(0, disk - 1) + QStringList{Incomplete});
        QCOMPARE(boxes.boxes().last().buttons, vb::vbOKOnly);
        QVERIFY(SetupDisk.SetupDiskAbort);
        QVERIFY(namesIn(m_inDrive).contains(lastCopied));
        QVERIFY(namesIn(m_inDrive).size() < expectedNames(disk).size());

        // Repaired, a new run (fresh disks) makes the whole set.
        QVERIFY(QFile::rename(aside, host));
        insertBlankDisk();
        const int first = m_diskCount;
        boxes.clear();
        makeWholeSet(boxes);
        QVERIFY(!SetupDisk.SetupDiskAbort);
        for (int n = 0; n < 3; ++n) {
            QCOMPARE(namesIn(m_disks->filePath(QStringLiteral("disk%1").arg(first + n))),
                     expectedNames(n + 1));
        }
    }

    // A disk too small for its files fails; the user retries with another disk (here the
    // large file made to fit) and the run goes on, or gives up.
    void diskFull() {
        const QString big =
            platform::toHostPath(QStringLiteral("C:\\WINDOWS\\SYSTEM\\msvbvm50.dll"));
        writeHostFile(big, QByteArray(int(platform::FloppyCapacity), 'x'));
        MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        boxes.answer(vb::vbYes, [&] {
            writeHostFile(big, QByteArray(1300000, 'x'));
            insertBlankDisk();
        });
        boxes.answer(vb::vbOK);
        boxes.answer(vb::vbCancel);
        downloads::MakeSetupDisks(QStringLiteral("a:"));
        QCOMPARE(textsOf(boxes.boxes()), (QStringList{Intro, failedText(1), Created[0], NotBlank}));
        QCOMPARE(boxes.boxes()[1].buttons, vb::vbYesNo);
        // The failed disk keeps what fitted; the retried one is complete.
        QCOMPARE(namesIn(m_disks->filePath("disk1")), QStringList{"stkit432.dll"});
        QCOMPARE(namesIn(m_disks->filePath("disk2")), expectedNames(1));
        QCOMPARE(QFileInfo(m_disks->filePath("disk2/msvbvm50.dll")).size(), 1300000);

        boxes.clear();
        writeHostFile(big, QByteArray(int(platform::FloppyCapacity), 'x'));
        insertBlankDisk();
        boxes.answer(vb::vbOK);
        boxes.answer(vb::vbNo);
        downloads::MakeSetupDisks(QStringLiteral("a:"));
        QCOMPARE(textsOf(boxes.boxes()), (QStringList{Intro, failedText(1)}));
        QVERIFY(SetupDisk.SetupDiskFailed);
        QVERIFY(!SetupDisk.SetupDiskAbort);
    }

    // The percentages after each file of a disk, as the status window shows them.
    void percentages_data() {
        QTest::addColumn<int>("disk");
        QTest::addColumn<QList<int>>("shown");
        QList<int> disk2{0, 0, 2, 7, 10, 14, 15, 16, 17, 18};
        for (int p = 19; p <= 67; ++p) {
            disk2 << p;
        }
        disk2 << 100;
        QList<int> disk3{0, 0};
        for (int p = 2; p <= 62; p += 2) {
            disk3 << p;
        }
        disk3 << 70 << 78 << 83 << 89 << 95 << 97 << 98 << 99 << 100 << 100;
        QTest::newRow("disk 1") << 1 << QList<int>{0, 0, 4, 53, 74, 86, 89, 95, 100, 100};
        QTest::newRow("disk 2") << 2 << disk2;
        QTest::newRow("disk 3") << 3 << disk3;
    }
    void percentages() {
        QFETCH(int, disk);
        QFETCH(QList<int>, shown);
        SetupDisk.SetupDiskDrive = QStringLiteral("a:");
        SetupDisk.SetupDiskNumber = qint16(disk);
        CopyStatus status;
        QCOMPARE(status.windowTitle(), QStringLiteral("Copying Files"));
        status.StartPending = false; // started here, not by the timer
        QList<int> seen;
        QStringList labels;
        connect(&status, &CopyStatus::statusShown, this, [&](int percent) {
            seen << percent;
            labels << status.FilenameLabel->text();
        });
        status.StartCopy();
        QCOMPARE(seen, shown);
        QCOMPARE(status.windowTitle(), QStringLiteral("Copying files for Disk %1").arg(disk));
        QCOMPARE(namesIn(m_inDrive), expectedNames(disk));
        QCOMPARE(status.PC->text(), QStringLiteral("100%"));
        if (disk == 2) {
            QCOMPARE(seen[labels.indexOf("cv000049.wav")], 67);
            QVERIFY(labels.contains("c_loader.exe")); // the label, not the name on disk
        }
        if (disk == 3) {
            QCOMPARE(seen[labels.indexOf("Register.wav")], 99);
        }
    }

    // The bar: p x 37.95 twips of the full 3795; the percentage as text.
    void bar_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("twips");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("4") << 4 << 151;
        QTest::newRow("53") << 53 << 2011;
        QTest::newRow("67") << 67 << 2542;
        QTest::newRow("100") << 100 << 3795;
    }
    void bar() {
        QFETCH(int, percent);
        QFETCH(int, twips);
        CopyStatus status;
        status.SetStatus(qint16(percent));
        QCOMPARE(status.blueWidthTwips(), twips);
        QCOMPARE(status.Blue->width(), form_runtime::twipsToPixels(twips));
        QCOMPARE(status.PC->text(), QString::number(percent) + u'%');
        QCOMPARE(status.Label1->text(), QStringLiteral("Current file:"));
    }

    // Shown modally, the window copies on its first tick and closes itself; later ticks start
    // nothing; it has no close box, and closing it while the copy waits does not skip the copy.
    void statusWindowRunsItsCopyOnce() {
        SetupDisk.SetupDiskDrive = QStringLiteral("a:");
        SetupDisk.SetupDiskNumber = 1;
        CopyStatus status;
        QVERIFY(!(status.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(status.windowFlags() & Qt::WindowSystemMenuHint));
        QVERIFY(status.StartPending);
        int starts = 0;
        connect(&status, &CopyStatus::statusShown, this,
                [&](int percent) { starts += percent == 0 ? 1 : 0; });
        QTimer::singleShot(0, &status, [&] { status.close(); }); // refused: the copy waits
        QCOMPARE(status.exec(), int(QDialog::Accepted));
        QVERIFY(!status.StartPending);
        QCOMPARE(starts, 2); // StartCopy's 0 % and the disk routine's
        status.Timer1_Timer();
        QCOMPARE(starts, 2);
        QCOMPARE(namesIn(m_inDrive), expectedNames(1));
        QVERIFY(!SetupDisk.SetupDiskFailed);
    }

    // The file lists: labels, names on disk, sources and percentages as data.
    void fileLists() {
        QCOMPARE(setupDiskFiles(1).size(), 7);
        QCOMPARE(setupDiskFiles(2).size(), 8 + 49);
        QCOMPARE(setupDiskFiles(3).size(), 31 + 9);
        QVERIFY(setupDiskFiles(0).isEmpty() && setupDiskFiles(4).isEmpty());
        const downloads::SetupDiskFile &first = setupDiskFiles(1).first();
        QCOMPARE(first.nameOnDisk, QStringLiteral("stkit432.dll"));
        QCOMPARE(sourceOf(first), QStringLiteral("C:\\WINDOWS\\SYSTEM\\stkit432.dll"));
        QCOMPARE(sourceOf(setupDiskFiles(1)[4]), QStringLiteral("C:\\BRANWY\\setup\\st4unst.stp"));
        QCOMPARE(setupDiskFiles(1)[4].nameOnDisk, QStringLiteral("st4unst.ex_"));
        QCOMPARE(setupDiskFiles(2)[8].nameOnDisk, QStringLiteral("cv000001.wav"));
        QCOMPARE(sourceOf(setupDiskFiles(2)[8]), QStringLiteral("C:\\BRANWY\\waves\\cv000001.wav"));
        QCOMPARE(setupDiskFiles(3).first().nameOnDisk, QStringLiteral("cv000050.wav"));
        QCOMPARE(setupDiskFiles(3).last().nameOnDisk, QStringLiteral("Selvik.stp"));
    }
};

QTEST_MAIN(TestCopyDisks)
#include "tst_copydisks.moc"
