#pragma once

#include <QtGlobal>

#include <queue>
#include <vector>

/**
 * @file
 * The numeric sort of the entry list, in O(n log n).
 *
 * The list's number columns are sorted in two phases: the keys alone are bubble-sorted
 * (adjacent keys change places when out of order; equal keys never do; a pass without a change
 * ends it), then the rows are moved into place: for each position i, the first row at i or
 * later whose key equals the i-th sorted key is exchanged with row i. Equal keys therefore do
 * not keep their order (5 (A), 5 (B), 1 (C) ascending gives C, B, A).
 *
 * SortPlan produces exactly that result without the quadratic work: bubblePasses() is the
 * number of passes that change places, from the largest count of out-of-order keys in front of
 * any key; nextSwap() finds the first matching row through one min-heap of positions per key.
 */
class SortPlan {
public:
    /// keys: the key of every row in its current order; ascending = smallest first.
    SortPlan(const std::vector<qint64> &keys, bool ascending);

    /// Number of bubble passes in which keys changed places (0 for keys already in order).
    int bubblePasses() const { return m_passes; }

    /// The row position j >= i (0-based) that the re-arrangement exchanges with row i; call it
    /// for i = 0, 1, 2 ... in turn, and exchange the rows before the next call.
    int nextSwap(int i);

private:
    using MinHeap = std::priority_queue<int, std::vector<int>, std::greater<int>>;
    std::vector<qint64> m_sorted;
    std::vector<int> m_rank;         ///< rank of the key now at each position
    std::vector<int> m_rankOfSorted; ///< rank of each sorted key
    std::vector<MinHeap> m_where;    ///< positions >= i holding each rank
    int m_passes = 0;
};
