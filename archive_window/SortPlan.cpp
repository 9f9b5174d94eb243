#include "archive_window/SortPlan.h"

#include <algorithm>

SortPlan::SortPlan(const std::vector<qint64> &keys, bool ascending) {
    const int n = int(keys.size());
    m_sorted = keys;
    if (ascending) {
        std::sort(m_sorted.begin(), m_sorted.end());
    } else {
        std::sort(m_sorted.begin(), m_sorted.end(), std::greater<qint64>());
    }
    // Ranks 0..distinct-1 in the sorted direction: "out of order" means a higher rank in front.
    std::vector<qint64> distinct = m_sorted;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    auto rankOf = [&](qint64 key) {
        if (ascending) {
            return int(std::lower_bound(distinct.begin(), distinct.end(), key) - distinct.begin());
        }
        return int(std::lower_bound(distinct.begin(), distinct.end(), key, std::greater<qint64>()) -
                   distinct.begin());
    };
    const int d = int(distinct.size());
    m_rank.resize(n);
    m_where.resize(d);
    std::vector<int> fenwick(d + 1, 0);
    int seen = 0;
    for (int i = 0; i < n; ++i) {
        const int r = rankOf(keys[i]);
        m_rank[i] = r;
        m_where[r].push(i);
        // A key moves one place left in every pass while some key of higher rank stands in
        // front of it, so the passes that change places are the largest such count.
        int notAbove = 0;
        for (int x = r + 1; x > 0; x -= x & -x) {
            notAbove += fenwick[x];
        }
        m_passes = std::max(m_passes, seen - notAbove);
        for (int x = r + 1; x <= d; x += x & -x) {
            ++fenwick[x];
        }
        ++seen;
    }
    m_rankOfSorted.resize(n);
    for (int i = 0; i < n; ++i) {
        m_rankOfSorted[i] = rankOf(m_sorted[i]);
    }
}

int SortPlan::nextSwap(int i) {
    const int wanted = m_rankOfSorted[i];
    const int j = m_where[wanted].top();
    m_where[wanted].pop();
    if (j != i) {
        // The row at i (the smallest position still in play) moves to j.
        const int moved = m_rank[i];
        m_where[moved].pop();
        m_where[moved].push(j);
        m_rank[j] = moved;
        m_rank[i] = wanted;
    }
    return j;
}
