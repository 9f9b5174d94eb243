#pragma once

#include <QString>
#include <QStringList>

/**
 * @file
 * The programs in a folder of the emulated machine.
 *
 * A Windows program lives in its own folder, and other programs start it by its path there
 * ("C:\BRANWY\Brannoway.EXE"). Here the folder holds a symbolic link to the host executable.
 * Only the links declared with declareProgramLinks() stand for an ".EXE" name: in that one
 * folder, Shell() and ShellExecuteA() start "Brannoway.EXE" as the link "brannoway". Anywhere
 * else an ".EXE" is a Windows program, whatever native file of the same base name lies beside
 * it.
 */
namespace platform {

/**
 * Declares winFolder (a Windows folder) the folder of this system's own programs and names the
 * links there that stand for them (as linkProgram makes them: "brannoway", "kestrova"). From
 * then on "<name>.EXE" in that folder (any letter case, ".EXE" only) starts the link of that
 * name, as long as it is a symbolic link to a native program; a file of the user's of that name
 * is no such link. A new declaration replaces the last one; an empty folder withdraws it. The
 * folder need not exist yet. Never raises.
 */
void declareProgramLinks(const QString &winFolder, const QStringList &names);

/**
 * The host path of the declared link that the program file hostPath stands for ("<prefix>/
 * drive_c/BRANWY/brannoway" for ".../drive_c/BRANWY/Brannoway.EXE"); empty when hostPath is no
 * ".EXE" of a declared name in the declared folder, or the link is missing, is not a symbolic
 * link or leads to no runnable file. Never raises.
 */
QString declaredProgramLink(const QString &hostPath);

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
