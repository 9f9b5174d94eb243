// The about box: its texts and logo, the animation through the window's busy frames, the
// credits trigger, and the home page opened through the shell.
#include "DialogTestSupport.h"

#include "dialogs/AboutBox.h"
#include "form_runtime/Runtime.h"
#include "platform/Shell.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace dialogtest;
using form_runtime::MsgBoxHook;

namespace {

/// 44 frames told apart by their colour.
QVector<QPixmap> numberedFrames() {
    // Each frame is 57 × 57 and filled with one colour. Hue (i × 8) mod 360 and value 100 + 3i
    // differ for every i from 1 to 44, so a pixel's colour identifies its frame.
    QVector<QPixmap> frames;
    for (int i = 1; i <= 44; ++i) {
        QPixmap frame(57, 57);
        frame.fill(QColor::fromHsv((i * 8) % 360, 200, 100 + i * 3));
        frames.append(frame);
    }
    return frames;
}

QRgb colourOf(const QPixmap &pixmap) {
    // A single pixel is enough, because each frame is one solid colour.
    return pixmap.toImage().pixel(10, 10);
}

} // namespace

class TestAboutBox : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindowStub> m_main;
    // Every target passed to the open handler, in order.
    QStringList m_opened;
    // Controls what the handler reports back, so a test can make opening the home page fail.
    bool m_openWorks = true;

private slots:
    void init() {
        m_main = freshProgram();
        m_opened.clear();
        m_openWorks = true;
        // Replaces the shell's open action for the whole test, so nothing is really launched.
        // cleanup removes it again.
        platform::setOpenHandler([this](const QString &target) {
            m_opened << target;
            return m_openWorks;
        });
    }
    void cleanup() {
        platform::setOpenHandler({});
        m_main.reset();
    }

    void showsItsTextsLogoAndPlace() {
        AboutBox box(&m_main->window, numberedFrames());
        QCOMPARE(box.windowTitle(), QStringLiteral("About Brannoway"));
        // The design position in twips is converted to pixels, using a separate factor for each
        // axis.
        QCOMPARE(box.pos(), QPoint(form_runtime::twipsToPixels(AboutBox::DesignLeft),
                                   form_runtime::twipsToPixelsY(AboutBox::DesignTop)));
        QVERIFY(box.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(box.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(!(box.windowFlags() & Qt::WindowContextHelpButtonHint));
        box.show();
        QCOMPARE(box.findChild<QLabel *>("Label1")->text(),
                 QStringLiteral("Brannoway Version 2.0"));
        QVERIFY(!box.findChild<QLabel *>("Logo")->pixmap().isNull());
        auto *website = box.findChild<QLabel *>("Website");
        QCOMPARE(website->text(), AboutBox::homePage());
        QVERIFY(AboutBox::homePage().startsWith(QLatin1String("https://")));
        QVERIFY(website->font().underline());
        QCOMPARE(website->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(box.findChild<QPushButton *>("WebPage")->text(),
                 QStringLiteral("Connect to Website"));
        auto *ok = box.findChild<QPushButton *>("Command1");
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
        QVERIFY(!box.findChild<QLabel *>("Label2")->text().isEmpty());
    }

    void animationRunsThroughTheFramesAndWraps() {
        const QVector<QPixmap> frames = numberedFrames();
        AboutBox box(&m_main->window, frames);
        auto *timer = box.findChild<QTimer *>("Timer2");
        QCOMPARE(timer->interval(), 50);
        QVERIFY(timer->isActive());
        QCOMPARE(box.findChild<QTimer *>("Timer1")->interval(), 1000);
        // The animation starts on frame 1, and every Timer2 tick moves to the next frame before
        // showing it.
        QCOMPARE(box.FrameNumber, 1);
        auto *picture = box.findChild<QLabel *>("AnimationPicture");
        QList<int> shown;
        // 46 ticks trace as follows: 43 ticks show frames 2 to 44, then the count wraps to 1, then
        // 2 and 3. This leaves FrameNumber at 3.
        for (int tick = 0; tick < 46; ++tick) {
            box.Timer2_Timer();
            const QRgb colour = colourOf(picture->pixmap());
            for (int f = 0; f < frames.size(); ++f) {
                if (colourOf(frames[f]) == colour) {
                    // shown holds 1-based frame numbers so they match FrameNumber.
                    shown << f + 1;
                    break;
                }
            }
        }
        QList<int> expected;
        for (int f = 2; f <= 44; ++f) {
            expected << f;
        }
        expected << 1 << 2 << 3;
        QCOMPARE(shown, expected);
        QCOMPARE(box.FrameNumber, 3);
    }

    void animationWithoutFramesShowsNothing() {
        AboutBox box(&m_main->window, {});
        for (int tick = 0; tick < 50; ++tick) {
            box.Timer2_Timer();
        }
        // With an empty frame list, ticking never sets a picture, and nothing is indexed out of
        // range.
        QVERIFY(box.findChild<QLabel *>("AnimationPicture")->pixmap().isNull());
    }

    void credits_data() {
        QTest::addColumn<QString>("presses"); // l left, m middle, r right, t Timer1 tick
        QTest::addColumn<int>("boxes");
        QTest::newRow("left then right") << "lr" << 1;
        QTest::newRow("middle then right") << "mr" << 1;
        QTest::newRow("right alone") << "r" << 0;
        QTest::newRow("left, right, right") << "lrr" << 1;
        QTest::newRow("left twice, right") << "llr" << 1;
        QTest::newRow("left, a second passes, right") << "ltr" << 0;
        QTest::newRow("right, left") << "rl" << 0;
        // Across these rows, a credits box appears when a right press follows a left or middle
        // press with no Timer1 tick between them. Each box uses up that earlier press, so "lrr"
        // gives one box and "lrlr" gives two.
        QTest::newRow("left, right, left, right") << "lrlr" << 2;
    }
    void credits() {
        QFETCH(QString, presses);
        QFETCH(int, boxes);
        AboutBox box(&m_main->window, numberedFrames());
        box.show();
        auto *notice = box.findChild<QLabel *>("Label2");
        MsgBoxHook hook;
        // One OK answer is queued for each expected box, so every box closes without user input.
        for (int i = 0; i < boxes; ++i) {
            hook.answer(vb::vbOK);
        }
        for (QChar c : presses) {
            switch (c.unicode()) {
            case 'l':
                QTest::mousePress(notice, Qt::LeftButton);
                QTest::mouseRelease(notice, Qt::LeftButton);
                break;
            case 'm':
                QTest::mousePress(notice, Qt::MiddleButton);
                QTest::mouseRelease(notice, Qt::MiddleButton);
                break;
            case 'r':
                QTest::mousePress(notice, Qt::RightButton);
                QTest::mouseRelease(notice, Qt::RightButton);
                break;
            case 't':
                box.Timer1_Timer();
                break;
            }
        }
        QCOMPARE(hook.boxes().size(), boxes);
        for (const auto &record : hook.boxes()) {
            QCOMPARE(record.text, AboutBox::creditsText());
            QCOMPARE(record.icon(), vb::vbExclamation);
            QCOMPARE(record.buttonSet(), vb::vbOKOnly);
        }
    }

    void homePageOpensFromTheButtonAndTheAddress() {
        AboutBox box(&m_main->window, numberedFrames());
        box.show();
        box.findChild<QPushButton *>("WebPage")->click();
        auto *website = box.findChild<QLabel *>("Website");
        QTest::mouseClick(website, Qt::LeftButton);
        // The button and a click on the address both open the same home page, once each. The about
        // box stays open afterwards.
        QCOMPARE(m_opened, QStringList({AboutBox::homePage(), AboutBox::homePage()}));
        QVERIFY(box.isVisible());
    }

    void homePageThatCannotOpenNamesTheAddress() {
        m_openWorks = false;
        AboutBox box(&m_main->window, numberedFrames());
        box.show();
        MsgBoxHook hook;
        hook.answer(vb::vbOK);
        box.findChild<QPushButton *>("WebPage")->click();
        QCOMPARE(hook.boxes().size(), 1);
        // When opening fails, the warning includes the address, so the user can still reach it by
        // hand.
        QVERIFY(hook.boxes()[0].text.contains(AboutBox::homePage()));
        QCOMPARE(hook.boxes()[0].icon(), vb::vbExclamation);
    }

    void okAndTheCloseBoxEndItAndStopTheTimers_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("OK") << "OK";
        QTest::newRow("Enter") << "Enter";
        QTest::newRow("close box") << "close";
    }
    void okAndTheCloseBoxEndItAndStopTheTimers() {
        QFETCH(QString, way);
        AboutBox box(&m_main->window, numberedFrames());
        runModal(box, [&] {
            if (way == QLatin1String("OK")) {
                box.findChild<QPushButton *>("Command1")->click();
            } else if (way == QLatin1String("Enter")) {
                QTest::keyClick(&box, Qt::Key_Return);
            } else {
                box.close();
            }
        });
        // Both timers must stop whichever way the box is closed, so no tick runs on a closed box.
        QVERIFY(!box.findChild<QTimer *>("Timer1")->isActive());
        QVERIFY(!box.findChild<QTimer *>("Timer2")->isActive());
    }
};

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
