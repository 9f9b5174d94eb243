// Sorting the entry list: the number columns by the window itself, name and path by the list.
#include "archive_window/Mainform.h"

#include "archive_window/SortPlan.h"
#include "form_runtime/Runtime.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>

#include <cmath>

namespace {

// Lists of more than this many rows sort with a locked window, status texts and the gauge.
constexpr int SmallSortLimit = 150;
// While the rows of a large list are re-arranged, the window's messages are processed at most
// this often (the Cancel button stays reachable).
constexpr qint64 RearrangePumpIntervalMs = 8;

// The small sort does not lock the window: clicks that arrive meanwhile wait until it ends.
void processOutputOnly() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

void Mainform::Size_Click() {
    numericSortClick(Size, 1);
}

void Mainform::Packed_Click() {
    numericSortClick(Packed, 2);
}

void Mainform::Percent_Click() {
    numericSortClick(Percent, 3);
}

void Mainform::FileName_Click() {
    textSortClick(0);
}

void Mainform::Path_Click() {
    textSortClick(4);
}

void Mainform::numericSortClick(QPushButton *button, int column) {
    Command1->setFocus();
    if (WhatsThisClicked(button)) {
        return;
    }
    if (m_sorting || ListView1Items->rowCount() == 0) {
        return;
    }
    if (SortColumn != column) {
        SortAscending = false;
        SortColumn = column;
    }
    const bool ascending = !SortAscending;
    m_sorting = true;
    if (ListView1Items->rowCount() > SmallSortLimit) {
        button->setEnabled(false);
        SortItemsFast2(column, ascending);
        SortAscending = ascending;
        button->setEnabled(true);
    } else {
        SortItemsFast3(column, ascending);
        SortAscending = ascending;
    }
    m_sorting = false;
}

void Mainform::SwapInList(int i, int j) {
    ListView1Items->swapRows(i - 1, j - 1);
}

void Mainform::rearrange(SortPlan &plan, int n, bool large) {
    Rearranging = true;
    RearrangeCancelled = false;
    Cancel->setVisible(true);
    m_pumpClock.invalidate();
    for (int i = 0; i < n; ++i) {
        const int j = plan.nextSwap(i);
        SwapInList(i + 1, j + 1);
        if (RearrangeCancelled) {
            break;
        }
        if (large && (!m_pumpClock.isValid() || m_pumpClock.elapsed() >= RearrangePumpIntervalMs)) {
            // A press of Cancel here stops the loop after the next row.
            processPendingMessages();
            m_pumpClock.restart();
        }
    }
    Rearranging = false;
    ListView1Items->rowsChanged(0, n - 1);
}

namespace {

std::vector<qint64> readKeys(const EntryListModel &rows, int column) {
    const int n = rows.rowCount();
    std::vector<qint64> keys(n);
    for (int i = 0; i < n; ++i) {
        keys[i] = rows.number(i, column);
    }
    return keys;
}

} // namespace

void Mainform::SortItemsFast3(int column, bool ascending) {
    const int n = ListView1Items->rowCount();
    processOutputOnly();
    const std::vector<qint64> keys = readKeys(*ListView1Items, column);
    SortPlan plan(keys, ascending);
    for (int pass = 1; pass <= plan.bubblePasses(); ++pass) {
        processOutputOnly();
    }
    rearrange(plan, n, false);
    ShowFileProgress(0);
    ShowZipSummary();
    EnableControls(true);
    processPendingMessages();
}

void Mainform::SortItemsFast2(int column, bool ascending) {
    const int n = ListView1Items->rowCount();
    StatusText = QStringLiteral("Sorting Please wait...");
    Reset_Focus();
    EnableControls(false);
    processPendingMessages();
    const std::vector<qint64> keys = readKeys(*ListView1Items, column);
    SortPlan plan(keys, ascending);
    SortGaugeTrace.clear();
    // The gauge shows how many of the n possible passes have run. Passes that would show the
    // same value as the one before are not shown again.
    int shown = -1;
    for (int pass = 1; pass <= plan.bubblePasses(); ++pass) {
        const int percent = int(std::floor(100.0 * (double(pass) / double(n))));
        if (percent != shown) {
            shown = percent;
            SortGaugeTrace.append(percent);
            ShowFileProgress(percent);
        }
    }
    ShowFileProgress(0);
    StatusText = QStringLiteral("Re-Listing, please wait...");
    Reset_Focus();
    ListView1->hide();
    rearrange(plan, n, true);
    RearrangeCancelled = false;
    ListView1->show();
    ShowFileProgress(0);
    ShowZipSummary();
    EnableControls(true);
    processPendingMessages();
}

void Mainform::textSortClick(int column) {
    Command1->setFocus();
    if (WhatsThisClicked(column == 0 ? Filename : Path)) {
        return;
    }
    if (m_sorting) {
        return;
    }
    if (ListSorted && ListSortKey == column) {
        ListSortOrder = ListSortOrder == 0 ? 1 : 0;
    } else {
        ListSortKey = column;
        ListSortOrder = 0;
    }
    ListSorted = true;
    // The list moves its rows together with their selection.
    QItemSelectionModel *selection = ListView1->selectionModel();
    const int n = ListView1Items->rowCount();
    std::vector<char> selected(n, 0);
    for (const QItemSelectionRange &range : selection->selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r) {
            selected[r] = 1;
        }
    }
    std::vector<int> from;
    ListView1Items->sortByText(ListSortKey, ListSortOrder == 1, &from);
    QItemSelection moved;
    for (int r = 0; r < n;) {
        if (!selected[from[r]]) {
            ++r;
            continue;
        }
        int end = r;
        while (end + 1 < n && selected[from[end + 1]]) {
            ++end;
        }
        moved.select(ListView1Items->index(r, 0), ListView1Items->index(end, 4));
        r = end + 1;
    }
    selection->select(moved, QItemSelectionModel::ClearAndSelect);
}
