#pragma once

// PackFiles' second phase: which collected files become entries (new, replacing an old entry,
// or left out as up to date) and the plan of the new archive. Not part of the public interface.

#include "zip_engine/ArchiveWriter.h"
#include "zip_engine/EngineInternal.h"
#include "zip_engine/FileCollector.h"

#include <functional>
#include <vector>

namespace zip_engine::detail {

class PackPipeline;

/// One collected item that becomes an entry.
struct PackOp {
    size_t item;  ///< in the collected items
    qint64 index; ///< the old entry it replaces, or -1 for a new one
};

/// The items of `items` to write against the archive `idx` (empty for a new archive): new
/// names, and files newer than the entry of their name (by the DOS time's two seconds); a
/// folder entry that exists already stays. Each file left out as up to date is reported
/// through upToDate (its stored name); false from it stops (aborted is set). Replaced entries
/// come first, in the order of the directory, new ones follow in the order found.
std::vector<PackOp> decideEntries(const std::vector<AddItem> &items, const ArchiveIndex &idx,
                                  const std::function<bool(const QString &stored)> &upToDate,
                                  int &upToDateCount, bool &aborted);

/// Fills `plan` (whose old entries are set up already, all kept) with the entries of `ops`:
/// files go to `pipe`, a replaced entry's place in the directory goes to its new entry, which
/// keeps the old name's bytes. itemOf gets the item of each added entry.
void planEntries(const std::vector<PackOp> &ops, const std::vector<AddItem> &items,
                 const ArchiveIndex &idx, PackPipeline &pipe, ArchivePlan &plan,
                 std::vector<size_t> &itemOf);

} // namespace zip_engine::detail
