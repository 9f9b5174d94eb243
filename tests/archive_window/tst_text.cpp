// The window's text helpers and the numeric sort's plan against a literal re-enactment of the
// bubble passes and the row exchanges.
#include "archive_window/SortPlan.h"
#include "archive_window/TextHelpers.h"

#include <QTest>

#include <random>

// Each row feeds Commas one string; digits are grouped in threes from the right, so "1234567"
// splits as 1 / 234 / 567, and blanks around the number are dropped before grouping.
class TextHelpersTest : public QObject {
    Q_OBJECT
private slots:
    void commas_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("seven digits") << "1234567"
                                      << "1,234,567";
        QTest::newRow("three") << "123"
                               << "123";
        QTest::newRow("four") << "1234"
                              << "1,234";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks trimmed") << "  123456 "
                                        << "123,456";
        QTest::newRow("sign grouped") << "-123"
                                      << "-,123";
        // The largest qint64 value has nineteen digits, so it must come out with six commas.
        QTest::newRow("64-bit") << "9223372036854775807"
                                << "9,223,372,036,854,775,807";
    }
    void commas() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Commas(text), expected);
    }

    // Texts longer than 20 characters become the first three, "..." and the last seventeen: 21
    // characters give 3 + 3 + 17 = 23, so a text one over the limit grows by two.
    void shorten_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("20 unchanged") << "abcdefghijklmnopqrst"
                                      << "abcdefghijklmnopqrst";
        QTest::newRow("21 becomes 23") << "abcdefghijklmnopqrstu"
                                       << "abc...efghijklmnopqrstu";
        QTest::newRow("24") << "abcdefghijklmnopqrstuvwx"
                            << "abc...hijklmnopqrstuvwx";
        QTest::newRow("empty") << ""
                               << "";
    }
    void shorten() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Shorten(text), expected);
        // Every row, short or long, must come out no longer than 23 characters.
        QVERIFY(Shorten(text).size() <= 23);
    }

    // The plan must give exactly the rows and the pass count of the literal algorithm.
    void sortPlanMatchesLiteralAlgorithm() {
        // The fixed seed makes every run draw the same 5000 cases; keys lie in -4 .. range-5 with
        // at most twelve distinct values, so most lists of several keys hold duplicates.
        std::mt19937 rng(4711);
        for (int round = 0; round < 5000; ++round) {
            const int n = 1 + int(rng() % 40);
            const int range = 1 + int(rng() % 12);
            std::vector<qint64> keys(n);
            for (auto &k : keys) {
                k = qint64(rng() % range) - 4;
            }
            const bool ascending = rng() % 2;
            std::vector<qint64> key = keys, order = keys;
            std::vector<int> rows(n), planned(n);
            for (int i = 0; i < n; ++i) {
                rows[i] = planned[i] = i;
            }
            int changingPasses = 0;
            // Each pass swaps adjacent pairs that are out of order for the chosen direction; the
            // loop stops at the first pass without a swap, and only passes that swapped are
            // counted, so a sorted list or a single key gives 0.
            for (int pass = 1; pass <= n; ++pass) {
                bool changed = false;
                for (int k = 0; k + 1 < n; ++k) {
                    if (ascending ? key[k] > key[k + 1] : key[k] < key[k + 1]) {
                        std::swap(key[k], key[k + 1]);
                        changed = true;
                    }
                }
                if (!changed) {
                    break;
                }
                ++changingPasses;
            }
            // Sorted position i takes the first row at or after i whose key equals key[i]; order
            // holds the same keys as key, so the search always ends, and taking the first match is
            // what lets equal keys change places.
            for (int i = 0; i < n; ++i) {
                int j = i;
                while (order[j] != key[i]) {
                    ++j;
                }
                std::swap(rows[i], rows[j]);
                std::swap(order[i], order[j]);
            }
            // nextSwap(i) must name the row that goes into position i when the swaps are applied
            // in the same order, 0 to n-1, as the literal exchanges above.
            SortPlan plan(keys, ascending);
            for (int i = 0; i < n; ++i) {
                std::swap(planned[i], planned[plan.nextSwap(i)]);
            }
            QCOMPARE(planned, rows);
            QCOMPARE(plan.bubblePasses(), changingPasses);
        }
    }

    void equalKeysDoNotKeepTheirOrder() {
        // 5 (A), 5 (B), 1 (C) ascending gives C, B, A.
        SortPlan plan({5, 5, 1}, true);
        // Bubble passes turn 5,5,1 into 5,1,5 and then 1,5,5, followed by a pass with no swap,
        // hence 2; position 0 then takes C from row 2, giving C,B,A, and positions 1 and 2 keep
        // their rows.
        std::vector<char> rows{'A', 'B', 'C'};
        for (int i = 0; i < 3; ++i) {
            std::swap(rows[i], rows[plan.nextSwap(i)]);
        }
        QCOMPARE(rows, (std::vector<char>{'C', 'B', 'A'}));
        QCOMPARE(plan.bubblePasses(), 2);
    }
};

QTEST_GUILESS_MAIN(TextHelpersTest)
#include "tst_text.moc"
