#pragma once

// Names of the engine's scratch files and the removal of those a crashed method left behind.
// Not part of the public interface.

#include <QString>

namespace zip_engine::detail {

/// A fresh name (not created) for a scratch file of the archive `archivePath` in `folder`:
/// ".NAME.PID-N.tmp", NAME the archive's file name, PID this process.
QString scratchPath(const QString &folder, const QString &archivePath);

/// Removes what methods of processes that no longer run left in `folder` for the archive
/// `archivePath`: its scratch files (and the volumes of split sets written under such a name,
/// ".NAME.PID-N.z01" ...). Files of running processes, this one included, stay.
void removeLeftovers(const QString &folder, const QString &archivePath);

} // namespace zip_engine::detail
