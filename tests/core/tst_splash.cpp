// The fly-in animation and the splash window.
#include "core/FlyingForms.h"
#include "core/Splash.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

using namespace core;

namespace {
// One call of the fly-form observer, in the same twips the tests pass to FlyForm, so each record
// can be compared with the target rectangle.
struct Move {
    int left, top, width, height;
};

// Converts a twips rectangle to the pixel rectangle a window's geometry reports, using the
// horizontal conversion for left and width and the vertical one for top and height.
QRect pixels(int left, int top, int width, int height) {
    return QRect(form_runtime::twipsToPixels(left), form_runtime::twipsToPixelsY(top),
                 form_runtime::twipsToPixels(width), form_runtime::twipsToPixelsY(height));
}
} // namespace

class TestSplash : public QObject {
    Q_OBJECT

    QList<Move> m_moves;

private slots:
    // Each test starts with no recorded moves and an observer that appends every move FlyForm
    // reports, so a test sees only the moves of its own calls.
    void init() {
        m_moves.clear();
        setFlyFormObserver([this](int l, int t, int w, int h) { m_moves.append({l, t, w, h}); });
    }
    // Removes the observer so later fly-ins no longer reach this object's list, and unloads the
    // splash so the next Load builds a new window instead of returning the one already loaded.
    void cleanup() {
        setFlyFormObserver({});
        Splash::Unload();
    }

    // Columns follow FlyForm's argument order: top, left, height, width. The expected passes match
    // a step of a twentieth of each target, at least 1, with as many passes as the slowest value
    // needs. Width 5715 steps by 285 and 20 passes reach only 5700, so a 21st is needed. Targets
    // of 19 step by 1 and need 19. Targets at or below zero need a single pass.
    void passCounts_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("passes");
        QTest::newRow("multiples of 20") << 2000 << 4000 << 3400 << 6000 << 20;
        QTest::newRow("width 5715") << 2000 << 4000 << 3400 << 5715 << 21;
        QTest::newRow("splash centred on 800x600") << 2723 << 3143 << 3555 << 5715 << 21;
        QTest::newRow("all zero") << 0 << 0 << 0 << 0 << 1;
        QTest::newRow("negative top") << -300 << 0 << 0 << 0 << 1;
        QTest::newRow("larger than the screen") << -300 << -450 << 9600 << 12900 << 20;
        QTest::newRow("tiny targets") << 7 << 5 << 19 << 1 << 19;
        QTest::newRow("one tiny among large") << 7 << 4000 << 3400 << 6000 << 20;
        QTest::newRow("just above a step: steps of 1") << 21 << 0 << 0 << 0 << 21;
    }
    void passCounts() {
        QFETCH(int, top);
        QFETCH(int, left);
        QFETCH(int, height);
        QFETCH(int, width);
        QFETCH(int, passes);
        QWidget window(nullptr, Qt::FramelessWindowHint);
        // FlyForm takes 16-bit values, and every row fits in that range.
        FlyForm(&window, qint16(top), qint16(left), qint16(height), qint16(width));

        QCOMPARE(m_moves.size(), passes + 2); // the zero rectangle, the passes, the exact move
        const Move first = m_moves.first();
        QCOMPARE(QRect(first.left, first.top, first.width, first.height), QRect(0, 0, 0, 0));
        const Move last = m_moves.last();
        QCOMPARE(QRect(last.left, last.top, last.width, last.height),
                 QRect(left, top, width, height));
        // The last pass already lands exactly on the target, so the final move repeats it.
        const Move lastPass = m_moves[m_moves.size() - 2];
        QCOMPARE(QRect(lastPass.left, lastPass.top, lastPass.width, lastPass.height),
                 QRect(left, top, width, height));
        // Values only grow towards their target and never pass it.
        for (int i = 1; i + 1 < m_moves.size(); ++i) {
            // Width must never shrink between moves, unless the target width is negative; height
            // is only checked against its bound.
            QVERIFY(m_moves[i].width >= m_moves[i - 1].width || width < 0);
            // qMax with 0 means that for a negative target the moves are only required to stay at
            // or below zero.
            QVERIFY(m_moves[i].width <= qMax(width, 0));
            QVERIFY(m_moves[i].height <= qMax(height, 0));
        }
        // FlyForm leaves the window shown, at the target rectangle converted to pixels.
        QVERIFY(window.isVisible());
        QCOMPARE(window.geometry(), pixels(left, top, width, height));
    }

    void widthGrowsBy285PerPass() {
        QWidget window(nullptr, Qt::FramelessWindowHint);
        // Arguments are top 0, left 0, height 3400 and width 5715, so a twentieth of each gives
        // steps of 170 and 285.
        FlyForm(&window, 0, 0, 3400, 5715);
        for (int pass = 1; pass <= 20; ++pass) {
            // Index 0 is the zero rectangle, so index pass holds the move of that pass.
            QCOMPARE(m_moves[pass].width, 285 * pass);
            QCOMPARE(m_moves[pass].height, 170 * pass);
        }
        // The 21st pass: 20 × 285 = 5700 falls short, so the width is clamped to its target of
        // 5715.
        QCOMPARE(m_moves[21].width, 5715);
    }

    void splashLoadsCentredWithItsTexts() {
        Splash *splash = Splash::Load();
        QVERIFY(splash);
        QCOMPARE(Splash::loaded(), splash);
        // The second Load adds no moves either, which the count of 23 further down confirms.
        QCOMPARE(Splash::Load(), splash); // loaded once

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const double screenW = form_runtime::pixelsToTwips(screen.width());
        const double screenH = form_runtime::pixelsToTwipsY(screen.height());
        // The expected position is half the screen minus half the splash size (5715 by 3555
        // twips), rounded with CInt.
        const int top = CInt(screenH / 2 - 3555 / 2.0);
        const int left = CInt(screenW / 2 - 5715 / 2.0);
        QCOMPARE(m_moves.first().width, 0);
        QCOMPARE(m_moves.last().left, left);
        QCOMPARE(m_moves.last().top, top);
        QCOMPARE(m_moves.last().width, 5715);
        QCOMPARE(m_moves.last().height, 3555);
        // 21 passes, because width 5715 needs one more than 20, plus the zero rectangle and the
        // exact move.
        QCOMPARE(m_moves.size(), 21 + 2);
        QVERIFY(splash->isVisible());
        QCOMPARE(splash->geometry(), pixels(left, top, 5715, 3555));

        QCOMPARE(splash->Label1->text(), QStringLiteral("2.0 for Windows 95"));
        QCOMPARE(splash->Label3->text(), QStringLiteral("32 Bit Edition"));
        QCOMPARE(splash->Status->text(), QStringLiteral("Initialising Brannoway..."));
        QVERIFY(splash->Label1->font().bold());
        QVERIFY(splash->Status->font().bold());
        // The logo is loaded and is no wider than the frame that holds it.
        QVERIFY(!splash->Image1->pixmap().isNull());
        QVERIFY(splash->Image1->pixmap().width() <= splash->Frame1->width());
        QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
        // The window background is the light grey 0xC0C0C0.
        QCOMPARE(splash->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
        // Every control lies inside the window once it has flown in.
        for (QWidget *control :
             {static_cast<QWidget *>(splash->Image1), static_cast<QWidget *>(splash->Label1),
              static_cast<QWidget *>(splash->Label3), static_cast<QWidget *>(splash->Status)}) {
            // mapTo gives each control's position in splash coordinates even when it sits inside
            // Frame1, so the containment check also covers nested controls.
            const QRect r(control->mapTo(splash, QPoint(0, 0)), control->size());
            QVERIFY2(splash->rect().contains(r), qPrintable(control->objectName()));
        }
    }

    void statusLineAndUnload() {
        Splash::setStatusText(QStringLiteral("nobody listens")); // no splash: nothing happens
        Splash *splash = Splash::Load();
        Splash::setStatusText(QStringLiteral("Loading options..."));
        QCOMPARE(splash->Status->text(), QStringLiteral("Loading options..."));
        // QPointer becomes null once the widget is destroyed, so the check that follows shows
        // Unload deletes the splash at once, not later from the event loop.
        QPointer<Splash> watch(splash);
        Splash::Unload();
        QVERIFY(watch.isNull());
        QCOMPARE(Splash::loaded(), nullptr);
        // With the splash gone, this call has nothing to update and must not fail.
        Splash::setStatusText(QStringLiteral("after unload"));
        Splash::Unload(); // twice is harmless
    }
};

// Builds the application object and runs every private slot; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
