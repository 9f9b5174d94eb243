#pragma once

/// @file
/// The program folder C:\BRANWY\, where both programs live on the emulated machine.

#include <QString>

namespace core {

/// The program folder: C:\BRANWY\ of the emulated machine (<prefix>/drive_c/BRANWY). It holds
/// the links to both programs and the help file, and it is the default PathOfProgram, under
/// which the temporary, archive and extraction folders are made.
inline constexpr char16_t ProgramFolder[] = u"C:\\BRANWY\\";

/// The names of the two programs, as links in the program folder and as executables in the
/// folder of the build (or of an installed tree) that holds both.
inline constexpr char16_t BrannowayProgramName[] = u"brannoway";
inline constexpr char16_t KestrovaProgramName[] = u"kestrova";

/**
 * Whether the program has a place for its emulated machine (platform::prefixKnown()). When it
 * has none ($BRANNOWAY_PREFIX unset and no absolute $HOME), says so, in a message box and on the
 * standard error output: "<title> cannot start: neither BRANNOWAY_PREFIX nor HOME is set, so
 * there is no folder to keep its files in. Set BRANNOWAY_PREFIX to such a folder, or HOME to your
 * home folder, and start it again.", and returns false; the program then ends at once. Both
 * programs call it before anything else touches the emulated machine.
 */
bool checkMachineFolder();

/**
 * Declares the two links of the program folder the programs themselves
 * (platform::declareProgramLinks): "Brannoway.EXE" and "Kestrova.EXE" in C:\BRANWY\ start the
 * links "brannoway" and "kestrova"; no other ".EXE" anywhere starts a native program. The first
 * step of prepareProgramFolder; code that starts either program without it calls this.
 */
void declareOwnPrograms();

/**
 * The first step of both programs' start, made before anything reads a relative name:
 * 1. declares the links (declareOwnPrograms);
 * 2. creates C:\BRANWY\ when it is missing;
 * 3. links "brannoway" and "kestrova" there to the executables of those names in
 *    executableFolder (a host folder; empty: the folder of the running executable), so that
 *    either program finds the other as PathOfProgram & "Brannoway.EXE" or "Kestrova.exe". A
 *    program missing from executableFolder keeps whatever link it had; a link to another place
 *    is replaced (platform::linkProgram);
 * 4. puts the help file BRANNOWAY.HLP there beside the programs (InstallHelpFile: written only
 *    when missing or different); a file of it that cannot be written is named in a message
 *    with the text of its run-time error ("The help file C:\BRANWY\BRANNOWAY.HLP cannot be
 *    written: Path/File access error");
 * 5. makes C: the current drive and C:\BRANWY its current folder, as a Windows program starts in
 *    its own folder; so PathOfProgram defaults to C:\BRANWY\ (a value stored in BRANWY.INI still
 *    wins) and nothing is made in or deleted from the folder the program was started in.
 * Each other step is guarded: a failing step is reported by ReportError and the next one runs.
 * When the folder cannot be made, that is reported once and the program starts in C:\ instead.
 */
void prepareProgramFolder(const QString &executableFolder = QString());

} // namespace core
