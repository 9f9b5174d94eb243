/*
 * Tests the error guards. guarded runs a callable; when it raises a runtime error, guarded hands
 * the number to the installed error reporter and returns false. silently and errorNumberOf catch
 * the same errors without reporting them. runUnguarded passes an uncaught error to the fatal
 * handler and yields 1. The reporter and fatal handler are process-wide settings, so each test
 * installs what it needs and cleanup resets both after every test function. RuntimeError is
 * checked for its number, its fixed description per number and its what() text.
 */
#include "platform/Guard.h"
#include "platform/RuntimeError.h"

#include <QtTest>

using namespace platform;

class TestGuard : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test function; empty handlers bring back the defaults, so a later test never
    // calls a capturing lambda whose locals are gone.
    void cleanup() {
        setErrorReporter({});
        setFatalHandler({});
    }

    void guardedReportsAndGoesOn_data() {
        // Each entry is one step, and a nonzero entry is the error number that step raises;
        // "reported" lists the numbers the reporter must see, in order.
        QTest::addColumn<QList<int>>("failures"); // 0 = the step succeeds
        QTest::addColumn<QList<int>>("reported");
        QTest::newRow("all succeed") << QList<int>{0, 0, 0} << QList<int>{};
        QTest::newRow("first fails") << QList<int>{53, 0, 0} << QList<int>{53};
        QTest::newRow("middle fails") << QList<int>{0, 76, 0} << QList<int>{76};
        QTest::newRow("every one fails") << QList<int>{70, 71, 68} << QList<int>{70, 71, 68};
    }
    void guardedReportsAndGoesOn() {
        QFETCH(QList<int>, failures);
        QFETCH(QList<int>, reported);
        QList<int> seen;
        setErrorReporter([&](int number) { seen.append(number); });
        int ran = 0;
        QList<bool> results;
        // One guarded() per statement: the procedure continues with the next statement.
        for (int failure : failures) {
            // guarded returns true when the step finishes and false when it raised, so results[i]
            // must equal failures[i] == 0; the "middle fails" row gives true, false, true.
            results.append(guarded([&] {
                ++ran;
                if (failure != 0) {
                    raiseError(failure, QStringLiteral("step"));
                }
            }));
        }
        // Every step ran, even after an earlier one failed.
        QCOMPARE(ran, failures.size());
        QCOMPARE(seen, reported);
        for (int i = 0; i < failures.size(); ++i) {
            QCOMPARE(results[i], failures[i] == 0);
        }
    }

    void guardedStopsTheFailingStatement() {
        setErrorReporter([](int) {});
        bool after = false;
        // The raise leaves the lambda at once, so the assignment after it is skipped.
        guarded([&] {
            raiseError(vberr::FileNotFound);
            after = true;
        });
        QVERIFY(!after);
    }

    void silentlySwallowsWithoutReport() {
        int reports = 0;
        setErrorReporter([&](int) { ++reports; });
        // silently returns false on a raised error and true otherwise, and the reporter count
        // stays 0.
        QVERIFY(!silently([] { raiseError(vberr::PathNotFound); }));
        QVERIFY(silently([] {}));
        QCOMPARE(reports, 0);
    }

    void errorNumberOfGivesTheNumber() {
        int reports = 0;
        setErrorReporter([&](int) { ++reports; });
        // errorNumberOf returns the raised number, 52 for vberr::BadFileName, and 0 when nothing
        // is raised.
        QCOMPARE(errorNumberOf([] { raiseError(vberr::BadFileName); }), 52);
        QCOMPARE(errorNumberOf([] {}), 0);
        QCOMPARE(reports, 0);
    }

    void runUnguardedEndsWithFatalHandler() {
        QString fatalText;
        int fatalNumber = 0;
        setFatalHandler([&](const RuntimeError &error) {
            fatalNumber = error.number();
            fatalText = error.detail();
        });
        // With no error, runUnguarded passes back the callable's own return value and does not
        // call the fatal handler.
        QCOMPARE(runUnguarded([] { return 7; }), 7);
        QCOMPARE(fatalNumber, 0);
        bool reachedEnd = false;
        const int code = runUnguarded([&]() -> int {
            raiseError(vberr::DiskNotReady, QStringLiteral("A:\\"));
            reachedEnd = true;
            return 0;
        });
        // A raised error ends the callable, the handler gets its number and detail text, and
        // runUnguarded returns 1.
        QCOMPARE(code, 1);
        QVERIFY(!reachedEnd);
        QCOMPARE(fatalNumber, 71);
        QCOMPARE(fatalText, QStringLiteral("A:\\"));
    }

    void defaultsPrintAndDoNotThrow() {
        // The defaults write to stderr; they must work without any handler installed.
        QVERIFY(!guarded([] { raiseError(vberr::FileNotFound); }));
        // With the default fatal handler in place, runUnguarded still yields 1.
        QCOMPARE(runUnguarded([]() -> int { raiseError(vberr::PathNotFound); }), 1);
    }

    void otherExceptionsPropagate() {
        setErrorReporter([](int) {});
        // Only raised runtime errors are caught; a std::runtime_error thrown by the callable
        // passes through guarded.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 guarded([] { throw std::runtime_error("fault"); }));
    }

    void errorTexts_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::newRow("5") << 5 << "Invalid procedure call or argument";
        QTest::newRow("52") << 52 << "Bad file name or number";
        QTest::newRow("53") << 53 << "File not found";
        QTest::newRow("58") << 58 << "File already exists";
        QTest::newRow("61") << 61 << "Disk full";
        QTest::newRow("68") << 68 << "Device unavailable";
        QTest::newRow("70") << 70 << "Permission denied";
        QTest::newRow("71") << 71 << "Disk not ready";
        QTest::newRow("74") << 74 << "Can't rename with different drive";
        QTest::newRow("75") << 75 << "Path/File access error";
        QTest::newRow("76") << 76 << "Path not found";
        QTest::newRow("380") << 380 << "Invalid property value";
        // A number with no text of its own falls back to the generic application-defined
        // description.
        QTest::newRow("unknown") << 31999 << "Application-defined or object-defined error";
    }
    void errorTexts() {
        QFETCH(int, number);
        QFETCH(QString, description);
        // The detail holds a non-ASCII character, so the check on what() also covers its UTF-8
        // encoding.
        const RuntimeError error(number, QStringLiteral("C:\\Ä.ZIP"));
        QCOMPARE(error.number(), number);
        QCOMPARE(error.description(), description);
        const QString what = QString::fromUtf8(error.what());
        QVERIFY2(what.contains(QString::number(number)), qPrintable(what));
        QVERIFY2(what.contains(description), qPrintable(what));
        QVERIFY2(what.contains(QStringLiteral("C:\\Ä.ZIP")), qPrintable(what));
    }
};

QTEST_GUILESS_MAIN(TestGuard)
#include "tst_guard.moc"
