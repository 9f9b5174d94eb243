#include "zip_engine/PackPlanner.h"

#include "zip_engine/PackPipeline.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace zip_engine::detail {

std::vector<PackOp> decideEntries(const std::vector<AddItem> &items, const ArchiveIndex &idx,
                                  const std::function<bool(const QString &stored)> &upToDate,
                                  int &upToDateCount, bool &aborted) {
    QHash<QString, qint64> existing;
    for (size_t i = 0; i < idx.entries.size(); ++i) {
        existing.insert(idx.name(idx.entries[i]).toCaseFolded(), qint64(i));
    }
    std::vector<PackOp> ops;
    upToDateCount = 0;
    aborted = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const AddItem &it = items[i];
        // The name the entry will be listed with (a host name that is not UTF-8 is read back
        // as code page 437), so that an add never puts a second entry of one listed name.
        const auto found = existing.constFind(records::listedName(it.stored).toCaseFolded());
        if (found == existing.constEnd()) {
            ops.push_back({i, -1});
            continue;
        }
        if (it.dir) {
            continue; // a folder entry that exists already stays as it is
        }
        const Entry &e = idx.entries[size_t(*found)];
        if ((it.mtime & ~qint64(1)) > (e.mtimeSecs() & ~qint64(1))) {
            ops.push_back({i, *found});
        } else {
            ++upToDateCount;
            if (!upToDate(it.stored)) {
                aborted = true;
                return {};
            }
        }
    }
    // Replaced entries keep their place in the directory (their data goes to the end), new
    // ones follow in the order found.
    std::stable_sort(ops.begin(), ops.end(), [](const PackOp &a, const PackOp &b) {
        const qint64 ka = a.index < 0 ? std::numeric_limits<qint64>::max() : a.index;
        const qint64 kb = b.index < 0 ? std::numeric_limits<qint64>::max() : b.index;
        return ka < kb;
    });
    return ops;
}

void planEntries(const std::vector<PackOp> &ops, const std::vector<AddItem> &items,
                 const ArchiveIndex &idx, PackPipeline &pipe, ArchivePlan &plan,
                 std::vector<size_t> &itemOf) {
    std::vector<qint64> slotOf(idx.entries.size(), -1); // replaced entry -> added entry
    itemOf.reserve(ops.size());
    for (const PackOp &op : ops) {
        const AddItem &it = items[op.item];
        NewEntry n;
        n.name = it.stored;
        n.dir = it.dir;
        n.mtime = it.mtime;
        n.mode = it.mode;
        if (!it.dir) {
            n.dataFile = pipe.addFile(it.host, it.stored, it.size, it.mtime);
        }
        if (op.index >= 0) {
            const Entry &old = idx.entries[size_t(op.index)];
            n.rawName = QByteArray(idx.rawName(old).constData(), old.nameLength);
            n.nameFlags = old.flags;
            plan.keep[size_t(op.index)] = 0;
            slotOf[size_t(op.index)] = qint64(plan.added.size());
        }
        plan.added.push_back(std::move(n));
        itemOf.push_back(op.item);
    }
    for (size_t i = 0; i < idx.entries.size(); ++i) {
        plan.order.push_back(slotOf[i] >= 0 ? ~slotOf[i] : qint64(i));
    }
    for (size_t a = 0; a < ops.size(); ++a) {
        if (ops[a].index < 0) {
            plan.order.push_back(~qint64(a));
        }
    }
}

} // namespace zip_engine::detail
