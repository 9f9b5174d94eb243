#pragma once

#include "platform/NameMatch.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

/**
 * @file
 * VB's file and folder functions on Windows paths (see WinPath.h for the path rules).
 *
 * Every function takes absolute or relative Windows paths (relative to the current drive and
 * folder) and reports failure by raising RuntimeError with VB's run-time error number:
 * - 52 bad name (invalid characters, device names), 68 unmapped drive, 71 removable drive not
 *   ready, 76 a folder on the way is missing (or the path is over 259 characters);
 * - 53 the file is missing, 58 the target exists (Name), 61 disk full, 70 the host refuses
 *   access, 75 the name is of the wrong kind (see each function), 74 Name across drives.
 *
 * Attributes are derived from the host: hidden = the name begins with "." (except the "." and
 * ".." entries), read-only = no write permission for us or no owner write bit, system = never,
 * archive = set on every file, directory = a folder.
 *
 * Names are exact: a file function whose last component holds no "*" or "?" acts on exactly
 * the one file that name resolves to (WinPath.h), whatever other characters it holds (";" and
 * leading blanks are part of the name; trailing dots and blanks are dropped as Windows drops
 * them). Host names that Windows cannot spell appear in listings with their stand-ins.
 *
 * Wildcards follow Windows, by the one rule of NameMatch.h (matchesWildcard, which the ZIP
 * engine's FileSpecList uses too): "*" any run of characters, "?" exactly one character, "*.*"
 * and "*" every name (with or without a dot), "name.*" also matches "name", "*." names without
 * a dot, case-insensitive. Dir and Kill take one pattern (";" is a character of it); only the
 * list controls' patterns (listFolder, matchesPattern) may be a ";"-separated list (blanks
 * around items ignored).
 */
namespace platform {

/// VB's file attribute constants (GetAttr, Dir).
enum FileAttribute {
    vbNormal = 0,
    vbReadOnly = 1,
    vbHidden = 2,
    vbSystem = 4,
    vbVolume = 8,
    vbDirectory = 16,
    vbArchive = 32
};

/**
 * VB Dir(pathname, attributes): the first name matching pathname, "" when none.
 * pathname is a folder plus a name or wildcard pattern ("C:\DL\*.ZIP"); a trailing "\" or an
 * empty pathname means every name in that folder (the current folder). Names are returned as on
 * disk, without folder, in case-insensitive name order.
 * attributes: normal, read-only and archive files are always included; vbHidden adds hidden
 * entries, vbSystem system ones (none exist here), vbDirectory adds folders (files are still
 * returned, as in VB). vbVolume alone returns the drive's volume label (here always "").
 * With vbDirectory the "." and ".." entries are listed first in folders other than a drive
 * root, as VB does on Windows, when the pattern matches them ("*", "*.*").
 * A missing folder yields "" (no error); bad names and drives raise 52/68/71.
 */
QString Dir(const QString &pathname, int attributes = vbNormal);
/// VB Dir without arguments: the next match of the last Dir(pathname); "" at the end. Raises 5
/// when there is no search (never started, or already ended with "").
QString Dir();

/// VB MkDir. Raises 75 when the name exists (file or folder), 76 when the parent is missing,
/// 70 when the host refuses, 61 when the disk is full.
void MkDir(const QString &path);
/// VB RmDir. Raises 76 when the folder is missing, 75 when it is not empty or is a file or a
/// drive root, 70 when the host refuses.
void RmDir(const QString &path);
/// VB Kill: deletes the file the path names, or the files (not folders, not hidden ones)
/// matching the pattern of its last component when that holds "*" or "?". Raises 53 when
/// nothing matches, 76 when the folder is missing, 75 for a
/// read-only file (Windows does not delete it), 70 when the host refuses. Stops at the first
/// failure; files deleted before it stay deleted.
void Kill(const QString &pattern);
/// VB FileCopy: copies one file, replacing an existing destination; the copy keeps the
/// modification time. The destination is written to a temporary file next to it and renamed,
/// so a failure (61 disk full ...) leaves an existing destination intact. Raises 53 (source
/// missing or a folder), 76 (a folder missing), 75 (destination is a folder or read-only),
/// 70 (source and destination are the same file, or the host refuses), 61 (disk full or the
/// drive's capacity exceeded).
void FileCopy(const QString &source, const QString &destination);
/// VB Name oldPath As newPath: renames or moves a file or folder on one drive; a change of case
/// only is allowed. Raises 53 (old missing), 58 (new exists), 74 (different drives), 76 (new
/// folder missing), 75 (a folder into itself), 70 (host refuses).
void Name(const QString &oldPath, const QString &newPath);
/// VB FileLen: size in bytes. Raises 53 (missing or a folder), 76 (folder missing).
qint64 FileLen(const QString &path);
/// VB FileDateTime: last modification, local time. Raises 53 / 76 (also works on folders).
QDateTime FileDateTime(const QString &path);
/// VB GetAttr: the FileAttribute bits. Raises 53 / 76.
int GetAttr(const QString &path);

/// True when path names an existing file (not a folder). Never raises: bad names and
/// unavailable drives give false.
bool FileExists(const QString &path);
/// True when path names an existing folder (drive roots included). Never raises.
bool FolderExists(const QString &path);

/// What a path names on the host, looked at without opening it (a link is followed).
enum class PathKind {
    Missing, ///< nothing, or a path that cannot name anything (bad name, unavailable drive)
    File,    ///< a regular file
    Folder,  ///< a folder (drive roots included)
    Other    ///< something that is neither: a named pipe, a device, a socket
};
/// The kind of what path names. Never raises, never blocks (a named pipe is not opened).
PathKind pathKind(const QString &path);

/// matchesWildcard for the list controls' patterns: pattern may be a ";"-separated list, blanks
/// around its items ignored. An empty pattern matches every name.
bool matchesPattern(const QString &name, const QString &pattern);

/// For list widgets: the names in winFolder matching pattern, in case-insensitive name order,
/// without "." and "..". With vbDirectory in attributes only folders are listed, otherwise only
/// files; hidden entries only with vbHidden. Raises 76 when the folder is missing, plus the
/// path errors (52/68/71).
QStringList listFolder(const QString &winFolder, const QString &pattern, int attributes);

/// True when pattern is usable as a file pattern: no characters other than wildcards that a
/// file name may not hold (list controls raise 380 otherwise).
bool isValidPattern(const QString &pattern);

} // namespace platform
