// The engine's progress, disk and skip events as the window shows them.
#include "WindowTestSupport.h"

#include "archive_window/VerticalGauge.h"
#include "form_runtime/MsgBox.h"

#include <QLabel>
#include <QPushButton>

using namespace window_test;

class EventsTest : public QObject {
    Q_OBJECT
private slots:
    void newdiskPrompt_data() {
        QTest::addColumn<int>("disk");
        QTest::addColumn<QString>("text");
        // Disk 0 asks for the last disk. Any other value, negatives included, is printed as given.
        QTest::newRow("last") << 0 << "Please insert the last disk of the set.";
        QTest::newRow("3") << 3 << "Please insert disk number 3 of the set.";
        QTest::newRow("12") << 12 << "Please insert disk number 12 of the set.";
        QTest::newRow("negative") << -2 << "Please insert disk number -2 of the set.";
    }
    void newdiskPrompt() {
        QFETCH(int, disk);
        QFETCH(QString, text);
        Fixture f;
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        emit f.w().MainXz->Newdisk(disk);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, text);
        // OK lets the operation go on, so Abort stays false.
        QCOMPARE(boxes.boxes()[0].buttons, vb::vbOKCancel);
        QCOMPARE(boxes.boxes()[0].title, form_runtime::applicationTitle());
        QVERIFY(!f.w().MainXz->Abort());
    }

    void newdiskCancelAbortsWithoutScratchFile() {
        Fixture f;
        // Cancel is checked with no scratch file in use, where it sets Abort.
        f.w().MainXz->setUseScratchFile(false);
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbCancel);
        emit f.w().MainXz->Newdisk(2);
        QVERIFY(f.w().MainXz->Abort());
    }

    void skippingFileTexts_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("tail");
        QTest::newRow("0") << 0 << " File not found.";
        QTest::newRow("1") << 1 << " Bad version.";
        QTest::newRow("2") << 2 << " Bad CRC.";
        QTest::newRow("4") << 4 << " Unable to open.";
        QTest::newRow("5") << 5 << " Password incorrect.";
        QTest::newRow("6") << 6 << " Data is Corrupt.";
        // Reasons 7 and -1 add no text, so the box gives only the file name. Reason 3 is left out
        // here and covered by the next test.
        QTest::newRow("7") << 7 << "";
        QTest::newRow("-1") << -1 << "";
    }
    void skippingFileTexts() {
        QFETCH(int, reason);
        QFETCH(QString, tail);
        Fixture f;
        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        emit f.w().MainXz->SkippingFile(QStringLiteral("docs\\a.txt"), reason);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QStringLiteral("Skipping file docs\\a.txt") + tail);
        QCOMPARE(boxes.boxes()[0].buttons, vb::vbOKOnly);
    }

    // A file already up to date in the archive is no problem: no box; the command tells how
    // many there were once it ends (see the adding tests).
    void upToDateSkipsAreOnlyCounted() {
        Fixture f;
        form_runtime::MsgBoxHook boxes;
        for (int i = 0; i < 1000; ++i) {
            // Reason 3 raises no box, even a thousand times over. No answer is queued, so any box
            // would go unanswered.
            emit f.w().MainXz->SkippingFile(QStringLiteral("f%1").arg(i), 3);
        }
        QVERIFY(boxes.boxes().isEmpty());
        boxes.answer(vb::vbOK);
        // The next skip, with another reason, still gets its box.
        emit f.w().MainXz->SkippingFile(QStringLiteral("locked.txt"), 4);
        QCOMPARE(form_runtime::textsOf(boxes.boxes()),
                 QStringList{QStringLiteral("Skipping file locked.txt Unable to open.")});
    }

    void everySkipHasItsBox() {
        Fixture f;
        form_runtime::MsgBoxHook boxes;
        for (int i = 0; i < 10; ++i) {
            // One answer is queued per skip, since every reason-4 skip shows its own box with no
            // limit on how many.
            boxes.answer(vb::vbOK);
        }
        for (int i = 0; i < 10; ++i) {
            emit f.w().MainXz->SkippingFile(QStringLiteral("f%1").arg(i), 4);
        }
        QCOMPARE(boxes.boxes().size(), 10);
        QVERIFY(boxes.verifyAllAnswered());
    }

    void statusDrivesGaugeAndStatusLine() {
        Fixture f;
        f.w().show();
        f.w().MainXz->setUseScratchFile(true);
        emit f.w().MainXz->Status(QStringLiteral("docs\\big.bin"), 10, 5, 3, 0, 0, 0, 50, 30,
                                  QStringLiteral("Deflated"), false, 0, QString());
        // The status line and the panel both show the file being processed.
        QCOMPARE(f.w().StatusText, QStringLiteral("Processing: docs\\big.bin"));
        QCOMPARE(f.w().StatusPanel->text(), f.w().StatusText);
        QVERIFY(f.w().ProgBar->isVisible());
        // The per-file gauge reads 30 after this event, and Cancel appears with it.
        QCOMPARE(f.w().ProgBar->value(), 30);
        QVERIFY(f.w().Cancel->isVisible());
        // The next file starts at 0: the gauge goes, Cancel stays for the rest of the operation
        // (hidden and shown for every file, a click on it would be lost).
        emit f.w().MainXz->Status(QStringLiteral("next"), 0, 0, 0, 0, 0, 0, 0, 0, QString(), false,
                                  0, QString());
        QVERIFY(!f.w().ProgBar->isVisible());
        QVERIFY(f.w().Cancel->isVisible());
        // The command's end hides both.
        f.w().ShowFileProgress(0);
        QVERIFY(!f.w().Cancel->isVisible());
        // The total gauge appears, showing 100.
        emit f.w().MainXz->GlobalStatus(1, 1, 100, 10, 10, 180);
        QVERIFY(f.w().TotalProgBar->isVisible());
        QCOMPARE(f.w().TotalProgBar->value(), 100);
        // A global status with zero progress hides the total gauge again.
        emit f.w().MainXz->GlobalStatus(1, 0, 0, 10, 0, 0);
        QVERIFY(!f.w().TotalProgBar->isVisible());
    }
};

QTEST_MAIN(EventsTest)
#include "tst_events.moc"
