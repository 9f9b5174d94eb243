// The commands that work on a whole archive: Test and Fix of an archive chosen in the file
// dialog (the open one given back and listed again), Update Date, the information box and the
// two multi-disk switches. Damaged archives are made with Info-ZIP's zip and checked after a
// repair with unzip and 7-Zip.
#include "CommandTestSupport.h"

#include "archive_window/VerticalGauge.h"
#include "core/CommonDialog.h"
#include "core/UniError.h"
#include "dialogs/File_password.h"
#include "dialogs/Filebox.h"
#include "dialogs/ZipfileComment.h"
#include "form_runtime/DirListBox.h"
#include "form_runtime/FileListBox.h"
#include "form_runtime/Runtime.h"
#include "platform/Guard.h"

#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace window_test;

namespace {

// Carriage return; the message boxes below separate their lines with it.
const QChar CR(13);

// Output and errors are merged into one stream; a program still running after 60 s gives -1, and
// the output is only read when a place for it is given.
int run(const QString &program, const QStringList &args, const QString &folder = {},
        QString *output = nullptr) {
    QProcess p;
    if (!folder.isEmpty()) {
        p.setWorkingDirectory(folder);
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        return -1;
    }
    if (output) {
        *output = QString::fromUtf8(p.readAll());
    }
    return p.exitCode();
}

/// The archive with one kind of damage applied.
QByteArray damaged(const QByteArray &good, const QString &how) {
    QByteArray z = good;
    // Offset of the first central directory header; the damage kinds below cut or change the
    // archive relative to its structure.
    const qint64 cd = z.indexOf(QByteArray("PK\x01\x02", 4));
    if (how == "central directory lost") {
        z.truncate(cd);
    } else if (how == "end record cut off") {
        // Drops the last 10 bytes, leaving the entries and most of the central directory in place.
        z.truncate(z.size() - 10);
    } else if (how == "data of one entry damaged") {
        z = withDamagedEntry(z, "middle.bin", 100, 64);
    } else if (how == "garbage") {
        // The good archive is ignored entirely, so damaged({}, "garbage") needs no input.
        z = noise(4000, 99);
    }
    return z;
}

// QVERIFY and QCOMPARE return from the function they sit in, so this helper has to return void;
// Truncate keeps older, longer content from surviving the write.
void writeFile(const QString &hostPath, const QByteArray &bytes) {
    QFile file(hostPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

/// Counts the Listing events of the window's engine (a listing of the open archive).
struct ListingCounter {
    int count = 0;
    QMetaObject::Connection c;
    explicit ListingCounter(Mainform &w) {
        // The lambda captures this, so the destructor disconnects it before the counter goes away;
        // a counter made after an archive is opened counts only later listings.
        c = QObject::connect(w.MainXz, &ZipEngine::Listing, [this] { ++count; });
    }
    ~ListingCounter() { QObject::disconnect(c); }
};

/// Writes an archive of makeZip's entries at hostPath; each set of entries is made by Python
/// once per run and copied afterwards.
bool copyOfZip(const QString &hostPath, const QStringList &entries) {
    // The temporary folder and the cache live for the whole test run; each new set of entries gets
    // the next number as its file name (0.zip, 1.zip, ...).
    static QTemporaryDir made;
    static QHash<QString, QString> cache;
    const QString key = entries.join('|');
    if (!cache.contains(key)) {
        const QString path = made.filePath(QString::number(cache.size()) + ".zip");
        // A failed build is not cached, so the next call with the same entries tries again.
        if (!makeZip(path, entries)) {
            return false;
        }
        cache.insert(key, path);
    }
    // QFile::copy does not overwrite an existing file, so the old one is removed first.
    QFile::remove(hostPath);
    return QFile::copy(cache.value(key), hostPath);
}

QImage iconImage(int id) {
    // Images are compared pixel by pixel, since two pixmaps of the same icon need not be the same
    // object.
    return Mainform::resourceIcon(id).toImage();
}

QImage shownImage(const QLabel *label) {
    return label->pixmap().toImage();
}

} // namespace

class UtilitiesTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so every test starts with the error reporter installed.
    void init() { core::InstallErrorReporter(); }

    // ---- Test --------------------------------------------------------------------------------

    void testResults_data() {
        // texts are the boxes expected in order, each answered with OK; icon is that of the last
        // box.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("icon");
        QTest::newRow("good") << "good" << QStringList{"All files in the archive are OK."}
                              << int(vb::vbInformation);
        QTest::newRow("encrypted entry skipped")
            << "encrypted"
            << QStringList{"Skipping file key.dat Password incorrect.",
                           QString("All files tested in the archive are OK.") + CR +
                               "(Some files were skipped)"}
            << int(vb::vbInformation);
        QTest::newRow("damaged entry") << "damaged"
                                       << QStringList{"Skipping file middle.bin Bad CRC.",
                                                      "Test failed - Errors in the archive."}
                                       << int(vb::vbCritical);
        QTest::newRow("not an archive")
            << "garbage"
            << QStringList{"The archive file is corrupted. Try using the Fix option on it."}
            << int(vb::vbCritical);
    }
    void testResults() {
        QFETCH(QString, kind);
        QFETCH(QStringList, texts);
        QFETCH(int, icon);
        CommandFixture f;
        // An archive with three entries is opened first, so the test can check that it is reopened
        // and listed again after the tested archive is closed.
        QVERIFY(copyOfZip(f.host("work/open.zip"), {"a.txt", "b.txt", "docs/c.txt"}));
        f.open("work/open.zip");
        const QString open = f.w().MainXz->ArchivePath();
        if (kind == "encrypted") {
            zipWithInfoZip(f, "work/tested.zip", {{"key.dat", "locked"}, {"free.txt", "free"}},
                           {"key.dat"});
        } else {
            zipWithInfoZip(
                f, "work/tested.zip",
                {{"first.txt", "one\n"}, {"middle.bin", noise(5000)}, {"last.txt", "z\n"}});
            if (kind != "good") {
                writeFile(f.host("work/tested.zip"),
                          damaged(readAll(f.host("work/tested.zip")),
                                  kind == "damaged" ? "data of one entry damaged" : "garbage"));
            }
        }
        const QByteArray before = readAll(f.host("work/tested.zip"));
        core::FileDialogHook dialogs;
        dialogs.choose(f.host("work/tested.zip"));
        form_runtime::MsgBoxHook boxes;
        // One OK answer is queued for each box the row expects.
        for (int i = 0; i < texts.size(); ++i) {
            boxes.answer(vb::vbOK);
        }
        DialogScript script;
        if (kind == "encrypted") {
            // Skipping the password leaves key.dat untested, which produces the skip box and the
            // note that some files were skipped.
            script.then("File_password", [](QDialog *d) {
                QTest::mouseClick(qobject_cast<File_password *>(d)->Skip, Qt::LeftButton);
            });
        }
        ListingCounter listed(f.w());
        f.menu("test", 18)->trigger();

        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].title, QString("Test Archive"));
        QVERIFY(script.finished());
        QStringList shown;
        for (const auto &b : boxes.boxes()) {
            shown << b.text;
        }
        QCOMPARE(shown, texts);
        QCOMPARE(boxes.boxes().last().icon(), icon);
        QCOMPARE(readAll(f.host("work/tested.zip")), before); // a test writes nothing
        // The open archive is given back and listed again.
        QCOMPARE(f.w().MainXz->ArchivePath(), open);
        // Three Listing events for the three entries of the reopened archive; the fix test below
        // sees two for its two entries.
        QCOMPARE(listed.count, 3);
        QCOMPARE(f.w().ListView1Items->rowCount(), 3);
        QVERIFY(f.w().ControlsEnabled);
        // Both gauges must be hidden again once the command has finished.
        QVERIFY(f.w().ProgBar->isHidden() && f.w().TotalProgBar->isHidden());
    }

    // With no archive open beforehand, nothing is reopened: no listing, an empty archive path and
    // only the status text remains.
    void testWithoutOpenArchiveListsNothing() {
        CommandFixture f;
        QVERIFY(copyOfZip(f.host("work/t.zip"), {"a.txt", "b.txt"}));
        core::FileDialogHook dialogs;
        dialogs.choose(f.host("work/t.zip"));
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        ListingCounter listed(f.w());
        f.w().Test_Click();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(listed.count, 0);
        QCOMPARE(f.w().MainXz->ArchivePath(), QString());
        QCOMPARE(f.w().StatusPanel->text(), QString(" Finished testing files."));
    }

    void cancelledDialogChangesNothing_data() {
        QTest::addColumn<bool>("fix");
        QTest::newRow("Test") << false;
        QTest::newRow("Fix") << true;
    }
    // Cancelling the file dialog must leave the open archive, its two rows, the status text and
    // the enabled menus as they were, and show no box.
    void cancelledDialogChangesNothing() {
        QFETCH(bool, fix);
        CommandFixture f;
        QVERIFY(copyOfZip(f.host("work/open.zip"), {"a.txt", "b.txt"}));
        f.open("work/open.zip");
        const QString status = f.w().StatusText;
        core::FileDialogHook dialogs;
        dialogs.cancel();
        form_runtime::MsgBoxHook boxes;
        ListingCounter listed(f.w());
        if (fix) {
            f.w().FixArchive(false);
        } else {
            f.w().Test_Click();
        }
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].title, QString(fix ? "Fix Archive" : "Test Archive"));
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(listed.count, 0);
        QCOMPARE(f.w().MainXz->ArchivePath(), f.winPath("work/open.zip"));
        QCOMPARE(f.w().ListView1Items->rowCount(), 2);
        QCOMPARE(f.w().StatusText, status);
        QVERIFY(f.w().ControlsEnabled);
        QVERIFY(f.menu("MNUExtract", 8)->isEnabled());
    }

    // ---- Fix ---------------------------------------------------------------------------------

    void fixRepairsAndKeepsTheOriginal_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("aggressive");
        QTest::addColumn<QStringList>("skipped");
        QTest::addColumn<QStringList>("names");
        // The two structural damages keep all four entries; damaged data in middle.bin makes the
        // normal fix drop that entry with a skip box.
        const QStringList all{"first.txt", "last.txt", "middle.bin", "sub/deep.txt"};
        QTest::newRow("central directory lost, normal")
            << "central directory lost" << false << QStringList{} << all;
        QTest::newRow("end record cut off, aggressive")
            << "end record cut off" << true << QStringList{} << all;
        QTest::newRow("damaged entry, normal: left out")
            << "data of one entry damaged" << false
            << QStringList{"Skipping file middle.bin Data is Corrupt."}
            << QStringList{"first.txt", "last.txt", "sub/deep.txt"};
    }
    void fixRepairsAndKeepsTheOriginal() {
        QFETCH(QString, how);
        QFETCH(bool, aggressive);
        QFETCH(QStringList, skipped);
        QFETCH(QStringList, names);
        CommandFixture f;
        QVERIFY(copyOfZip(f.host("work/open.zip"), {"a.txt", "b.txt"}));
        f.open("work/open.zip");
        // The space in the name checks that paths with blanks reach the repair and the kept copy
        // intact.
        zipWithInfoZip(f, "work/broken download.zip",
                       {{"first.txt", "one\n"},
                        {"middle.bin", noise(20000)},
                        {"sub/deep.txt", QByteArray(3000, 'd')},
                        {"last.txt", "z\n"}});
        const QString zip = f.host("work/broken download.zip");
        const QByteArray broken = damaged(readAll(zip), how);
        writeFile(zip, broken);

        core::FileDialogHook dialogs;
        dialogs.choose(zip);
        form_runtime::MsgBoxHook boxes;
        // One OK for each skip box plus one for the closing box, hence <= rather than <.
        for (int i = 0; i <= skipped.size(); ++i) {
            boxes.answer(vb::vbOK);
        }
        ListingCounter listed(f.w());
        f.menu(aggressive ? "fixagg" : "FixNorm", aggressive ? 21 : 20)->trigger();

        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].title, QString("Fix Archive"));
        // The damaged original is kept next to the archive under the same name with .bak appended.
        const QString copy = f.winPath("work/broken download.zip") + ".bak";
        QStringList shown;
        for (const auto &b : boxes.boxes()) {
            shown << b.text;
        }
        QCOMPARE(shown,
                 skipped + QStringList{QString("The specified ZIP file has been fixed.") + CR +
                                       "The damaged original was kept as " + copy + "."});
        QCOMPARE(boxes.boxes().last().icon(), int(vb::vbInformation));
        // The kept copy holds exactly the damaged bytes, while the repaired archive must pass the
        // tests of both unzip and 7-Zip.
        QCOMPARE(readAll(zip + ".bak"), broken);
        QCOMPARE(zipNames(zip), names);
        QString out;
        // The program's output is printed on failure to show why the test rejected the archive.
        QVERIFY2(run("unzip", {"-tq", zip}, {}, &out) == 0, qPrintable(out));
        QVERIFY2(run("7zz", {"t", zip}, {}, &out) == 0, qPrintable(out));
        // The open archive is given back and listed again.
        QCOMPARE(f.w().MainXz->ArchivePath(), f.winPath("work/open.zip"));
        QCOMPARE(listed.count, 2);
        QVERIFY(f.w().ControlsEnabled);
    }

    // The normal fix drops middle.bin; an aggressive fix of the kept copy then saves both entries,
    // and its own original goes to .bak.bak because .bak is the file being fixed.
    void aggressiveFixOfTheKeptCopySavesMore() {
        CommandFixture f;
        zipWithInfoZip(f, "work/d.zip", {{"first.txt", "one\n"}, {"middle.bin", noise(20000)}});
        const QString zip = f.host("work/d.zip");
        writeFile(zip, damaged(readAll(zip), "data of one entry damaged"));
        form_runtime::MsgBoxHook boxes;
        // Two answers for the first fix: the skip box and the closing box.
        for (int i = 0; i < 2; ++i) {
            boxes.answer(vb::vbOK);
        }
        {
            // Each hook lives only in its block, so the second fix is given its own choice of
            // file.
            core::FileDialogHook dialogs;
            dialogs.choose(zip);
            f.w().FixNorm_Click();
        }
        QCOMPARE(zipNames(zip), QStringList{"first.txt"});
        boxes.answer(vb::vbOK);
        {
            core::FileDialogHook dialogs;
            dialogs.choose(zip + ".bak");
            f.w().fixagg_Click();
        }
        QCOMPARE(boxes.boxes().last().text, QString("The specified ZIP file has been fixed.") + CR +
                                                "The damaged original was kept as " +
                                                f.winPath("work/d.zip.bak") + ".bak.");
        QCOMPARE(zipNames(zip + ".bak"), (QStringList{"first.txt", "middle.bin"}));
        QVERIFY(QFileInfo::exists(zip + ".bak.bak"));
    }

    void fixTakesTheNextFreeName() {
        CommandFixture f;
        zipWithInfoZip(f, "work/x.zip", {{"a.txt", "a\n"}, {"b.txt", "b\n"}});
        const QString zip = f.host("work/x.zip");
        const QByteArray broken = damaged(readAll(zip), "central directory lost");
        writeFile(zip, broken);
        f.write("work/x.zip.bak", "an older copy\n");
        // x.zip.bak is taken by a file and X.ZIP.BAK1 by a folder differing only in case, so the
        // copy must go to .bak2 and the older .bak stays as it was.
        QDir().mkpath(f.host("work/X.ZIP.BAK1")); // names are compared as Windows does
        core::FileDialogHook dialogs;
        dialogs.choose(zip);
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        f.w().FixArchive(false);
        QVERIFY(boxes.boxes().last().text.endsWith(f.winPath("work/x.zip") + ".bak2."));
        QCOMPARE(readAll(f.host("work/x.zip.bak")), QByteArray("an older copy\n"));
        QCOMPARE(readAll(f.host("work/x.zip.bak2")), broken);
    }

    void fixBeyondRepairLeavesTheFileAlone() {
        CommandFixture f;
        const QString zip = f.host("work/garbage.zip");
        // The file holds only noise, so no fix can find anything to save.
        writeFile(zip, damaged({}, "garbage"));
        const QByteArray before = readAll(zip);
        core::FileDialogHook dialogs;
        dialogs.choose(zip);
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        ListingCounter listed(f.w());
        f.w().FixArchive(true);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text,
                 QString("The specified ZIP file is too corrupted to be fixed."));
        QCOMPARE(boxes.boxes()[0].icon(), int(vb::vbCritical));
        QCOMPARE(readAll(zip), before);
        // When nothing can be fixed, the file stays byte for byte the same and no copy is left
        // behind.
        QVERIFY(!QFileInfo::exists(zip + ".bak")); // nothing changed: no second copy left
        // No archive was open: nothing is listed afterwards.
        QCOMPARE(listed.count, 0);
        QCOMPARE(f.w().MainXz->ArchivePath(), QString());
        QCOMPARE(f.w().StatusPanel->text(), QString(" Finished fixing files."));
    }

    void fixWithoutRoomForTheCopyRepairsNothing() {
        CommandFixture f;
        zipWithInfoZip(f, "work/big.zip", {{"a.bin", noise(30000, 1)}, {"b.bin", noise(30000, 2)}});
        // Losing the central directory leaves two 30000-byte entries, so the damaged file is far
        // larger than the 20000 spare bytes of the drive.
        QByteArray broken = damaged(readAll(f.host("work/big.zip")), "central directory lost");
        // A small drive that holds the damaged archive but not a second copy of it.
        QDir().mkpath(f.host("small"));
        // Drive D is mapped onto the small folder with room for the damaged archive plus 20000
        // bytes.
        platform::mapDrive(u'D', f.host("small"), false, broken.size() + 20000);
        writeFile(f.host("small/big.zip"), broken);
        core::FileDialogHook dialogs;
        dialogs.choose(f.host("small/big.zip"));
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        f.w().FixArchive(false);
        // The drive is unmapped before any check, since a failed QCOMPARE returns at once and
        // would otherwise leave it mapped.
        platform::unmapDrive(u'D');
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text,
                 QString("The specified ZIP file has not been fixed: a copy of the damaged file "
                         "could not be made as D:\\big.zip.bak (Disk full). Nothing was changed."));
        QCOMPARE(boxes.boxes()[0].icon(), int(vb::vbCritical));
        QCOMPARE(readAll(f.host("small/big.zip")), broken);
        // Hidden files are listed too, so no partial copy or temporary file may be left on the
        // drive.
        QCOMPARE(QDir(f.host("small")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"big.zip"});
        QVERIFY(f.w().ControlsEnabled);
    }

    // ---- Update Date -------------------------------------------------------------------------

    void updateDateTakesTheNewestEntry() {
        CommandFixture f;
        QProcess p;
        // The folder new/ has the newest date but is not taken; the newest file is new.txt. Its
        // seconds are even because ZIP times have a resolution of two seconds.
        p.start("python3",
                {"-c",
                 "import sys, zipfile\n"
                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                 "    z.writestr(zipfile.ZipInfo('old.txt', (2001, 2, 3, 4, 5, 6)), b'old')\n"
                 "    z.writestr(zipfile.ZipInfo('new/', (2019, 1, 1, 0, 0, 0)), b'')\n"
                 "    z.writestr(zipfile.ZipInfo('new.txt', (2010, 11, 12, 13, 14, 16)), b'n')\n"
                 "    z.writestr(zipfile.ZipInfo('mid.txt', (2005, 6, 7, 8, 9, 10)), b'm')\n",
                 f.host("work/dated.zip")});
        QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
        f.open("work/dated.zip");
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        ListingCounter listed(f.w());
        f.menu("MNUupddate", 11)->trigger();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("ZIP date has been updated."));
        QCOMPARE(boxes.boxes()[0].icon(), int(vb::vbInformation));
        QCOMPARE(QFileInfo(f.host("work/dated.zip")).lastModified(),
                 QDateTime(QDate(2010, 11, 12), QTime(13, 14, 16)));
        // Updating the date does not list the archive again; the status still counts all four
        // entries, the folder included.
        QCOMPARE(listed.count, 0); // not listed again
        QVERIFY(f.w().StatusText.startsWith("4 Files"));
        QVERIFY(f.w().ControlsEnabled);
    }

    void updateDateOfFoldersOnly() {
        CommandFixture f;
        // Only folders: there is no file date to take, so the command refuses and the file time
        // stays unchanged.
        QVERIFY(makeZip(f.host("work/folders.zip"), {"a/", "a/b/"}));
        const QDateTime before = QFileInfo(f.host("work/folders.zip")).lastModified();
        f.open("work/folders.zip");
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        f.w().MNUupddate_Click();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("Could not update the ZIP archive date. Archive "
                                                "only contains directories or is empty."));
        QCOMPARE(boxes.boxes()[0].icon(), int(vb::vbCritical));
        QCOMPARE(QFileInfo(f.host("work/folders.zip")).lastModified(), before);
    }

    // ---- Information -------------------------------------------------------------------------

    void informationText() {
        CommandFixture f;
        // The total 1,234,667 is 1234567 + 100 + 0 for the folder; all three entries count as
        // files stored.
        QVERIFY(makeZip(f.host("work/info.zip"), {"big.txt=1234567", "small.txt=100", "dir/"}));
        f.open("work/info.zip");
        const auto &zd = core::ZipDeclare;
        QCOMPARE(zd.ListedTotalSize, qint64(1234667));
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        // Only a double click opens the information box.
        QTest::mouseClick(f.w().Picture1, Qt::LeftButton); // one click shows nothing
        QCOMPARE(boxes.boxes().size(), 0);
        QTest::mouseDClick(f.w().Picture1, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("Filename: ") + f.winPath("work/info.zip") + CR +
                                            CR + "Number of files stored: 3" + CR + CR +
                                            "Total compressed size of the files: " +
                                            Commas(QString::number(zd.ListedPackedSize)) + CR +
                                            "Total uncompressed size of the files: 1,234,667");
        QVERIFY(zd.ListedPackedSize > 999); // so that the packed total has a comma as well
        // The box offers only an OK button.
        QCOMPARE(boxes.boxes()[0].buttons, vb::vbOKOnly);
    }

    // Without an archive, every field is empty or zero, and zero is shown without grouping.
    void informationWithoutArchive() {
        CommandFixture f;
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        f.w().Picture1_DblClick();
        QCOMPARE(boxes.boxes()[0].text, QString("Filename: ") + CR + CR +
                                            "Number of files stored: 0" + CR + CR +
                                            "Total compressed size of the files: 0" + CR +
                                            "Total uncompressed size of the files: 0");
    }

    // ---- The comment -------------------------------------------------------------------------

    void commentFromTheMenu() {
        CommandFixture f;
        QVERIFY(copyOfZip(f.host("work/c.zip"), {"a.txt", "b.txt"}));
        f.open("work/c.zip");
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        // The window is made topmost first, so the test can check that it gives up topmost while
        // the editor is open and takes it back afterwards.
        f.w().AlwaysOnTop_Click(45);
        QVERIFY(f.w().isTopmost());
        QAction *item = f.menu("MNUZIPComment", 5552);
        QVERIFY(item->isEnabled());
        bool topmostWhileOpen = true;
        DialogScript script;
        script.then("ZipfileComment", [&](QDialog *d) {
            auto *editor = qobject_cast<ZipfileComment *>(d);
            QVERIFY(editor);
            topmostWhileOpen = f.w().isTopmost();
            QCOMPARE(editor->ZIPCommentText->toPlainText(), QString());
            QTest::keyClicks(editor->ZIPCommentText, "Release notes");
            // The Return typed here is stored in the comment as CR LF, as the comparison below
            // expects.
            QTest::keyClick(editor->ZIPCommentText, Qt::Key_Return);
            QTest::keyClicks(editor->ZIPCommentText, "version 2");
            QTest::mouseClick(editor->Command1, Qt::LeftButton);
        });
        ListingCounter listed(f.w());
        QList<bool> idleWhileStoring;
        // The total gauge processes messages on every progress event of the store.
        QObject::connect(f.w().MainXz, &ZipEngine::GlobalStatus, &f.w(),
                         [&] { idleWhileStoring << f.w().ControlsEnabled; });
        item->trigger();
        QVERIFY(script.finished());
        QVERIFY(!idleWhileStoring.isEmpty()); // storing the comment rewrites the archive
        QVERIFY(!idleWhileStoring.contains(true));
        QVERIFY(!topmostWhileOpen);
        QVERIFY(f.w().isTopmost());
        QCOMPARE(zipComment(f.host("work/c.zip")), QString("Release notes\r\nversion 2"));
        // Storing the comment does not list the archive again; the status still counts both
        // entries.
        QCOMPARE(listed.count, 0); // the archive is not listed again
        QVERIFY(f.w().TotalProgBar->isHidden() && f.w().ProgBar->isHidden());
        QVERIFY(f.w().StatusText.startsWith("2 Files"));
        QVERIFY(f.w().ControlsEnabled);
    }

    void commentOnANewArchiveSurvivesTheFirstAdd() {
        CommandFixture f;
        f.write("files/report.txt", "report\n");
        form_runtime::MsgBoxHook boxes;
        // The archive does not exist yet, so opening it asks whether to create it, and Yes is
        // queued for that question.
        boxes.answer(vb::vbYes); // "... no longer exists. Do you want to Create it ..."
        f.w().OpenZipFile(f.winPath("work/fresh.zip"));
        QCOMPARE(f.w().MainXz->ArchivePath(), f.winPath("work/fresh.zip"));
        {
            DialogScript script;
            script.then("ZipfileComment", [](QDialog *d) {
                auto *editor = qobject_cast<ZipfileComment *>(d);
                QTest::keyClicks(editor->ZIPCommentText, "Written first");
                QTest::mouseClick(editor->Command1, Qt::LeftButton);
            });
            // The comment is written while the new archive still has no entries.
            f.w().MNUZIPComment_Click();
            QVERIFY(script.finished());
        }
        QCOMPARE(zipComment(f.host("work/fresh.zip")), QString("Written first"));
        {
            DialogScript script;
            script.then("Filebox", [&](QDialog *d) {
                auto *box = qobject_cast<Filebox *>(d);
                // The file box is pointed at the folder holding report.txt; its first file is
                // selected and added.
                box->Dir1->setPath(f.files);
                box->FilesBox->setSelected(0, true);
                QTest::mouseClick(box->add_btn, Qt::LeftButton);
            });
            f.w().Add_file_procedure();
            QVERIFY(script.finished());
        }
        QCOMPARE(zipNames(f.host("work/fresh.zip")), QStringList{"report.txt"});
        // Adding the first file must keep the comment stored before.
        QCOMPARE(zipComment(f.host("work/fresh.zip")), QString("Written first"));
    }

    // ---- Multi-disk mode ---------------------------------------------------------------------

    void multiDiskSwitches_data() {
        QTest::addColumn<bool>("icon");
        QTest::addColumn<bool>("startOn");
        QTest::newRow("icon, switching on") << true << false;
        QTest::newRow("icon, switching off") << true << true;
        QTest::newRow("menu, switching on") << false << false;
        QTest::newRow("menu, switching off") << false << true;
    }
    void multiDiskSwitches() {
        QFETCH(bool, icon);
        QFETCH(bool, startOn);
        CommandFixture f;
        QVERIFY(copyOfZip(f.host("work/m.zip"), {"a.txt", "b.txt"}));
        f.open("work/m.zip");
        // The mode is set directly, and EnableControls(true) then brings the menu items in line
        // with it, as after any command.
        f.w().MainXz->setMultiVolumeMode(startOn);
        f.w().EnableControls(true); // the items follow the mode as after any command
        QAction *check = f.menu("MNUmultidisk_m", 26);
        const QList<QAction *> dependent{f.menu("MNUUpdate", 10), f.menu("MNUDelete", 9),
                                         f.menu("MNUFix", 19), f.menu("MNUupddate", 11)};
        QList<bool> before;
        for (QAction *a : dependent) {
            before << a->isEnabled();
        }
        QCOMPARE(f.w().Items_SELECTED(), 0); // Delete is enabled by the icon all the same
        if (icon) {
            QTest::mouseClick(f.w().Multi_icon, Qt::LeftButton);
        } else {
            check->trigger();
        }
        const bool on = !startOn;
        QCOMPARE(f.w().MainXz->MultiVolumeMode(), on);
        QCOMPARE(check->isChecked(), on);
        // Icon 102 is shown while the mode is on and 101 while it is off.
        QCOMPARE(shownImage(f.w().Multi_icon), iconImage(on ? 102 : 101));
        for (int i = 0; i < dependent.size(); ++i) {
            // Switching by the icon enables the four dependent items exactly when the mode is off;
            // switching by the menu leaves them as they were.
            const bool expected = icon ? !on : before[i];
            QVERIFY2(dependent[i]->isEnabled() == expected, qPrintable(dependent[i]->objectName()));
        }
    }

    void multiDiskIconIgnoresSomeClicks_data() {
        QTest::addColumn<bool>("afterPopup");
        QTest::newRow("after a right-button pop-up") << true;
        QTest::newRow("while the window is locked") << false;
    }
    void multiDiskIconIgnoresSomeClicks() {
        QFETCH(bool, afterPopup);
        CommandFixture f;
        f.w().EnableControls(true);
        if (afterPopup) {
            // The flag swallows one click and is cleared by it; a locked window ignores the click
            // as well, and in both cases the mode stays off.
            f.w().IgnoreNextMultiClick = true;
        } else {
            f.w().EnableControls(false);
        }
        f.w().Multi_icon_Click();
        QVERIFY(!f.w().MainXz->MultiVolumeMode());
        QVERIFY(!f.menu("MNUmultidisk_m", 26)->isChecked());
        QVERIFY(!f.w().IgnoreNextMultiClick);
        if (afterPopup) {
            f.w().Multi_icon_Click(); // the next click switches again
            QVERIFY(f.w().MainXz->MultiVolumeMode());
        }
    }

    void multiDiskSwitchOffWithoutEntries() {
        CommandFixture f;
        // The path is set but no file exists yet, so the archive has no entries.
        f.w().MainXz->setArchivePath(f.winPath("work/new.zip")); // a new archive, no file yet
        f.w().MainXz->setMultiVolumeMode(true);
        f.w().EnableControls(true);
        f.w().Multi_icon_Click();
        // With no entries, switching off by the icon enables only Fix and Update Date, while the
        // full archive in multiDiskSwitches also gets Update and Delete.
        QVERIFY(f.menu("MNUFix", 19)->isEnabled());
        QVERIFY(f.menu("MNUupddate", 11)->isEnabled());
        QVERIFY(!f.menu("MNUUpdate", 10)->isEnabled());
        QVERIFY(!f.menu("MNUDelete", 9)->isEnabled());
    }
};

QTEST_MAIN(UtilitiesTest)
#include "tst_utilities.moc"
