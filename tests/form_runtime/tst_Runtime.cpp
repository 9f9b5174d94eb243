/*
 * Tests free functions of the form run time: DoEvents, conversion between twips and pixels, the
 * MousePointer property on widgets, and VB-style conversions of numbers and text. Each test builds
 * its own widgets. The twips tests read the primary screen's logical dpi, so exact pixel counts
 * are checked only at 96 dpi.
 */
#include "form_runtime/Runtime.h"

#include "platform/RuntimeError.h"

#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

using namespace form_runtime;

class TestRuntime : public QObject {
    Q_OBJECT

private slots:
    void doEventsRunsPendingWork();
    void twipsAt96Dpi_data();
    void twipsAt96Dpi();
    void twipsFollowTheScreen();
    void mousePointer_data();
    void mousePointer();
    void invalidMousePointerRaises380_data();
    void invalidMousePointerRaises380();
    void childInheritsUntilItHasItsOwn();
    void vbConversions();
    void textToNumber_data();
    void textToNumber();
};

void TestRuntime::doEventsRunsPendingWork() {
    bool timerRan = false;
    // A zero-delay timer is pending work that one DoEvents call must run.
    QTimer::singleShot(0, [&] { timerRan = true; });
    QLabel label;
    bool deleted = false;
    auto *doomed = new QObject;
    connect(doomed, &QObject::destroyed, [&] { deleted = true; });
    doomed->deleteLater();
    DoEvents();
    QVERIFY(timerRan);
    Q_UNUSED(deleted); // deferred deletes belong to the event loop's level, not to DoEvents
    DoEvents();        // nothing pending: returns at once
}

void TestRuntime::twipsAt96Dpi_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("0") << 0 << 0;
    // At 96 dpi a pixel is 1440 / 96 = 15 twips, and results round to the nearest pixel. For
    // example, 7 / 15 = 0.47 gives 0, 8 / 15 = 0.53 gives 1, and 855 / 15 = 57.
    QTest::newRow("one pixel") << 15 << 1;
    QTest::newRow("dialog offset 600") << 600 << 40;
    QTest::newRow("new-folder offset 300") << 300 << 20;
    QTest::newRow("picture 855") << 855 << 57;
    QTest::newRow("7 rounds down") << 7 << 0;
    QTest::newRow("8 rounds up") << 8 << 1;
    QTest::newRow("negative") << -600 << -40;
    QTest::newRow("one inch") << 1440 << 96;
}

void TestRuntime::twipsAt96Dpi() {
    QFETCH(int, twips);
    QFETCH(int, pixels);
    if (QGuiApplication::primaryScreen()->logicalDotsPerInchX() != 96) {
        QSKIP("the screen is not at 96 dpi");
    }
    QCOMPARE(twipsPerPixelX(), 15.0);
    QCOMPARE(twipsToPixels(twips), pixels);
    QCOMPARE(twipsToPixelsY(twips), pixels);
    // The reverse conversion is checked only where the twips are a whole number of pixels, since 7
    // or 8 twips cannot come back exactly.
    if (twips % 15 == 0) {
        QCOMPARE(pixelsToTwips(pixels), twips);
        QCOMPARE(pixelsToTwipsY(pixels), twips);
    }
}

void TestRuntime::twipsFollowTheScreen() {
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    QVERIFY(dpi > 0);
    // 14400 twips are 10 inches, so at any dpi the result is 10 times dpi, rounded. One inch of
    // pixels, rounded, converts back to about 1440 twips.
    QCOMPARE(twipsToPixels(14400), qRound(10 * dpi));
    QCOMPARE(pixelsToTwips(qRound(dpi)), qRound(qRound(dpi) * 1440 / dpi));
}

void TestRuntime::mousePointer_data() {
    QTest::addColumn<int>("pointer");
    QTest::addColumn<int>("shape"); // -1: no cursor of its own
    QTest::newRow("default") << 0 << -1;
    QTest::newRow("hourglass") << 11 << int(Qt::WaitCursor);
    QTest::newRow("arrow and hourglass") << 13 << int(Qt::BusyCursor);
    QTest::newRow("arrow and question mark") << 14 << int(Qt::WhatsThisCursor);
    QTest::newRow("arrow") << 1 << int(Qt::ArrowCursor);
    QTest::newRow("I-beam") << 3 << int(Qt::IBeamCursor);
    QTest::newRow("no drop") << 12 << int(Qt::ForbiddenCursor);
}

void TestRuntime::mousePointer() {
    QFETCH(int, pointer);
    QFETCH(int, shape);
    QWidget window;
    QCOMPARE(form_runtime::mousePointer(&window), 0);
    // Setting 11 first shows that pointer 0 also removes an earlier cursor, leaving the arrow.
    setMousePointer(&window, 11);
    setMousePointer(&window, pointer);
    QCOMPARE(form_runtime::mousePointer(&window), pointer);
    // The default pointer of a window is the arrow (children inherit theirs: see below).
    QCOMPARE(int(window.cursor().shape()), shape < 0 ? int(Qt::ArrowCursor) : shape);
}

void TestRuntime::invalidMousePointerRaises380_data() {
    QTest::addColumn<int>("pointer");
    QTest::newRow("-1") << -1;
    QTest::newRow("16") << 16;
    QTest::newRow("99 (custom icon)") << 99;
}

void TestRuntime::invalidMousePointerRaises380() {
    QFETCH(int, pointer);
    QWidget window;
    // Pointer 13 is set first, so the test can check that a rejected value leaves both the stored
    // pointer and the cursor unchanged.
    setMousePointer(&window, 13);
    try {
        setMousePointer(&window, pointer);
        QFAIL("no error raised");
    } catch (const platform::RuntimeError &error) {
        QCOMPARE(error.number(), 380);
    }
    QCOMPARE(form_runtime::mousePointer(&window), 13);
    QCOMPARE(window.cursor().shape(), Qt::BusyCursor);
}

void TestRuntime::childInheritsUntilItHasItsOwn() {
    QWidget window;
    auto *cancel = new QWidget(&window);
    setMousePointer(&window, 11);
    // A child with no pointer of its own shows its parent's cursor.
    QCOMPARE(cancel->cursor().shape(), Qt::WaitCursor);
    setMousePointer(cancel, 13);
    QCOMPARE(cancel->cursor().shape(), Qt::BusyCursor);
    setMousePointer(&window, 0);
    // Resetting the parent to 0 leaves a child that has its own pointer alone.
    QCOMPARE(cancel->cursor().shape(), Qt::BusyCursor);
    setMousePointer(cancel, 0);
    // Resetting the child to 0 makes it show the arrow again, since the parent is back at 0 too.
    QCOMPARE(cancel->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(form_runtime::mousePointer(cancel), 0);
}

void TestRuntime::vbConversions() {
    // CInt rounds halves to the even neighbour: 2.5 to 2, 3.5 to 4, and -0.5 to 0.
    QCOMPARE(CInt(2.5), qint16(2));
    QCOMPARE(CInt(3.5), qint16(4));
    QCOMPARE(CInt(-0.5), qint16(0));
    QCOMPARE(CInt(32767.4), qint16(32767));
}

// Val and CDbl of texts as the VB run time reads them; "overflow" and "mismatch" stand for
// run-time errors 6 and 13.
void TestRuntime::textToNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("val");
    QTest::addColumn<QString>("cdbl");
    auto row = [](const char *tag, const char *text, const char *val, const char *cdbl) {
        QTest::newRow(tag) << QString::fromUtf8(text) << QString::fromUtf8(val)
                           << QString::fromUtf8(cdbl);
    };
    // Val skips blanks and stops at the first character that cannot continue a number, so " 12
    // 34abc" reads 1234. CDbl rejects such text with a type mismatch.
    row("blanks inside ignored by Val", " 12 34abc", "1234", "mismatch");
    row("decimal", "-7.5", "-7.5", "-7.5");
    row("exponent", "1.5e2", "150", "150");
    row("no number", "abc", "0", "mismatch");
    row("empty", "", "0", "mismatch");
    row("hex", "&H10", "16", "16");
    row("hex, lower case, blanks", " &h 1f ", "31", "mismatch");
    row("hex 7FFF", "&H7FFF", "32767", "32767");
    // Hex of up to four digits is read as a 16-bit Integer, so &H8000 wraps to -32768 and &HFFFF
    // to -1. More significant digits make a 32-bit Long.
    row("hex 8000 is an Integer", "&H8000", "-32768", "-32768");
    row("hex FFFF is -1", "&HFFFF", "-1", "-1");
    row("leading zeros do not make a Long", "&H0000FFFF", "-1", "-1");
    row("hex past an Integer is a Long", "&H10000", "65536", "65536");
    row("hex 7FFFFFFF", "&H7FFFFFFF", "2147483647", "2147483647");
    row("hex FFFFFFFF is -1", "&HFFFFFFFF", "-1", "-1");
    // The & suffix forces a Long, so FFFF stays 65535 for Val, while CDbl rejects the suffix.
    row("Long suffix", "&HFFFF&", "65535", "mismatch");
    row("hex past a Long", "&H100000000", "overflow", "overflow");
    row("digits stop at the first other character", "&H1G", "1", "mismatch");
    row("prefix without digits", "&H", "0", "mismatch");
    row("octal", "&O17", "15", "15");
    row("octal 177777 is -1", "&O177777", "-1", "-1");
    // Octal digits stop at 8, so Val reads only the 1; CDbl rejects the leftover character.
    row("octal stops at 8", "&O18", "1", "mismatch");
    row("other prefix", "&X10", "0", "mismatch");
}
void TestRuntime::textToNumber() {
    QFETCH(QString, text);
    QFETCH(QString, val);
    QFETCH(QString, cdbl);
    // Turns a conversion's result, or its run-time error, into the text form used by the data
    // rows. Printing with 12 significant digits shows whole values without a fractional part.
    auto outcome = [](const std::function<double()> &convert) {
        try {
            return QString::number(convert(), 'g', 12);
        } catch (const platform::RuntimeError &error) {
            return error.number() == platform::vberr::Overflow ? QStringLiteral("overflow")
                   : error.number() == platform::vberr::TypeMismatch
                       ? QStringLiteral("mismatch")
                       : QString::number(error.number());
        }
    };
    QCOMPARE(outcome([&] { return Val(text); }), val);
    QCOMPARE(outcome([&] { return CDbl(text); }), cdbl);
}

QTEST_MAIN(TestRuntime)
#include "tst_Runtime.moc"
