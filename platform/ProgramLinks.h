#pragma once

#include <QString>

/**
 * @file
 * The programs in a folder of the emulated machine.
 *
 * A Windows program lives in its own folder, and other programs start it by its path there
 * ("C:\BRANWY\Brannoway.EXE"). Here the folder holds a symbolic link to the host executable,
 * which Shell() and ShellExecuteA() resolve as the native program of that name.
 */
namespace platform {

/**
 * Makes the entry name of the folder winFolder a symbolic link to the host executable
 * hostProgram (an absolute host path). An entry that already is a link to hostProgram is left
 * as it is; a link that points elsewhere, or nowhere, is replaced in one step (a program that
 * starts the other meanwhile finds either the old link or the new one); any other file or
 * folder of that name is left as it is. Raises 53 when hostProgram does not exist, 76 when
 * winFolder is missing, 52 for a bad name, 70 when the host refuses, plus the errors of
 * toHostPath (68, 71).
 */
void linkProgram(const QString &winFolder, const QString &name, const QString &hostProgram);

namespace host {
/// Makes linkPath a symbolic link to target, replacing a symbolic link there in one rename;
/// returns 0 or the errno of the failing call (EEXIST when something else is there).
int replaceSymbolicLink(const QString &linkPath, const QString &target);
} // namespace host

} // namespace platform
