#pragma once

/// @file
/// Module web_pg: opening documents and web pages and starting programs through the shell.

#include <QString>

class QWidget;

namespace core {

/// Opens File (relative to Folder, which is also the working folder of what it starts) with the
/// shell's default verb (platform::ShellExecuteA, normal window): a program type (.EXE, .COM,
/// .BAT, .CMD, .PIF) is started, any other file goes to the desktop's application for its
/// type, never run. Returns the shell's result: above 32 on success, 32 or less on failure
/// (nothing is shown), except that a Windows program that needs Wine where none is installed
/// shows the message of offerFolderOfWindowsProgram (the result is then 11). Guarded.
long ShellOpenFile(const QString &Folder, const QString &File, QWidget *OwnerWindow);

/// Opens a web address (or any document) with the shell's default verb, working folder "c:\".
/// Returns the shell's result (above 32 on success); nothing is shown on failure.
long OpenWebPage(const QString &Target, QWidget *OwnerWindow);

/**
 * Starts a program for the user: the one function every command that starts a program calls
 * (Install of an archive's setup program, Run of a download in the download browser, Kestrova's
 * start of Brannoway, its Run of a downloaded EXE).
 *
 * commandLine is a VB Shell command line (the program, then its arguments, double quotes
 * grouping: "C:\BRANWY\Brannoway.EXE \"C:\DL\A B.ZIP\""); it is started as
 * platform::Shell() starts it (a Windows program through Wine; "Brannoway.EXE" and
 * "Kestrova.EXE" of the program folder as the programs' links there, declareOwnPrograms,
 * ProgramFolder.h; never a native file of a Windows program's base name, never a program found
 * on the host's PATH), without waiting,
 * in folder (a Windows folder; empty = the current folder) as its working folder. windowStyle
 * is VB's (1 = normal).
 *
 * A program started in this program's work folder, or in a folder inside it, is noted there
 * (noteProgramStarted, WorkFolder.h), so that the folder stays while the program runs.
 *
 * Returns the program's task id (above 0). A Windows program where no Wine is installed is not
 * an error: the message of offerFolderOfWindowsProgram is shown instead and 0 is returned. Every
 * other failure raises the RuntimeError that VB's Shell raises (53 no such program, 5 it cannot
 * be run, 76 folder missing ...): a guarded caller reports it, an unguarded one ends.
 */
qint64 startProgram(const QString &commandLine, const QString &folder, QWidget *owner = nullptr,
                    int windowStyle = 1);

/// The message for a Windows program that cannot run because no Wine is installed: "<name> is
/// a Windows program. Running it needs Wine, which is not installed on this computer. Open the
/// folder that holds it?" (Yes/No, exclamation icon; <name> is the program's file name). Yes
/// opens the folder that holds program (a Windows path) in the file manager, and says so when it
/// cannot ("The folder <folder> could not be opened."). Returns true when the user chose Yes.
bool offerFolderOfWindowsProgram(const QString &program, QWidget *owner = nullptr);

} // namespace core
