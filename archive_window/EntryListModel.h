#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

/**
 * The rows of the entry list: one per archive entry, with its name, size, packed size, ratio and
 * folder, as the listing makes them. Rows are plain values kept in one vector, so that a listing
 * of 100,000 entries and the exchanges of a sort stay cheap. The three numbers are kept as
 * numbers (the sorts read them as they are) and shown as texts: the sizes with thousands commas
 * ("1,234,567"), the ratio as a whole number.
 *
 * Rows are appended in batches (appendPending() collects, flush() inserts), so that a view is told
 * of many rows at once. Exchanging rows (swapRows) changes only contents: each position keeps its
 * selection, as in the list control the window was designed around. sortByText() is the list's own
 * sort (case-insensitive, stable) and moves the rows with their selection.
 *
 * Views are shown the name and folder with their control characters visible (VisibleName: a line
 * feed as "<LF>"), so that every row shows on one line and looks like its entry; text() and
 * entryName() give the names themselves.
 */
class EntryListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    /// Columns: 0 name ("<dir>" for a folder entry), 1 size, 2 packed size, 3 ratio, 4 folder.
    /// entry is the entry's whole name as the listing gave it, which the name and folder
    /// columns show in parts (the folder trimmed): the name the commands act on.
    struct Row {
        QString name;
        qint64 size = 0;
        qint64 packed = 0;
        int ratio = 0;
        QString folder;
        QString entry;
    };

    explicit EntryListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// Removes every row (pending ones too).
    void clear();
    /// Queues one row; it becomes visible to views at the next flush().
    void appendPending(Row row) { m_pending.push_back(std::move(row)); }
    /// Inserts the queued rows.
    void flush();

    /// Text of row (0-based) and column 0..4 ("" outside), the name and folder as the listing
    /// gave them (views show them through VisibleName).
    QString text(int row, int column) const;
    /// The whole entry name of row (0-based) as the listing gave it ("" outside).
    QString entryName(int row) const;
    /// Number of row (0-based) in column 1 (size), 2 (packed size) or 3 (ratio); 0 otherwise.
    qint64 number(int row, int column) const;
    /// The row (0-based) holding the largest number of column 1, 2 or 3 (its first one); -1 for
    /// an empty list.
    int rowOfLargest(int column) const;
    /// Exchanges the contents of two rows without telling views (see rowsChanged()).
    void swapRows(int i, int j);
    /// Tells views that the contents of rows first..last changed.
    void rowsChanged(int first, int last);

    /// Direct access for the re-arrangement of a sort.
    std::vector<Row> &rows() { return m_rows; }

    /// Orders the rows by the column's text (0 = name, 4 = path), case-insensitively and
    /// stably. permutation receives, for each new position, the old position of its row.
    void sortByText(int column, bool descending, std::vector<int> *permutation = nullptr);

private:
    /// The row at 0-based position row, queued ones counted after those in the model.
    const Row *rowAt(int row) const;

    std::vector<Row> m_rows;
    std::vector<Row> m_pending;
};
