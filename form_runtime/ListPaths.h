#pragma once

/// @file
/// Folder resolution shared by the folder and file list controls (internal to form_runtime).

#include <QString>

namespace form_runtime::detail {

/**
 * Resolves the Path given to a list control to the full Windows path of an existing folder,
 * spelt as on disk ("c:\data" -> "C:\Data"):
 * - "" is the current folder of the current drive; "x:" the current folder of drive x;
 * - a relative path (".." or "sub") is taken relative to base, the control's own folder;
 *   "\x" relative to the root of base's drive.
 * Raises 52 (bad name), 68 (drive unmapped or, removable, without medium: the list controls
 * report both as an unavailable device), 76 (no such folder).
 */
QString resolveFolder(const QString &path, const QString &base);

/// The folder a list control starts on: the current folder of the current drive (C:\ when
/// even that cannot be read).
QString startFolder();

/// folder + "\" + name, with one backslash at a drive root.
QString joinPath(const QString &folder, const QString &name);

} // namespace form_runtime::detail
