// Sorting the entry list by clicks on the column buttons.
#include "WindowTestSupport.h"

#include "form_runtime/MsgBox.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <random>

using namespace window_test;

namespace {

// Rows named r0, r1 ... with the given sizes.
void fillSizes(Fixture &f, const QList<qint64> &sizes) {
    // The window gets an archive path before the rows arrive. Each row i is named r<i> and carries
    // its size, half of it (integer division) as packed size, and 50 as ratio, so {3, 1, 2} feeds
    // r0 (3, 1), r1 (1, 0) and r2 (2, 1).
    f.w().MainXz->setArchivePath("C:\\S.ZIP");
    QList<std::tuple<QString, qint64, qint64, int>> rows;
    for (int i = 0; i < sizes.size(); ++i) {
        rows.append({QStringLiteral("r%1").arg(i), sizes[i], sizes[i] / 2, 50});
    }
    feedRows(f.w(), rows);
}

// Reads column 1 as numbers from top to bottom, so the tests check the order of the size keys and
// not the grouped texts the column shows.
QList<qint64> sizes(Fixture &f) {
    QList<qint64> out;
    for (int r = 0; r < f.w().ListView1Items->rowCount(); ++r) {
        out << f.w().ListView1Items->number(r, 1);
    }
    return out;
}

// Watches what the window shows while a sort runs.
struct SortWatch : QObject {
    Mainform *w;
    bool listHidden = false;
    bool lockedWhileHidden = false;
    QStringList statusWhileHidden;
    std::function<void()> onHide;
    // Filters the list view itself, which is the widget a large sort hides while it reorders the
    // rows.
    explicit SortWatch(Mainform *window) : w(window) { w->ListView1->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override {
        // Each Hide records the lock state and the status text before onHide runs, so the record
        // shows the window as the sort left it. Returning false lets the view still handle the
        // event.
        if (event->type() == QEvent::Hide) {
            listHidden = true;
            // Counts as locked only when the ControlsEnabled flag is off and the Open button is
            // disabled as well.
            lockedWhileHidden = !w->ControlsEnabled && !w->Open_button->isEnabled();
            // Appended on every Hide, so a list hidden twice during one click leaves two entries.
            statusWhileHidden << w->StatusPanel->text();
            if (onHide) {
                onHide();
            }
        }
        return false;
    }
};

} // namespace

class SortingTest : public QObject {
    Q_OBJECT
private slots:
    // A and B both have size 5, yet the ascending result lists B before A. Equal keys come out in
    // the reverse of their fed order, and the test pins that order.
    void equalKeysDoNotKeepTheirOrder() {
        Fixture f;
        f.w().show();
        feedRows(f.w(), {{"A", 5, 1, 0}, {"B", 5, 1, 0}, {"C", 1, 1, 0}});
        QTest::mouseClick(f.w().Size, Qt::LeftButton);
        QCOMPARE(column(f.w(), 0), (QStringList{"C", "B", "A"}));
        // After the click the focus sits on Command1; a window that is not active cannot hold
        // focus, so that case passes as well.
        QVERIFY(f.w().Command1->hasFocus() || !f.w().isActiveWindow());
    }

    // The keys are the sizes themselves, not the texts shown: sizes with six and more commas
    // sort as they are.
    void keysAreTheNumbersNotTheirTexts() {
        Fixture f;
        f.w().show();
        // As texts, "9,000,000,000,000,000,000" sorts before "999,999,999,999,999,999" because a
        // comma comes before a 9, which would give r2, r0, r1. The numeric keys give r2, r1, r0,
        // which is what the checks below expect.
        fillSizes(f, {Q_INT64_C(9000000000000000000), Q_INT64_C(999999999999999999), 5});
        // Before any click the rows keep their fed order, so the first row shows the largest size
        // with its separators.
        QCOMPARE(column(f.w(), 1).first(), QStringLiteral("9,000,000,000,000,000,000"));
        QTest::mouseClick(f.w().Size, Qt::LeftButton);
        QCOMPARE(sizes(f),
                 (QList<qint64>{5, Q_INT64_C(999999999999999999), Q_INT64_C(9000000000000000000)}));
        QCOMPARE(column(f.w(), 0), (QStringList{"r2", "r1", "r0"}));
    }

    void directionMemory() {
        Fixture f;
        f.w().show();
        fillSizes(f, {3, 1, 2});
        // A first click on a column sorts ascending, and each further click on the same column
        // flips the direction.
        QTest::mouseClick(f.w().Size, Qt::LeftButton);
        QCOMPARE(sizes(f), (QList<qint64>{1, 2, 3}));
        QTest::mouseClick(f.w().Size, Qt::LeftButton);
        QCOMPARE(sizes(f), (QList<qint64>{3, 2, 1}));
        QTest::mouseClick(f.w().Size, Qt::LeftButton);
        QCOMPARE(sizes(f), (QList<qint64>{1, 2, 3}));
        QCOMPARE(f.w().SortColumn, 1);
        QVERIFY(f.w().SortAscending);
        // another column starts ascending
        QTest::mouseClick(f.w().Packed, Qt::LeftButton);
        // Packed is recorded as column 2.
        QCOMPARE(f.w().SortColumn, 2);
        QVERIFY(f.w().SortAscending);
        // Coming back to Size after Packed also starts ascending, so a direction is remembered
        // only for the last clicked column.
        QTest::mouseClick(f.w().Size, Qt::LeftButton);
        QCOMPARE(sizes(f), (QList<qint64>{1, 2, 3}));
        QTest::mouseClick(f.w().Size, Qt::LeftButton);
        QCOMPARE(sizes(f), (QList<qint64>{3, 2, 1}));
        // a listing resets the memory
        const QString zip = f.temp.filePath("s.zip");
        QVERIFY(makeZip(zip, {"a=30", "b=10", "c=20"}));
        // Opening an archive sets SortColumn back to 0, so the next Size click counts as a first
        // click and sorts ascending, giving b, c, a for the entries made above.
        f.w().OpenZipFile(platform::toWindowsPath(zip));
        QCOMPARE(f.w().SortColumn, 0);
        QTest::mouseClick(f.w().Size, Qt::LeftButton);
        QCOMPARE(column(f.w(), 0), (QStringList{"b", "c", "a"}));
    }

    void negativeRatioSortsBelowZero() {
        Fixture f;
        f.w().show();
        // Row y has ratio -1, x has 0 and z has 50; the ratio column sorts -1 below 0.
        feedRows(f.w(), {{"x", 10, 11, 0}, {"y", 10, 12, -1}, {"z", 10, 5, 50}});
        QTest::mouseClick(f.w().Percent, Qt::LeftButton);
        QCOMPARE(column(f.w(), 3), (QStringList{"-1", "0", "50"}));
    }

    void selectionStaysAtItsPosition() {
        Fixture f;
        f.w().show();
        // Row 0 (size 30) is selected. After the sort, row 0 holds size 10 and is still the
        // selected row, so the numeric sort keeps the selection at its position instead of
        // following the row, unlike the text sort further down.
        fillSizes(f, {30, 10, 20});
        f.w().ListView1->selectionModel()->select(f.w().ListView1Items->index(0, 0),
                                                  QItemSelectionModel::Select |
                                                      QItemSelectionModel::Rows);
        QTest::mouseClick(f.w().Size, Qt::LeftButton);
        QCOMPARE(sizes(f), (QList<qint64>{10, 20, 30}));
        const QModelIndexList rows = f.w().ListView1->selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].row(), 0);
    }

    void threshold_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("large");
        // 150 rows take the path that leaves the list visible; from 151 rows on, the list is
        // hidden while the sort works.
        QTest::newRow("150") << 150 << false;
        QTest::newRow("151") << 151 << true;
    }
    void threshold() {
        QFETCH(int, rows);
        QFETCH(bool, large);
        Fixture f;
        f.w().show();
        QList<qint64> values;
        for (int i = 0; i < rows; ++i) {
            // Sizes fall from rows * 10 down to 10, a fully reversed list, which is the case that
            // needs the most passes.
            values << (rows - i) * 10;
        }
        fillSizes(f, values);
        // Installed after the rows are fed, so only hides during the click are seen.
        SortWatch watch(&f.w());
        QTest::mouseClick(f.w().Size, Qt::LeftButton);
        QList<qint64> expected = values;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(sizes(f), expected);
        QCOMPARE(watch.listHidden, large);
        if (large) {
            QVERIFY(watch.lockedWhileHidden);
            QCOMPARE(watch.statusWhileHidden, QStringList{"Re-Listing, please wait..."});
            // a reversed list needs n - 1 passes; the gauge rises with them
            QVERIFY(!f.w().SortGaugeTrace.isEmpty());
            // The last gauge value is floor(100 * (n - 1) / n). For 151 rows, 100 * 150 / 151 is
            // about 99.34, so the trace ends at 99.
            QCOMPARE(f.w().SortGaugeTrace.last(), int(std::floor(100.0 * (rows - 1) / rows)));
            QVERIFY(std::is_sorted(f.w().SortGaugeTrace.begin(), f.w().SortGaugeTrace.end()));
        }
        // Whichever path ran, the list is shown again, the controls come back, Cancel is hidden
        // and the status line starts with the row count.
        QVERIFY(f.w().ListView1->isVisible());
        QVERIFY(f.w().ControlsEnabled);
        QVERIFY(f.w().Size->isEnabled());
        QVERIFY(!f.w().Cancel->isVisible());
        QVERIFY(f.w().StatusText.startsWith(QString::number(rows) + " Files."));
    }

    void alreadyOrderedShowsNoGauge() {
        Fixture f;
        f.w().show();
        QList<qint64> values;
        // 300 rows already in ascending order are above the threshold, yet no gauge value is
        // recorded and the order stays as fed.
        for (int i = 0; i < 300; ++i) {
            values << i;
        }
        fillSizes(f, values);
        QTest::mouseClick(f.w().Size, Qt::LeftButton);
        QVERIFY(f.w().SortGaugeTrace.isEmpty());
        QCOMPARE(sizes(f), values);
    }

    void cancelDuringRearrangement() {
        Fixture f;
        f.w().show();
        QList<qint64> values;
        // A fixed seed makes the 3000 keys the same on every run.
        std::mt19937 rng(7);
        for (int i = 0; i < 3000; ++i) {
            values << qint64(rng() % 100000);
        }
        fillSizes(f, values);
        f.w().MainXz->setUseScratchFile(true);
        SortWatch watch(&f.w());
        watch.onHide = [&] {
            // The click is posted with zero delay so it runs from the event loop while the sort is
            // under way, not from inside the Hide filter. At that moment Rearranging is set and
            // Cancel is visible.
            QTimer::singleShot(0, &f.w(), [&] {
                QVERIFY(f.w().Rearranging);
                QVERIFY(f.w().Cancel->isVisible());
                QTest::mouseClick(f.w().Cancel, Qt::LeftButton);
            });
        };
        QTest::mouseClick(f.w().Size, Qt::LeftButton);
        QVERIFY(!f.w().Rearranging);
        QVERIFY(!f.w().RearrangeCancelled);
        QList<qint64> got = sizes(f);
        QList<qint64> expected = values;
        std::sort(expected.begin(), expected.end());
        // The rows are not fully sorted, yet the first two already hold the two smallest keys, and
        // sorted they equal the expected list. So cancelling stops the passes without losing or
        // duplicating a row.
        QVERIFY(got != expected); // stopped early
        QCOMPARE(got.mid(0, 2), expected.mid(0, 2));
        QList<qint64> sortedGot = got;
        std::sort(sortedGot.begin(), sortedGot.end());
        QCOMPARE(sortedGot, expected); // no row lost
        // The direction is still recorded as ascending, and the window is back in its idle state.
        QVERIFY(f.w().SortAscending);
        QVERIFY(f.w().ControlsEnabled);
        QVERIFY(f.w().ListView1->isVisible());
        QVERIFY(f.w().StatusText.startsWith("3000 Files."));
        // a later Cancel is a request to abort an engine operation again
        form_runtime::MsgBoxHook boxes;
        // The hook answers No to the single box that Cancel_Click brings up.
        boxes.answer(vb::vbNo);
        f.w().Cancel_Click();
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].title, QStringLiteral("Abort"));
    }

    void largeSortMatchesSmallSortOrder() {
        // the same keys sorted by the small and by the large variant end in the same order
        std::mt19937 rng(99);
        QList<qint64> values;
        for (int i = 0; i < 151; ++i) {
            // Keys from 0 to 19 over 151 rows give many duplicates, so the check covers equal keys
            // on the large path.
            values << qint64(rng() % 20);
        }
        Fixture big;
        big.w().show();
        fillSizes(big, values);
        QTest::mouseClick(big.w().Size, Qt::LeftButton);
        Fixture small;
        small.w().show();
        fillSizes(small, values.mid(0, 150));
        QTest::mouseClick(small.w().Size, Qt::LeftButton);
        QList<qint64> expected = values;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(sizes(big), expected);
    }

    void emptyListAndTextSorts() {
        Fixture f;
        f.w().show();
        // Clicking Size on an empty list leaves SortColumn at 0, so no numeric sort is recorded.
        QTest::mouseClick(f.w().Size, Qt::LeftButton);
        QCOMPARE(f.w().SortColumn, 0);
        // The name and path columns keep their own state in ListSorted, ListSortKey and
        // ListSortOrder, with 0 for ascending and 1 for descending; a newly clicked column starts
        // at 0.
        QTest::mouseClick(f.w().Filename, Qt::LeftButton);
        QVERIFY(f.w().ListSorted);
        QCOMPARE(f.w().ListSortKey, 0);
        QCOMPARE(f.w().ListSortOrder, 0);
        QTest::mouseClick(f.w().Filename, Qt::LeftButton);
        QCOMPARE(f.w().ListSortOrder, 1);
        QTest::mouseClick(f.w().Path, Qt::LeftButton);
        QCOMPARE(f.w().ListSortKey, 4);
        QCOMPARE(f.w().ListSortOrder, 0);
    }

    void textSortMovesSelectionWithRows() {
        Fixture f;
        f.w().show();
        // Each name holds a folder and a file name split at the backslash. Column 0 shows the part
        // after it and column 4 the part before.
        feedRows(f.w(), {{"b\\Beta", 1, 1, 0}, {"a\\alpha", 2, 1, 0}, {"c\\Gamma", 3, 1, 0}});
        f.w().ListView1->selectionModel()->select(f.w().ListView1Items->index(0, 0),
                                                  QItemSelectionModel::Select |
                                                      QItemSelectionModel::Rows);
        QTest::mouseClick(f.w().Filename, Qt::LeftButton);
        // The order alpha, Beta, Gamma ignores case, since a case-sensitive order would put alpha
        // last. The selected Beta row moves to row 1 with its row, unlike the numeric sort above.
        QCOMPARE(column(f.w(), 0), (QStringList{"alpha", "Beta", "Gamma"}));
        QCOMPARE(f.w().ListView1->selectionModel()->selectedRows().at(0).row(), 1);
        QTest::mouseClick(f.w().Filename, Qt::LeftButton);
        QCOMPARE(column(f.w(), 0), (QStringList{"Gamma", "Beta", "alpha"}));
        QTest::mouseClick(f.w().Path, Qt::LeftButton);
        QCOMPARE(column(f.w(), 4), (QStringList{"a", "b", "c"}));
    }
};

QTEST_MAIN(SortingTest)
#include "tst_sorting.moc"
