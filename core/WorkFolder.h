#pragma once

/// @file
/// The work folder of a running program: a folder of its own inside the temporary folder
/// TempDir, where the program keeps everything it puts "in the temporary folder" (the entry a
/// view extracts, the install folders, the copies of programs it runs, Kestrova's readme).
///
/// Each running program, each instance of it, has one: "<program>-<process id>" in TempDir
/// ("brannoway-4711", "kestrova-4712"; "-2", "-3" ... appended when that name is taken), holding
/// the file WorkFolderMarker, whose first line names its owner ("brannoway 4711") and whose
/// further lines name the programs started from it ("started 4800"). A folder is a work folder
/// only when both its name and that line say so: a folder of the user's of the same name is
/// none. The program empties only its own work folder and removes only work folders whose
/// owner and started programs have all ended; nothing else of TempDir is ever deleted.

#include <QString>

namespace core {

/// The file in a work folder that names its owner.
inline constexpr char16_t WorkFolderMarker[] = u".work-folder";

/**
 * Makes, at the program's start, its work folder in TempDir (as WorkFolder() does), under the
 * name of program (BrannowayProgramName or KestrovaProgramName, ProgramFolder.h), which later
 * work folders of this run take too. Silent: when the folder cannot be made (TempDir missing,
 * refused by isProtectedFolder, not writable), nothing is made and nothing is shown; the command
 * that needs the folder reports it.
 */
void OpenWorkFolder(const QString &program);

/**
 * This program's work folder, as a Windows path ending in "\"; made when there is none yet: at
 * the first call, when TempDir changed since it was made (the former work folder is then
 * removed, unless a program started from it still runs), or when it was removed meanwhile.
 * Raises 76 for an empty TempDir, 75 for a TempDir that isProtectedFolder refuses (nothing is
 * made there), the errors of MkDir (76 when TempDir is missing, 70 or 75 when it cannot be
 * written ...), and 75 when the marker cannot be written (the folder is then removed again).
 */
QString WorkFolder();

/**
 * Removes everything in this program's work folder but its marker: files, hidden files,
 * folders with their contents; symbolic links are removed, never followed. The open archive
 * (isOpenArchive) and the download Kestrova handles (ZipDeclare.HandledDownload) stay, with the
 * folders that hold them. Best effort: what cannot be removed stays; nothing is reported. Does
 * nothing while the program has no work folder.
 */
void EmptyWorkFolder();

/**
 * Removes the work folders in tempFolder (a Windows path) whose owner no longer runs and from
 * which no started program still runs (platform::isProcessRunning), as EmptyWorkFolder empties
 * a folder, and then the folder itself. This program's own work folder stays, and so does every
 * other file or folder of tempFolder. Best effort and silent.
 */
void RemoveAbandonedWorkFolders(const QString &tempFolder);

/// True when folder (a Windows path) is a work folder, of this program or of another, or lies
/// inside one (also through another spelling or a symbolic link). Never raises.
bool isInWorkFolder(const QString &folder);

/**
 * Notes in this program's work folder that the program pid was started with folder (a Windows
 * path) as its working folder, when folder is the work folder or lies inside it: the work
 * folder is then not removed while that program runs, even after this program has ended.
 * Nothing for a pid of 0 or less or another folder. Best effort and silent.
 */
void noteProgramStarted(const QString &folder, qint64 pid);

} // namespace core
