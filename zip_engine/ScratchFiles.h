#pragma once

// Names of the engine's scratch files and the removal of those a crashed method left behind.
// Not part of the public interface.

#include <QString>

namespace zip_engine::detail {

/// A fresh name (not created) for a scratch file of the archive `archivePath` in `folder`:
/// ".NAME.PID-N.tmp", NAME the archive's file name, PID this process.
QString scratchPath(const QString &folder, const QString &archivePath);

/// A fresh name (not created) in `folder` for an extracted file that is to replace a file there
/// once it is complete: ".extract.PID-N.tmp", short, so that it fits wherever the file's own
/// name fits.
QString stagingPath(const QString &folder);

/// Removes what methods of processes that no longer run left in `folder` for the archive
/// `archivePath`: its scratch files (and the volumes of split sets written under such a name,
/// ".NAME.PID-N.z01" ...). Files of running processes, this one included, stay.
void removeLeftovers(const QString &folder, const QString &archivePath);

} // namespace zip_engine::detail
