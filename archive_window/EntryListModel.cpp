/*
 * Backs the entry list with a flat five-column table model over two row vectors. m_rows holds the
 * rows views can see, and m_pending holds rows queued since the last flush(). flush() moves the
 * queued rows to the end of m_rows inside one insert notification. rowAt() counts queued rows
 * after the visible ones, so text(), entryName() and number() also reach rows not yet flushed,
 * while data() and rowCount() see only m_rows. A caller can rearrange rows through rows() or
 * swapRows() and then tell views once with rowsChanged(); sortByText() does both itself.
 */
#include "archive_window/EntryListModel.h"

#include "archive_window/TextHelpers.h"

#include <algorithm>
#include <numeric>

EntryListModel::EntryListModel(QObject *parent) : QAbstractTableModel(parent) {}

int EntryListModel::rowCount(const QModelIndex &parent) const {
    // The table is flat: a valid parent means a child level, which has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int EntryListModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 5;
}

QVariant EntryListModel::data(const QModelIndex &index, int role) const {
    // Only flushed rows are checked, so a view never reads a row still queued in m_pending.
    if (!index.isValid() || index.row() >= int(m_rows.size())) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        const QString shown = text(index.row(), index.column());
        // Only the name and folder columns go through VisibleName; the numeric columns are already
        // formatted by columnText.
        return index.column() == 0 || index.column() == 4 ? VisibleName(shown) : shown;
    }
    if (role == Qt::TextAlignmentRole) {
        // Size, packed size and ratio (columns 1 to 3) are right-aligned; name and folder are
        // left-aligned.
        const bool number = index.column() >= 1 && index.column() <= 3;
        return QVariant::fromValue(
            Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    return {};
}

QVariant EntryListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char *const captions[5] = {"Filename", "Size", "Packed", "%", "Path"};
    // Vertical headers, other roles and out-of-range sections fall back to the base class.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5) {
        return QString::fromLatin1(captions[section]);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

void EntryListModel::clear() {
    // Every row goes at once, so a reset replaces per-row removal notifications.
    beginResetModel();
    m_rows.clear();
    // Releases the storage a large listing left behind, not just its elements.
    m_rows.shrink_to_fit();
    m_pending.clear();
    endResetModel();
}

void EntryListModel::flush() {
    if (m_pending.empty()) {
        return;
    }
    const int first = int(m_rows.size());
    // The new rows follow the existing ones: with 10 rows and 3 queued, rows 10 to 12 are
    // announced.
    beginInsertRows({}, first, first + int(m_pending.size()) - 1);
    if (m_rows.empty()) {
        // With no visible rows, swapping hands the whole queue over without moving each row, and
        // m_pending receives the empty vector.
        m_rows.swap(m_pending);
    } else {
        m_rows.insert(m_rows.end(), std::make_move_iterator(m_pending.begin()),
                      std::make_move_iterator(m_pending.end()));
        // The moved-from rows are still elements of m_pending, so they must be removed or they
        // would be inserted again at the next flush.
        m_pending.clear();
    }
    endInsertRows();
}

namespace {

QString columnText(const EntryListModel::Row &row, int column) {
    switch (column) {
    case 0:
        return row.name;
    case 1:
        // Sizes are shown with thousands commas, so 1234567 becomes "1,234,567".
        return Commas(QString::number(row.size));
    case 2:
        return Commas(QString::number(row.packed));
    case 3:
        return QString::number(row.ratio);
    case 4:
        return row.folder;
    default:
        return {};
    }
}

qint64 columnNumber(const EntryListModel::Row &row, int column) {
    switch (column) {
    case 1:
        return row.size;
    case 2:
        return row.packed;
    case 3:
        return row.ratio;
    default:
        // Text columns count as 0 for every row, so rowOfLargest() on column 0 or 4 returns row 0.
        return 0;
    }
}

} // namespace

const EntryListModel::Row *EntryListModel::rowAt(int row) const {
    if (row < 0) {
        return nullptr;
    }
    if (row < int(m_rows.size())) {
        return &m_rows[row];
    }
    // Past the visible rows the position continues into the queue: with 10 rows and 3 queued, row
    // 11 is m_pending[1].
    row -= int(m_rows.size());
    if (row < int(m_pending.size())) {
        return &m_pending[row];
    }
    return nullptr;
}

QString EntryListModel::text(int row, int column) const {
    const Row *r = rowAt(row);
    return r ? columnText(*r, column) : QString();
}

QString EntryListModel::entryName(int row) const {
    const Row *r = rowAt(row);
    return r ? r->entry : QString();
}

qint64 EntryListModel::number(int row, int column) const {
    const Row *r = rowAt(row);
    return r ? columnNumber(*r, column) : 0;
}

int EntryListModel::rowOfLargest(int column) const {
    int best = -1;
    for (int i = 0; i < int(m_rows.size()); ++i) {
        // The strict comparison keeps the first of equal maxima: for sizes 5, 9, 9 the result is
        // row 1.
        if (best < 0 || columnNumber(m_rows[i], column) > columnNumber(m_rows[best], column)) {
            best = i;
        }
    }
    return best;
}

void EntryListModel::swapRows(int i, int j) {
    // i and j must be positions in m_rows; exchanging a row with itself is skipped.
    if (i != j) {
        std::swap(m_rows[i], m_rows[j]);
    }
}

void EntryListModel::rowsChanged(int first, int last) {
    // An empty or out-of-range span is ignored, so sorting an empty list (first 0, last -1) emits
    // nothing.
    if (first <= last && last < int(m_rows.size())) {
        emit dataChanged(index(first, 0), index(last, 4), {Qt::DisplayRole});
    }
}

void EntryListModel::sortByText(int column, bool descending, std::vector<int> *permutation) {
    const int n = int(m_rows.size());
    std::vector<QString> keys(n);
    for (int i = 0; i < n; ++i) {
        // Each key is built once, before sorting, so comparisons do not rebuild texts. With case
        // folding, "Readme" and "README" compare equal and keep their old order.
        keys[i] = columnText(m_rows[i], column).toCaseFolded();
    }
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Descending order swaps the operands instead of reversing the result, so equal keys keep
        // their old order in both directions.
        return descending ? keys[b] < keys[a] : keys[a] < keys[b];
    });
    std::vector<Row> sorted(n);
    for (int i = 0; i < n; ++i) {
        // order[i] is the old position of the row that now goes to position i: names "b", "A", "c"
        // sorted ascending give order {1, 0, 2}.
        sorted[i] = std::move(m_rows[order[i]]);
    }
    m_rows.swap(sorted);
    rowsChanged(0, n - 1);
    if (permutation) {
        *permutation = std::move(order);
    }
}
