#pragma once

/// @file
/// Module ZipDeclare: the program-wide variables of Brannoway, the start-up procedure, the
/// program options and the shared helpers.
///
/// Program-wide variables live in the one object `core::ZipDeclare` (and, for the modules
/// Win32ini and OLEDragandDrop, in `core::Win32ini` and `core::OLEDragandDrop`). Every member
/// keeps the name the rest of the program uses for it. Everything runs on the one user-interface
/// thread; nothing here is locked.
///
/// Booleans are C++ bool (the settings file and the callers that need VB's -1/0 convert with
/// BoolToInt). Counters and sizes that can grow with an archive are wide (int, qint64) so that
/// nothing wraps on large archives.

#include "form_runtime/Runtime.h"

#include <QString>

#include <functional>

class QApplication;
class QLabel;
class QMainWindow;
class QWidget;
class ZipEngine;

namespace core {

class CommonDialog;

/// The user's options, one field per settings key, named as the key (in the keys' order).
struct ProgramOptionsType {
    QString PathOfProgram;       ///< the program's folder, always ending in "\"
    qint16 CompressionRatio = 0; ///< level 0 (store) to 9; stored as "999" for level 0
    bool TemporaryFile = false;  ///< changes go through a temporary copy (UseScratchFile)
    QString TempDir;             ///< temporary folder (scratch folder, view and install)
    bool UseLastFile = false;    ///< reopen the last archive at start-up
    bool IncludeDirectories =
        false;                      ///< adds of dropped files/folders/drives recurse and keep paths
    bool IncludeHidden = false;     ///< adds include hidden and system files
    bool IncludeFolderName = false; ///< Add Whole Folder stores the folder's own path
    QString DefaultDirectory;       ///< default folder of archives
    QString DefaultExtractDirectory; ///< default extraction folder
    QString ModeForZIP;              ///< Kestrova: "Runbrannoway", "Decompress" or "Prompt"
    QString ModeForEXE;              ///< Kestrova: "Run" or "Prompt"
    bool RenameOption = false;       ///< Kestrova offers to rename a download
    bool CopyZIP = false;            ///< Kestrova copies a downloaded ZIP into ZIPFolder
    bool CopyEXE = false;            ///< Kestrova copies a downloaded EXE into EXEFolder
    QString ZIPFolder;               ///< download folder for ZIP files
    QString EXEFolder;               ///< download folder for EXE files
    QString Password;                ///< the password, in clear in memory, trimmed
    bool EncryptFiles = false;       ///< new entries are encrypted with Password
    qint16 Xpos = 0;                 ///< main window's left edge, twips
    qint16 Ypos = 0;                 ///< main window's top edge, twips
};

/// Program-wide variables of module ZipDeclare.
struct ZipDeclareModule {
    /// The options (LoadOptions fills them, the options dialog edits them).
    ProgramOptionsType ProgramOptions;

    // ---- Links to the main window, set by Mainform when it is constructed ----------------
    /// The main window (set by Main from the factory's result; Mainform may set it earlier).
    QMainWindow *Mainform = nullptr;
    /// The main window's ZIP engine instance. ApplyZipOptions writes it, ShowZipError reads its
    /// MultiVolumeMode. Mainform sets it in its constructor, before its load step runs.
    ZipEngine *MainXz = nullptr;
    /// The main window's archive file dialog (filter "Zip Files (*.zip)|*.zip", default
    /// extension "zip"), used by ChooseZipFile. When null, ChooseZipFile uses a dialog of its own.
    CommonDialog *SelectZipDialog = nullptr;
    /// The main window's other file dialog (filter "All Files *.*|*.*"); ChooseZipFile clears
    /// its InitDir.
    CommonDialog *SelectFilesDialog = nullptr;
    /// The main window's padlock image (Encrypting); ShowEncryptionState sets its picture.
    QLabel *Encrypting = nullptr;
    /// The program's help file; ApplyZipOptions sets it to PathOfProgram & "BRANNOWAY.HLP".
    QString HelpFile;
    /// LoadOptions found a protected password that cannot be turned back into the password
    /// (made by another user, damaged, its key gone). Cleared by a successful Save and when the
    /// user types a password in the options dialog.
    bool PasswordUnreadable = false;
    /// The user was told that the TempDir of the settings file is not a full path and that the
    /// default is used instead; told once a run.
    bool RelativeTempDirTold = false;

    // ---- Dropped files --------------------------------------------------------------------
    /// Set true by the watch loop after a drop was stored in OLEDragandDrop.DroppedFiles;
    /// cleared only by the main window's drop timer.
    bool FilesDropped = false;

    // ---- Archive state of the main window ------------------------------------------------
    QString LastOpenFileName;        ///< the archive opened last
    int ListedEntryCount = 0;        ///< rows added by the current listing
    qint64 ListedTotalSize = 0;      ///< sum of the listed entries' sizes
    qint64 ListedPackedSize = 0;     ///< sum of the listed entries' packed sizes
    int ListingCounter = 0;          ///< Listing events of the current listing
    int ListingTotal = 0;            ///< EntryCount when the current listing began
    bool SetupFound = false;         ///< the listing met SETUP.EXE or INSTALL.EXE at the root
    bool BusyAnimation = false;      ///< the busy animation runs
    bool AddingEntryByEntry = false; ///< a drive root is being added one entry at a time
    /// Kestrova: the download it works on, as its command line names it; ClearTempFolder never
    /// deletes it (a browser may have saved it into the temporary folder). Empty: none.
    QString HandledDownload;

    // ---- Dialog inputs and results --------------------------------------------------------
    bool FileboxDeleteMode = false;    ///< file picker in delete mode (set by opener)
    bool FileboxUpdateMode = false;    ///< file picker in update mode (set by opener)
    QString FileboxFileList;           ///< file picker result: paths each followed by CR
    bool FileboxCancelled = false;     ///< file picker closed without OK
    bool NewZipCancelled = false;      ///< new-archive dialog closed without Accept
    qint16 AddMethodChoice = 0;        ///< add-method choice: 1 files, 2 whole folder, 0 none
    QString AddFolderPath;             ///< add-whole-folder result, ending in "\"
    bool AddFolderCancelled = false;   ///< add-whole-folder dialog closed without OK
    bool AddFolderIncludeSubs = false; ///< add-whole-folder: include sub-folders this time
    bool ExtractCancelled = false;     ///< extraction-folder dialog closed without OK
    QString PasswordFileName;          ///< password prompt input: the entry's shortened name
    QString FilePassword;              ///< password prompt result, trimmed
    qint16 PasswordAnswer = 0;         ///< password prompt: 2 OK, 1 Skip ALL, 0 Skip/closed
    QString RenameFileName;            ///< rename/categorize dialogs: file name in and out
    QString BrowseResult;              ///< options dialog: the folder the picker returned last
    bool BrowseCancelled = false;      ///< options dialog: that pick returned nothing
    QString DownloadedZipToOpen;       ///< download browser: archive to open, empty for none
};

/// The one instance of the program-wide variables. Tests reset it with `ZipDeclare = {}`.
inline ZipDeclareModule ZipDeclare;

// ---- Start-up ------------------------------------------------------------------------------

/// Makes the main window. Called once by Main, after the splash has flown in.
using MainformFactory = std::function<QMainWindow *()>;

/**
 * The program's start-up procedure; returns only when the program ends (its exit code).
 *
 * 1. Installs ReportError as the reporter of guarded steps and the help system
 *    (InstallHelpSystem), sets the program's title ("Brannoway") and window icon, and prepares
 *    the program folder C:\BRANWY\, which becomes the current folder and holds the help file
 *    (prepareProgramFolder, ProgramFolder.h).
 * 2. Loads the splash window (Splash::Load: centred, flies in, processes messages 1,001 times).
 * 3. Processes pending messages 4,000 times, shows the splash again, processes them once.
 * 4. Calls createMainform(), stores the window in ZipDeclare.Mainform and shows it modelessly.
 *    The window's load step must run from that show (its first showEvent) or from the factory;
 *    it writes its progress with Splash::setStatusText() and ends with Splash::Unload().
 * 5. Enters WatchDroppedFiles(), the program's outermost message loop, which waits for events
 *    and returns when the application quits (QCoreApplication::exit, or the last window closed).
 *
 * Each step is guarded: a run-time error is reported by ReportError and the next step runs.
 * app should be a core::Application, so that drops delivered by an inner event loop can be told
 * apart exactly (see OLEDragandDrop.h); a plain QApplication works with a coarser test.
 *
 * apps/brannoway/main.cpp:
 * @code
 *   core::Application app(argc, argv);
 *   return core::Main(app, [] { return new Mainform; });
 * @endcode
 */
int Main(QApplication &app, const MainformFactory &createMainform);

// ---- Program options ------------------------------------------------------------------------

/// The settings file, named without a folder (it lives in C:\WINDOWS).
inline constexpr char16_t SettingsFileName[] = u"BRANWY.INI";

/**
 * Fills ZipDeclare.ProgramOptions from sections [Options] and [Kestrova] of "BRANWY.INI",
 * supplies the defaults and creates missing folders (one level deep; failure ignored), walking
 * the settings table (ProgramSettings.h). A value that fails its number conversion leaves its
 * field as it was; nothing is reported. A TempDir that is not a full path with a drive is not
 * used: the default is, and the first load of a run says so in a box. Reads the main window's size (ZipDeclare.Mainform;
 * none = size 0) and the primary screen's size to centre a position of 0. Leaves the section
 * "Kestrova" selected. A PathOfProgram taken from a current folder that is a drive root gets no
 * second "\" ("C:\", not "C:\\"). Sets ZipDeclare.PasswordUnreadable.
 */
void LoadOptions();

/**
 * Writes every option but the window position to [Options] and [Kestrova], in the table's
 * order: flags "true"/"false", level 0 as "999", TempDir trimmed, the password trimmed and
 * protected. Returns false when a key could not be written (a run-time error, such as a
 * password that cannot be protected, is reported by ReportError; the other keys are still
 * written).
 */
bool SaveOptions();

/**
 * Puts the default of every option but PathOfProgram, Password and the window position into
 * ZipDeclare.ProgramOptions, then creates the default folders that are missing (TempDir,
 * DefaultDirectory, DefaultExtractDirectory, "c:\downloads\" before a missing EXEFolder,
 * ZIPFolder); a folder that cannot be made is reported by ReportError. Writes nothing to the
 * settings file and applies nothing to the engine.
 */
void SetDefaultOptions();

/**
 * Whether an add may go on: false, after the box "The stored password could not be read; set
 * it again in Options." (exclamation), when encryption is on and the stored password could
 * not be read (ZipDeclare.PasswordUnreadable); every add asks this before it starts.
 */
bool PasswordReadyForAdding();

/// Shows the padlock (icon 103) in ZipDeclare.Encrypting when EncryptFiles is true, no
/// picture otherwise.
void ShowEncryptionState();

/**
 * Pushes the options into ZipDeclare.MainXz: PackingLevel, UseScratchFile, ScratchFolder,
 * EntryPassword (Password when EncryptFiles, else empty), TargetFolder, then AddHiddenFiles,
 * SubfolderSwitchA, UseStoredPaths, SubfolderSwitchB = false; makes DefaultDirectory the current
 * folder of its drive (the current drive is not switched); sets ZipDeclare.HelpFile. Guarded:
 * a failing step (91 when there is no engine, 76 for a missing DefaultDirectory ...) is reported
 * by ReportError and the next step runs.
 */
void ApplyZipOptions();

/**
 * The stored form of the password and back. ToStored true: the protected, printable form of
 * Text (platform data protection under the current user's key). ToStored false: a protected
 * value is decrypted (empty when it cannot be: another user's key, damaged); any other value is
 * the password itself and is returned unchanged. An empty Text gives empty both ways.
 */
QString ConvertPassword(const QString &Text, bool ToStored);

// ---- ZIP result messages -------------------------------------------------------------------

/**
 * Shows the message for an engine result code, Op being the operation word ("adding",
 * "Testing" ...), inserted unchanged: no box for 0 or less, 10, 30 and 140; 40 and 190 with the
 * exclamation icon; every other code with the critical icon; OK button only, the program's
 * title. For 150 the text depends on ZipDeclare.MainXz->MultiVolumeMode() at the time of the
 * call; without an engine, run-time error 91 is reported first and the multi-disk text shown.
 */
void ShowZipError(int Code, const QString &Op);

/// The text ShowZipError shows for Code (empty: no box) and, through icon, its vb:: icon.
QString ZipErrorText(int Code, const QString &Op, bool multiVolumeMode, int *icon = nullptr);

// ---- Shared helpers -------------------------------------------------------------------------

/// Everything before the last "\" ("C:\a\b.zip" -> "C:\a", "C:\b.zip" -> "C:"); "" without "\".
QString GetFolderPart(const QString &Path);
/// Everything after the last "\"; "" without "\" (a bare name) and for a path ending in "\".
QString GetFileNamePart(const QString &Path);
/// folder and name joined with exactly one "\" between them ("C:\T" or "C:\T\" with "A.TXT"
/// give "C:\T\A.TXT"); name alone when folder is empty.
QString InFolder(const QString &folder, const QString &name);
/// True when path is a full Windows path with a drive: a drive letter, ":" and "\" ("C:\T");
/// false for a path found from a current folder ("..", "temp\", "\temp", "C:temp").
bool isFullPathWithDrive(const QString &path);
/**
 * Clears this program's part of the temporary folder ProgramOptions.TempDir: its work folder
 * (WorkFolder.h; made first when it is missing) is emptied, and the work folders of programs
 * that have ended are removed (RemoveAbandonedWorkFolders). No other file or folder of TempDir
 * is ever deleted. The open archive (isOpenArchive) and the download Kestrova handles
 * (ZipDeclare.HandledDownload) are never deleted. An empty TempDir, or one that cannot hold a
 * work folder, does nothing; what cannot be removed stays; nothing is reported.
 *
 * A TempDir that isProtectedFolder refuses is not used: nothing is made or deleted there. With
 * reportRefusal (a command the user started) a message box (tempFolderRefusalText) says so;
 * without it (the start of the program) nothing is shown. Returns false when it refused, true
 * otherwise.
 */
bool ClearTempFolder(bool reportRefusal = false);
/// The text of the box ClearTempFolder shows when it refuses the temporary folder folder.
QString tempFolderRefusalText(const QString &folder);
/**
 * True when folder must never serve as the temporary folder: a path that is not a full path
 * with a drive ("X:\..."), a drive root, C:\WINDOWS or a folder below it, the user's home
 * folder, one of the folders DefaultDirectory, DefaultExtractDirectory, ZIPFolder and EXEFolder
 * of options (empty ones ignored), the program folder (ProgramFolder and options.PathOfProgram)
 * or a folder below it other than the default temporary folder PathOfProgram & "temp\", and a
 * work folder or a folder inside one (isInWorkFolder). Folders are compared as isSamePath
 * compares them, so another spelling of a protected folder is protected too. An empty folder is
 * not protected. Never raises.
 */
bool isProtectedFolder(const QString &folder,
                       const ProgramOptionsType &options = ZipDeclare.ProgramOptions);
/**
 * True when a and b name the same file or folder: equal when upper-cased, equal as full Windows
 * paths (a trailing "\", "." and ".." do not count), or the same object on the host (another
 * drive mapped onto the same folder, a symbolic link). Never raises.
 */
bool isSamePath(const QString &a, const QString &b);
/// True when path names the archive open in the main window (ZipDeclare.MainXz's ArchivePath,
/// compared as isSamePath compares); false when none is open. Never raises.
bool isOpenArchive(const QString &path);
/**
 * Makes a fresh, empty install folder in this program's work folder (WorkFolder()):
 * "install-1", or the next number whose name is free (no file or folder of that name), and
 * returns its Windows path ending in "\". Raises what WorkFolder() raises (76 for an empty or
 * missing TempDir, 75 for a refused one ...), the errors of MkDir, and 75 when every number is
 * taken.
 */
QString NewInstallFolder();
/// The number of non-empty pieces of a CR-separated file list; at least 1.
qint16 CountFiles(const QString &List);
/// 1 when Flag is non-zero, else 0.
qint16 BoolToInt(int Flag);
/**
 * The archive file dialog: makes DefaultDirectory the current drive and folder (a failure is
 * reported and the dialog opens in the current folder), clears SelectFilesDialog's InitDir,
 * sets Flags 4108 and shows SelectZipDialog as an open-file dialog titled by Mode: 0 "Open
 * Archive", 2 "Test Archive", 3 "Fix Archive". Any other Mode shows nothing. Returns the chosen
 * file as a Windows path, or "" (cancelled, or no dialog shown).
 */
QString ChooseZipFile(int Mode);
/// "C:\WINDOWS\SYSTEM" as GetSystemDirectoryA gives it (no trailing "\"); "" when it does not fit
/// 145 characters.
QString GetSystemDir();
/// "C:\WINDOWS" as GetWindowsDirectoryA gives it; "" when it does not fit 145 characters.
QString GetWindowsDir();

// ---- The help file -------------------------------------------------------------------------

/// The help file in the program folder (ApplyZipOptions names it PathOfProgram & this).
inline constexpr char16_t HelpFileName[] = u"BRANNOWAY.HLP";
/// The documentation file the help file names, beside it.
inline constexpr char16_t HelpDocumentationFileName[] = u"BRANNOWAY.QCH";

/**
 * Puts the program's help file into folder (a Windows path; a missing "\" at its end is
 * supplied): HelpFileName and HelpDocumentationFileName, as the program carries them. A file
 * already there with the same content is left alone; any other is replaced whole (never left
 * half-written), and then the search index the help system keeps beside the help file is
 * removed so that it is built again. Raises the run-time errors of the file functions: 76 for
 * a missing folder, 70 or 75 for a file that cannot be written, 61 for a full disk; the error's
 * detail is the Windows path of the folder or of the file that failed.
 */
void InstallHelpFile(const QString &folder);

/**
 * Installs the help system of the program (form_runtime::installHelpService): files opened
 * through the shell with the extension ".hlp" open in the help window, and the controls' help
 * topics are shown from ZipDeclare.HelpFile.
 */
void InstallHelpSystem();

// VB's conversions (form_runtime/Runtime.h), for the module's callers.
using form_runtime::CDbl;
using form_runtime::CInt;
using form_runtime::Val;

} // namespace core
