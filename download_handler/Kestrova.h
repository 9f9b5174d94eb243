#pragma once

/// @file
/// Kestrova, the download handler: its start, the options it reads and its wording of the ZIP
/// engine's results. Its window is Helper (Helper.h), its splash Splash (Splash.h).
///
/// Kestrova keeps its options in core::ZipDeclare.ProgramOptions, as the main program does,
/// so that the shared helpers (ClearTempFolder, isProtectedFolder, the dialogs) read them; it
/// fills only the fields named below and never writes the settings file.

#include <QString>

class QApplication;

namespace download_handler {

/// The program's title: the caption of its window and of every message box without a title.
inline constexpr char16_t KestrovaTitle[] = u"Brannoway Drovanel";

/**
 * Kestrova's start; returns the exit code.
 * 1. Installs ReportError for the guarded helpers and the box that names an unexpected
 *    run-time error (form_runtime::installFatalHandler), sets the title and the window icon, and
 *    prepares the program folder C:\BRANWY\ (core::prepareProgramFolder), its current folder.
 * 2. Loads the splash (centred, shown, messages processed once).
 * 3. Makes the Helper window and runs its load step, which writes the splash's status line and
 *    closes the splash. When the load step ended Kestrova (a rejected command line, an
 *    automatic mode, an unexpected failure), returns its exit code; otherwise shows the window
 *    and runs the message loop until the window closes or Kestrova ends.
 *
 * apps/kestrova/main.cpp:
 * @code
 *   QApplication app(argc, argv);
 *   return download_handler::Main(app);
 * @endcode
 */
int Main(QApplication &app);

/**
 * Reads Kestrova's options from "BRANWY.INI" (never writes it) through the settings table
 * (core/ProgramSettings.h: the same keys, stored forms and defaults as the main program's), in
 * this order, into core::ZipDeclare.ProgramOptions:
 * - [Options] PathOfProgram (empty: the current folder; always ending in "\"), TempDir (empty,
 *   or not a full path with a drive: PathOfProgram & "temp\", the latter said once a run in a
 *   box; made when missing, one level), DefaultDirectory (empty:
 *   PathOfProgram & "archives\"), DefaultExtractDirectory (empty: PathOfProgram & "unzipped\";
 *   made when missing);
 * - [Kestrova] ModeForZIP, ModeForEXE (empty: "Prompt"; kept exactly as stored), CopyZIP,
 *   CopyEXE (flags, default true), EXEFolder (empty: "c:\downloads\exe\"; when missing,
 *   "c:\downloads\" is made first, then it), ZIPFolder (empty: "c:\downloads\zip\"; made when
 *   missing), RenameOption (flag, default false).
 * DefaultDirectory is checked: without ":" as its second character the box "Default ZIP file
 * Folder name invalid, please reset it in your Options." (OK, no icon) is shown; an existing
 * folder becomes the current folder; a missing one is offered: "Default Zip file Folder "
 * "<folder>" does not exist do you want to create it?" (Yes/No, no icon), Yes makes it and makes
 * it current. A folder that cannot be made stays missing; nothing is reported and loading goes
 * on. A missing settings file or key gives the defaults.
 */
void LoadOptions();

/**
 * The text Kestrova shows for an engine result (empty: no box) and, through icon, its icon:
 * the main program's texts (core::ZipErrorText), except 380 "Could not update the Zip archive
 * date. Archive only contains directories or is empty." and 400 "Could not access the Zip file
 * or one of the files to process.".
 */
QString ZipErrorText(int Code, const QString &Op, bool multiVolumeMode, int *icon = nullptr);

/**
 * Shows ZipErrorText for Code in a box (OK only); nothing for 0 or less, 10, 30 and 140. For
 * 150 the text depends on the MultiVolumeMode of the engine Kestrova works with
 * (core::ZipDeclare.MainXz, which Helper points at its engine HelperXz).
 */
void ShowZipError(int Code, const QString &Op);

} // namespace download_handler
