// Opening, listing and closing archives, the summary line and the file history.
#include "WindowTestSupport.h"

#include "core/CommonDialog.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"

#include <QAbstractItemDelegate>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QTreeView>

#include <sys/stat.h>

using namespace window_test;

// Tests how the archive window lists archive entries, sums them on the status line, opens, refuses
// and closes archives, and keeps the four-entry file history. Each test builds its own Fixture
// window. Entries reach it either through feedRows, which bypasses the engine, or through real
// archives written by makeZip into the fixture's temporary folder. File dialog and message box
// hooks are given their answers before the window asks for them, and Windows-style paths come from
// platform::toWindowsPath. Results are read back from the list model, StatusText, the window
// title, fields of core::ZipDeclare and the FileHistory section of BRANWY.INI.
class ListingTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives an entry name, its size and ratio, and the five column texts expected. The
    // packed size is fed as size / 2, so every expected Packed text is half the size rounded down.
    void rows_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("ratio");
        QTest::addColumn<QStringList>("row");
        // The trailing backslash marks a folder entry, so the name shows as "<dir>" and the folder
        // goes to the Path column.
        QTest::newRow("file in folder")
            << "docs\\readme.txt" << qint64(1234567) << 67
            << QStringList{"readme.txt", "1,234,567", "617,283", "67", "docs"};
        QTest::newRow("folder entry")
            << "docs\\" << qint64(0) << 0 << QStringList{"<dir>", "0", "0", "0", "docs"};
        // Only a backslash separates folders. "a/b.txt" therefore stays whole in the Name column,
        // the Path column is empty, and 999 / 2 gives 499 packed. A ratio of -1 is shown as it was
        // given.
        QTest::newRow("slash is no separator")
            << "a/b.txt" << qint64(999) << -1 << QStringList{"a/b.txt", "999", "499", "-1", ""};
        QTest::newRow("deep") << "a\\b\\c.txt" << qint64(1000) << 50
                              << QStringList{"c.txt", "1,000", "500", "50", "a\\b"};
        // 6,000,000,000 does not fit in 32 bits, so the size and packed columns must carry the
        // full qint64 with grouping.
        QTest::newRow("beyond 4 GiB")
            << "big.iso" << qint64(6000000000) << 0
            << QStringList{"big.iso", "6,000,000,000", "3,000,000,000", "0", ""};
    }
    void rows() {
        QFETCH(QString, entry);
        QFETCH(qint64, size);
        QFETCH(int, ratio);
        QFETCH(QStringList, row);
        Fixture f;
        // A single row is fed as name, size, packed, ratio. Integer division makes 1234567 / 2
        // equal 617283, which matches the expected Packed text.
        feedRows(f.w(), {{entry, size, size / 2, ratio}});
        QCOMPARE(f.w().ListView1Items->rowCount(), 1);
        QStringList got;
        for (int c = 0; c < 5; ++c) {
            got << f.w().ListView1Items->text(0, c);
        }
        QCOMPARE(got, row);
        // The Size column's text alignment must include right alignment, whatever vertical flag it
        // carries as well.
        QCOMPARE(
            f.w().ListView1Items->data(f.w().ListView1Items->index(0, 1), Qt::TextAlignmentRole)
                    .value<Qt::Alignment>() &
                Qt::AlignRight,
            Qt::AlignRight);
    }

    // Entry names are matched case-insensitively, as "INSTALL.EXE" shows, but only when they sit
    // at the archive root. A folder prefix or an extra extension keeps SetupFound false.
    void setupFoundOnlyAtTheRoot_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("found");
        QTest::newRow("setup.exe") << "setup.exe" << true;
        QTest::newRow("INSTALL.EXE") << "INSTALL.EXE" << true;
        QTest::newRow("bin\\setup.exe") << "bin\\setup.exe" << false;
        QTest::newRow("setup.exe.txt") << "setup.exe.txt" << false;
    }
    void setupFoundOnlyAtTheRoot() {
        QFETCH(QString, entry);
        QFETCH(bool, found);
        Fixture f;
        feedRows(f.w(), {{entry, 10, 5, 50}});
        // SetupFound lives in the shared core::ZipDeclare, so it is read there rather than from
        // the window.
        QCOMPARE(core::ZipDeclare.SetupFound, found);
    }

    // The Path column width follows the last folder that is long enough, not the longest one. Here
    // the 10-character "bbbbbbbbbb" sets it to 1200, the earlier 30-character folder is not kept,
    // and the 3-character "ccc" does not narrow it.
    void pathColumnFollowsTheLastLongFolder() {
        Fixture f;
        feedRows(f.w(), {{QString(30, 'a') + "\\x", 1, 1, 0},
                         {QString(10, 'b') + "\\y", 1, 1, 0},
                         {"ccc\\z", 1, 1, 0}});
        QCOMPARE(f.w().PathColumnWidth(), 1200);
        Fixture g;
        feedRows(g.w(), {{"seven77\\x", 1, 1, 0}});
        // A fresh fixture with the 7-character "seven77" gives 840. Together with the 1200 above,
        // that is 120 per character.
        QCOMPARE(g.w().PathColumnWidth(), 840);
    }

    // The listing totals are written straight into core::ZipDeclare, so ShowZipSummary can be
    // checked without opening an archive.
    void summary_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("packed");
        QTest::addColumn<QString>("text");
        // A path of two spaces counts as no archive open, so the totals are ignored and the text
        // is "Ready".
        QTest::newRow("nothing open") << false << 3 << qint64(100) << qint64(10) << "Ready";
        // Entries whose sizes total zero use the short form with two spaces and no packed size or
        // ratio.
        QTest::newRow("empty files") << true << 3 << qint64(0) << qint64(0) << "3 Files  0 bytes";
        QTest::newRow("no entries")
            << true << 0 << qint64(0) << qint64(0)
            << "No Files in this ZIP, click \"Add\" Or \"Add Whole Folder\" to add some";
        // The ratio is the share saved: 250 packed out of 1,000 gives 75%, and 333 out of 1,000
        // rounds to 67%.
        QTest::newRow("75") << true << 2 << qint64(1000) << qint64(250)
                            << "2 Files. 1,000 bytes. 250 bytes packed. Ratio 75%.";
        QTest::newRow("67") << true << 1 << qint64(1000) << qint64(333)
                            << "1 Files. 1,000 bytes. 333 bytes packed. Ratio 67%.";
        QTest::newRow("72") << true << 1 << qint64(100) << qint64(29)
                            << "1 Files. 100 bytes. 29 bytes packed. Ratio 72%.";
        // A packed size larger than the original gives a negative ratio: 1,010 against 1,000 shows
        // -1%.
        QTest::newRow("negative") << true << 1 << qint64(1000) << qint64(1010)
                                  << "1 Files. 1,000 bytes. 1,010 bytes packed. Ratio -1%.";
        // Both the 5,000,000,000 total and the packed size need 64 bits, and the count prints
        // without grouping.
        QTest::newRow("beyond 32 bits")
            << true << 100000 << qint64(5000000000) << qint64(2500000000)
            << "100000 Files. 5,000,000,000 bytes. 2,500,000,000 bytes packed. Ratio 50%.";
    }
    void summary() {
        QFETCH(bool, open);
        QFETCH(int, count);
        QFETCH(qint64, total);
        QFETCH(qint64, packed);
        QFETCH(QString, text);
        Fixture f;
        // setArchivePath decides "open" here, the count then picks among the three text forms, and
        // the summary is expected in StatusText and the StatusPanel label alike.
        f.w().MainXz->setArchivePath(open ? QStringLiteral("C:\\X.ZIP") : QStringLiteral("  "));
        core::ZipDeclare.ListedEntryCount = count;
        core::ZipDeclare.ListedTotalSize = total;
        core::ZipDeclare.ListedPackedSize = packed;
        f.w().ShowZipSummary();
        QCOMPARE(f.w().StatusText, text);
        QCOMPARE(f.w().StatusPanel->text(), text);
    }

    // Covers the whole open path through the Open button. Taking the file chosen in the dialog
    // should set the archive path, the title, the last-opened name, history slot 0, the listing,
    // SetupFound, the Install button, the status line and the enabled state together.
    void openThroughTheButtonListsTheArchive() {
        Fixture f;
        f.w().show();
        const QString zip = f.temp.filePath("Docs.zip");
        // The "name=size" form gives an entry that size, and "docs/" adds a folder entry. The
        // folder is listed as "<dir>" with size 0 and counts among the three files.
        QVERIFY(makeZip(zip, {"docs/", "docs/readme.txt=1000", "setup.exe=250"}));
        core::FileDialogHook dialog;
        dialog.choose(zip);
        QTest::mouseClick(f.w().Open_button, Qt::LeftButton);
        // The window stores and shows the Windows form of the path, and the title carries it in
        // upper case.
        const QString win = platform::toWindowsPath(zip);
        QCOMPARE(f.w().MainXz->ArchivePath(), win);
        QCOMPARE(f.w().windowTitle(), "Brannoway - " + win.toUpper());
        QCOMPARE(core::ZipDeclare.LastOpenFileName, win);
        QCOMPARE(f.w().HistoryFiles[0], win);
        QCOMPARE(column(f.w(), 0), (QStringList{"<dir>", "readme.txt", "setup.exe"}));
        QCOMPARE(column(f.w(), 4), (QStringList{"docs", "docs", ""}));
        QCOMPARE(column(f.w(), 1), (QStringList{"0", "1,000", "250"}));
        QVERIFY(core::ZipDeclare.SetupFound);
        QVERIFY(f.w().Install_Button->isEnabled());
        // 0 + 1,000 + 250 gives the 1,250 bytes total. The packed part is not checked because it
        // depends on the compression.
        QVERIFY(f.w().StatusText.startsWith("3 Files. 1,250 bytes. "));
        QVERIFY(f.w().ListView1->isVisible());
        QVERIFY(f.w().ControlsEnabled);
        // ListingCounter counts every listed entry, the folder included.
        QCOMPARE(core::ZipDeclare.ListingCounter, 3);
    }

    // Cancelling the dialog leaves no archive path and the bare title. The controls must end up
    // enabled even though nothing was opened.
    void cancelledOpenChangesNothing() {
        Fixture f;
        core::FileDialogHook dialog;
        dialog.cancel();
        f.w().openf_Click();
        QVERIFY(f.w().MainXz->ArchivePath().isEmpty());
        QCOMPARE(f.w().windowTitle(), QStringLiteral("Brannoway"));
        QVERIFY(f.w().ControlsEnabled);
    }

    // An archive with no entries gives no rows, the no-files text, no setup program and a listing
    // count of 0.
    void emptyArchive() {
        Fixture f;
        const QString zip = f.temp.filePath("empty.zip");
        QVERIFY(makeZip(zip, {}));
        f.w().OpenZipFile(platform::toWindowsPath(zip));
        QCOMPARE(f.w().ListView1Items->rowCount(), 0);
        QCOMPARE(f.w().StatusText,
                 QStringLiteral(
                     "No Files in this ZIP, click \"Add\" Or \"Add Whole Folder\" to add some"));
        QVERIFY(!core::ZipDeclare.SetupFound);
        QCOMPARE(core::ZipDeclare.ListingCounter, 0);
    }

    // The engine reads every file at the archive's path, so that a file that is no archive, or
    // a damaged one, shows the engine's message (also where EntryCount finds no entry in it);
    // a 0-byte file (a desktop's new empty document) and a missing one list as empty
    // archives without a message.
    void everyFileIsReadByTheEngine_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("reported");
        QTest::newRow("valid archive") << "valid" << false;
        QTest::newRow("0-byte file") << "zero" << false;
        QTest::newRow("missing file") << "missing" << false;
        QTest::newRow("text named .zip") << "text" << true;
        QTest::newRow("picture named .zip") << "picture" << true;
        QTest::newRow("download cut short") << "truncated" << true;
        QTest::newRow("end record pointing nowhere") << "bogus end" << true;
    }
    // The file is built by kind: a real two-entry archive, the same bytes cut in half, plain text,
    // bytes starting with a picture header, or a bogus end record. The "missing" kind writes
    // nothing at all.
    void everyFileIsReadByTheEngine() {
        QFETCH(QString, kind);
        QFETCH(bool, reported);
        Fixture f;
        const QString host = f.temp.filePath("x.zip");
        QByteArray bytes;
        if (kind == "valid" || kind == "truncated") {
            QVERIFY(makeZip(host, {"one.txt=3000", "two.txt=3000"}));
            QFile read(host);
            QVERIFY(read.open(QIODevice::ReadOnly));
            bytes = read.readAll();
            if (kind == "truncated") {
                // Halving the archive removes its end record, so the engine sees a damaged
                // archive.
                bytes.truncate(bytes.size() / 2);
            }
        } else if (kind == "text") {
            bytes = "my notes, not an archive\n";
        } else if (kind == "picture") {
            bytes = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + QByteArray(300, '\x7f');
        } else if (kind == "bogus end") {
            // 200 filler bytes followed by the 4-byte end-record signature and 18 bytes of 0xFF.
            // This makes a 22-byte end record whose fields point outside the 222-byte file.
            bytes = QByteArray(200, 'x') + "PK\x05\x06" + QByteArray(18, '\xff');
        }
        if (kind != "missing") {
            QFile file(host);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        int expected = 0;
        if (reported) {
            // A separate ZipEngine reads the same file first to get the error code. The window's
            // message must then equal ZipErrorText for that code with the "Opening" action.
            ZipEngine probe;
            probe.setArchivePath(f.winPath("x.zip"));
            expected = probe.EnumerateEntries();
            QVERIFY(expected > 0);
        }
        // The OK answer is queued only when a box is expected. The test then checks that exactly
        // one box, with the critical icon, was shown.
        form_runtime::MsgBoxHook boxes;
        if (reported) {
            boxes.answer(vb::vbOK);
        }
        f.w().MainXz->setArchivePath(f.winPath("x.zip"));
        f.w().ListZipContents("Opening");
        QCOMPARE(boxes.boxes().size(), reported ? 1 : 0);
        if (reported) {
            QCOMPARE(boxes.boxes()[0].text, core::ZipErrorText(expected, "Opening", false));
            QCOMPARE(boxes.boxes()[0].icon(), vb::vbCritical);
        } else {
            // Only the valid archive lists rows. The 0-byte and missing files list nothing and
            // show no box.
            QCOMPARE(f.w().ListView1Items->rowCount(), kind == "valid" ? 2 : 0);
        }
        if (kind == "zero" || kind == "missing") {
            QCOMPARE(
                f.w().StatusText,
                QStringLiteral(
                    "No Files in this ZIP, click \"Add\" Or \"Add Whole Folder\" to add some"));
        }
        // The controls must be enabled again after every kind, reported or not.
        QVERIFY(f.w().ControlsEnabled);
    }

    // Sizes show in full, however large (ZIP64 sizes included): the Size and Packed columns
    // widen to their largest number, the sort buttons above them move along, and the next
    // listing starts from the designed widths again.
    void sizesAreShownInFull_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("packed");
        QTest::addColumn<bool>("widened");
        QTest::newRow("small") << qint64(1234) << qint64(1000) << false;
        QTest::newRow("100 MB") << qint64(838860800) << qint64(838860800) << true;
        QTest::newRow("beyond 4 GiB") << qint64(5000000000) << qint64(123456789) << true;
        QTest::newRow("a terabyte stored")
            << qint64(1099511627776) << qint64(1099511627776) << true;
        QTest::newRow("listed from a real archive") << qint64(-1) << qint64(-1) << true;
    }
    // A negative size in the data selects the real-archive case. The other rows feed two entries
    // directly and call fitNumberColumns themselves.
    void sizesAreShownInFull() {
        QFETCH(qint64, size);
        QFETCH(qint64, packed);
        QFETCH(bool, widened);
        Fixture f;
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        if (size < 0) {
            // 120 MiB of zeros, a few hundred KiB packed, written in pieces.
            const QString host = f.temp.filePath("big.zip");
            // The archive is written by python3's zipfile module, so this row needs python3 on the
            // PATH and waits up to 60 seconds for it.
            QProcess p;
            p.start("python3",
                    {"-c",
                     "import sys, zipfile\n"
                     "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                     "    with z.open('zeros.bin', 'w') as e:\n"
                     "        for i in range(120): e.write(bytes(1 << 20))\n"
                     "    z.writestr('small.txt', 'hi')\n",
                     host});
            QVERIFY(p.waitForFinished(60000) && p.exitCode() == 0);
            f.w().OpenZipFile(platform::toWindowsPath(host));
            // 120 × 1,048,576 gives 125,829,120, so the Size column must show the full original
            // size of zeros.bin.
            QCOMPARE(f.w().ListView1Items->text(0, 1), QStringLiteral("125,829,120"));
        } else {
            feedRows(f.w(), {{"small.txt", 10, 8, 20}, {"big.bin", size, packed, 0}});
            f.w().fitNumberColumns();
        }
        QTreeView *list = f.w().ListView1;
        // The designed width of the Size and Packed columns, converted from twips. Widening is
        // measured against it.
        const int designed = form_runtime::twipsToPixels(1020);
        for (int row = 0; row < f.w().ListView1Items->rowCount(); ++row) {
            for (int column : {1, 2}) {
                const QModelIndex index = f.w().ListView1Items->index(row, column);
                // A style option like the view's own lets the delegate report the width each Size
                // and Packed cell needs. Each visible cell must be at least that wide.
                QStyleOptionViewItem option;
                option.initFrom(list);
                option.font = list->font();
                option.fontMetrics = QFontMetrics(option.font);
                option.widget = list;
                const int needed = list->itemDelegate()->sizeHint(option, index).width();
                QVERIFY2(list->visualRect(index).width() >= needed,
                         qPrintable(f.w().ListView1Items->text(row, column)));
            }
        }
        QCOMPARE(list->columnWidth(1) > designed, widened);
        // The five sort buttons sit above the list columns. Each of the first four starts where
        // the previous column ends and is exactly as wide, and the Path button starts after the
        // sum of the four widths.
        QPushButton *buttons[5] = {f.w().Filename, f.w().Size, f.w().Packed, f.w().Percent,
                                   f.w().Path};
        int left = buttons[0]->x();
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(buttons[column]->x(), left);
            QCOMPARE(buttons[column]->width(), list->columnWidth(column));
            left += list->columnWidth(column);
        }
        QCOMPARE(buttons[4]->x(), left);

        // Opening another archive relists it, and the Size and Packed columns and the Size button
        // go back to the designed width.
        const QString small = f.temp.filePath("small.zip");
        QVERIFY(makeZip(small, {"a.txt"}));
        f.w().OpenZipFile(platform::toWindowsPath(small));
        QCOMPARE(list->columnWidth(1), designed);
        QCOMPARE(list->columnWidth(2), designed);
        QCOMPARE(f.w().Size->width(), designed);
    }

    // Opening a missing archive asks, as a Yes/No box, whether to create it. The "\r" in the
    // expected text is the message's line break.
    void missingArchiveOffersToCreate() {
        Fixture f;
        const QString zip = f.temp.filePath("a.zip");
        QVERIFY(makeZip(zip, {"one.txt"}));
        f.w().OpenZipFile(platform::toWindowsPath(zip));
        const QString missing = f.winPath("gone.zip");
        form_runtime::MsgBoxHook boxes;
        // Answering No keeps the archive opened before, its path and its one listed row.
        boxes.answer(vb::vbNo);
        f.w().OpenZipFile(missing);
        QCOMPARE(boxes.boxes().at(0).text,
                 "ZIP File " + missing +
                     " no longer exists.\rDo you want to Create it as a New ZIP File?");
        QCOMPARE(boxes.boxes().at(0).buttons, vb::vbYesNo);
        QCOMPARE(f.w().MainXz->ArchivePath(), platform::toWindowsPath(zip));
        QCOMPARE(f.w().ListView1Items->rowCount(), 1);
        // Answering Yes makes the missing path current with an empty list. LastOpenFileName still
        // names the previous archive, and no file is created on disk yet.
        boxes.answer(vb::vbYes);
        f.w().OpenZipFile(missing);
        QCOMPARE(f.w().MainXz->ArchivePath(), missing);
        QCOMPARE(f.w().windowTitle(), "Brannoway - " + missing.toUpper());
        QCOMPARE(f.w().ListView1Items->rowCount(), 0);
        QCOMPARE(core::ZipDeclare.LastOpenFileName, platform::toWindowsPath(zip));
        QVERIFY(!QFile::exists(f.temp.filePath("gone.zip")));
    }

    // A folder or a named pipe where the history (or the download browser) names an archive:
    // said at once, from the path's kind, before the engine is asked (a pipe would block it);
    // the archive open before stays open, and nothing is offered to be made in its place.
    void noArchiveFileCannotBeOpened_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("link to a named pipe") << "link";
    }
    // A valid archive is opened first. Then the odd path is put into history slot 1 and opened
    // from there, so the check of the earlier archive shows it was left untouched.
    void noArchiveFileCannotBeOpened() {
        QFETCH(QString, kind);
        Fixture f;
        const QString zip = f.temp.filePath("a.zip");
        QVERIFY(makeZip(zip, {"one.txt"}));
        f.w().OpenZipFile(platform::toWindowsPath(zip));
        const QString host = f.temp.filePath("other.zip");
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(host));
        } else if (kind == "pipe") {
            QCOMPARE(::mkfifo(QFile::encodeName(host).constData(), 0600), 0);
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(f.temp.filePath("pipe")).constData(), 0600), 0);
            QVERIFY(QFile::link(f.temp.filePath("pipe"), host));
        }
        const QString path = platform::toWindowsPath(host);
        f.w().UpdateFileHistory(path);
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        // History1 is menu item 101, the slot that UpdateFileHistory just filled with the odd
        // path.
        f.menu("History1", 101)->trigger();
        QCOMPARE(form_runtime::textsOf(boxes.boxes()),
                 QStringList{"Could not access the ZIP file or one of the files to process."});
        QCOMPARE(boxes.boxes()[0].icon(), vb::vbCritical);
        QCOMPARE(f.w().MainXz->ArchivePath(), platform::toWindowsPath(zip));
        QCOMPARE(f.w().windowTitle(), "Brannoway - " + platform::toWindowsPath(zip).toUpper());
        QCOMPARE(column(f.w(), 0), QStringList{"one.txt"});
        QVERIFY(f.w().ControlsEnabled);
    }

    // Closing clears the path, title, status and list. The listed totals in core::ZipDeclare keep
    // the values of the archive just closed, and the Close menu item is disabled.
    void closeKeepsTotals() {
        Fixture f;
        const QString zip = f.temp.filePath("a.zip");
        QVERIFY(makeZip(zip, {"one.txt=500"}));
        f.w().OpenZipFile(platform::toWindowsPath(zip));
        f.w().closef_Click();
        QVERIFY(f.w().MainXz->ArchivePath().isEmpty());
        QCOMPARE(f.w().windowTitle(), QStringLiteral("Brannoway"));
        QCOMPARE(f.w().StatusText, QStringLiteral("Ready"));
        QCOMPARE(f.w().ListView1Items->rowCount(), 0);
        QCOMPARE(core::ZipDeclare.ListedTotalSize, qint64(500));
        QCOMPARE(core::ZipDeclare.ListedEntryCount, 1);
        QVERIFY(!f.menu("closef", 3)->isEnabled());
    }

    // The history holds four slots with the newest first. Choosing an existing path moves it to
    // the front and shifts the ones ahead of it down one place, while a new path pushes out slot
    // 4.
    void historyRotations_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("after");
        const QStringList full{"c:\\a.zip", "c:\\b.zip", "c:\\c.zip", "c:\\d.zip"};
        QTest::newRow("slot 1") << full << "c:\\a.zip" << full;
        QTest::newRow("slot 2") << full << "c:\\b.zip"
                                << QStringList{"c:\\b.zip", "c:\\a.zip", "c:\\c.zip", "c:\\d.zip"};
        QTest::newRow("slot 3") << full << "c:\\c.zip"
                                << QStringList{"c:\\c.zip", "c:\\a.zip", "c:\\b.zip", "c:\\d.zip"};
        QTest::newRow("slot 4") << full << "c:\\d.zip"
                                << QStringList{"c:\\d.zip", "c:\\a.zip", "c:\\b.zip", "c:\\c.zip"};
        QTest::newRow("new drops the oldest")
            << full << "c:\\e.zip"
            << QStringList{"c:\\e.zip", "c:\\a.zip", "c:\\b.zip", "c:\\c.zip"};
        // Paths are compared case-sensitively, so "C:\A.ZIP" counts as new and pushes the
        // lowercase copy to slot 2.
        QTest::newRow("case counts")
            << full << "C:\\A.ZIP"
            << QStringList{"C:\\A.ZIP", "c:\\a.zip", "c:\\b.zip", "c:\\c.zip"};
        // With an empty history the first path fills slot 1 and the other three stay empty.
        QTest::newRow("first") << QStringList{"", "", "", ""} << "c:\\a.zip"
                               << QStringList{"c:\\a.zip", "", "", ""};
    }
    void historyRotations() {
        QFETCH(QStringList, before);
        QFETCH(QString, path);
        QFETCH(QStringList, after);
        Fixture f;
        for (int k = 0; k < 4; ++k) {
            f.w().HistoryFiles[k] = before[k];
        }
        f.w().UpdateFileHistory(path);
        core::SetIniSection("FileHistory", "BRANWY.INI");
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(f.w().HistoryFiles[k], after[k]);
            // Each slot is also written to the FileHistory section as File1 to File4. A "?" result
            // would mean the key was never written.
            QCOMPARE(core::GetIniString(QStringLiteral("File%1").arg(k + 1), "?"), after[k]);
            QAction *item = f.w().Menu(QStringLiteral("History%1").arg(k + 1), 101 + k);
            // A history menu item is visible only when its slot holds a path, and its text is the
            // Shorten form of that path.
            QCOMPARE(item->isVisible(), !after[k].isEmpty());
            if (!after[k].isEmpty()) {
                QCOMPARE(item->text(), Shorten(after[k]));
            }
        }
        QVERIFY(f.menu("HistoryLine", 100)->isVisible());
    }

    // LoadFileHistory stops at the first empty key, so File4 is ignored once File3 is empty.
    void historyStopsAtTheFirstEmptyKey() {
        Fixture f;
        core::SetIniSection("FileHistory", "BRANWY.INI");
        core::WriteIniString("File1", "c:\\one.zip");
        core::WriteIniString("File2", "c:\\two.zip");
        core::WriteIniString("File3", "");
        core::WriteIniString("File4", "c:\\four.zip");
        f.w().LoadFileHistory();
        QVERIFY(f.menu("History1", 101)->isVisible());
        QVERIFY(f.menu("History2", 102)->isVisible());
        QVERIFY(!f.menu("History3", 103)->isVisible());
        QVERIFY(!f.menu("History4", 104)->isVisible());
        QVERIFY(f.w().HistoryFiles[3].isEmpty());
        f.w().UpdateFileHistory("c:\\new.zip");
        core::SetIniSection("FileHistory", "BRANWY.INI");
        // After the update the former File2 moves to File3. File4 is written empty from the
        // unloaded slot, not left at its old value, so the default "?" is not returned.
        QCOMPARE(core::GetIniString("File4", "?"), QString());
        QCOMPARE(core::GetIniString("File3", "?"), QStringLiteral("c:\\two.zip"));
    }

    // Opening an archive through the dialog from drive A turns multi-volume mode on, checks its
    // menu item and shows resource icon 102. Opening one from a local folder turns the mode off
    // and shows icon 101.
    void multiDiskFollowsTheDriveOfOpenedArchives() {
        Fixture f;
        QTemporaryDir floppy;
        platform::mapDrive('A', floppy.path(), true);
        QVERIFY(makeZip(floppy.filePath("set.zip"), {"x.txt"}));
        const QString local = f.temp.filePath("x.zip");
        QVERIFY(makeZip(local, {"x.txt"}));
        core::FileDialogHook dialog;
        dialog.choose(floppy.filePath("set.zip"));
        f.w().openf_Click();
        QVERIFY(f.w().MainXz->ArchivePath().startsWith("A:", Qt::CaseInsensitive));
        QVERIFY(f.w().MainXz->MultiVolumeMode());
        QVERIFY(f.menu("MNUmultidisk_m", 26)->isChecked());
        QCOMPARE(f.w().Multi_icon->pixmap().toImage(), Mainform::resourceIcon(102).toImage());
        dialog.choose(local);
        f.w().openf_Click();
        QVERIFY(!f.w().MainXz->MultiVolumeMode());
        QVERIFY(!f.menu("MNUmultidisk_m", 26)->isChecked());
        QCOMPARE(f.w().Multi_icon->pixmap().toImage(), Mainform::resourceIcon(101).toImage());
        // from the history: the mode stays as it was, the order too
        QCOMPARE(f.w().HistoryFiles[1].left(2).toUpper(), QStringLiteral("A:"));
        // Opening from history slot 2 leaves the mode off and the drive-A path in slot 2, so the
        // history order does not change.
        f.menu("History2", 102)->trigger();
        QVERIFY(!f.w().MainXz->MultiVolumeMode());
        QCOMPARE(f.w().HistoryFiles[1].left(2).toUpper(), QStringLiteral("A:"));
        platform::unmapDrive('A');
    }

    // MainXz_Listing is called directly 100,000 times with ListingTotal set first, because
    // ListingTotal is the "of" count on the progress text.
    void hundredThousandEntriesListCompletely() {
        Fixture f;
        const int n = 100000;
        core::ZipDeclare.ListingTotal = n;
        f.w().MainXz->setArchivePath("C:\\BIG.ZIP");
        for (int i = 0; i < n; ++i) {
            f.w().MainXz_Listing(QStringLiteral("f\\%1.txt").arg(i), 50000, 25000, 50);
        }
        // Pending rows are flushed into the model before the row count is read.
        f.w().ListView1Items->flush();
        QCOMPARE(f.w().ListView1Items->rowCount(), n);
        QCOMPARE(core::ZipDeclare.ListedEntryCount, n);
        // 100,000 × 50,000 gives 5,000,000,000, which only fits because the product is taken in
        // qint64.
        QCOMPARE(core::ZipDeclare.ListedTotalSize, qint64(n) * 50000);
        QCOMPARE(f.w().StatusPanel->text(), QStringLiteral("Listing 100000 of 100000"));
        f.w().ShowZipSummary();
        QCOMPARE(f.w().StatusText,
                 QStringLiteral(
                     "100000 Files. 5,000,000,000 bytes. 2,500,000,000 bytes packed. Ratio 50%."));
    }
};

QTEST_MAIN(ListingTest)
#include "tst_listing.moc"
