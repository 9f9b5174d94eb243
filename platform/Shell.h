#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/**
 * @file
 * The Windows shell functions the programs use: opening documents and web addresses, starting
 * programs, shortcuts, the system folders.
 */
namespace platform {

/// ShellExecute error results (values <= 32 are failures, as on Windows).
namespace se {
constexpr long OutOfMemory = 0;
constexpr long FileNotFound = 2;   ///< ERROR_FILE_NOT_FOUND
constexpr long PathNotFound = 3;   ///< ERROR_PATH_NOT_FOUND
constexpr long AccessDenied = 5;   ///< SE_ERR_ACCESSDENIED
constexpr long NoAssociation = 31; ///< SE_ERR_NOASSOC: nothing can open it
constexpr long Success = 42;       ///< the value returned on success (any value > 32 is)
} // namespace se

/// SW_ show commands accepted by ShellExecuteA (ignored on this host: windows of other
/// programs show as their program decides).
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3;

/**
 * ShellExecuteA: opens file with its handler.
 * - A web or mail address ("http://", "https://", "ftp://", "mailto:", "file:") goes to the open
 *   handler unchanged.
 * - A ".hlp" file goes to the help handler (the program's own help viewer) with params.
 * - A program (see Shell()) with verb "open" or empty is started with params as its command
 *   line arguments.
 * - Any other existing file or folder goes to the open handler as a host path (default:
 *   `xdg-open`, started detached). verb "" / "open" / "explore" open; other verbs ("print")
 *   are not supported and return 31.
 * file is a Windows path, relative to folder when folder is given, else to the current folder.
 * Returns > 32 on success (42), 2 when the file is missing or its name is bad or its drive
 * unavailable, 3 when its folder is missing, 31 when no handler can open it. Never raises.
 * owner and showCmd are accepted and ignored.
 */
long ShellExecuteA(quintptr owner, const QString &verb, const QString &file, const QString &params,
                   const QString &folder, int showCmd);

/**
 * VB Shell: starts a program without waiting and returns its process id (VB's task id).
 * commandLine is split into words at blanks, double quotes grouping ("C:\My Progs\x.exe" "a b");
 * the quotes are removed, and the first word is the program. Arguments are passed as written:
 * Windows paths stay Windows paths, the program started converts them.
 * The program is found as Windows finds it: a path (relative to the current folder), or a bare
 * name looked up in the current folder, C:\WINDOWS, C:\WINDOWS\SYSTEM and then the host's PATH;
 * a name without extension also tries ".EXE". It is then run:
 * 1. a native executable (not ".EXE", ".COM", ".BAT") runs directly;
 * 2. for an ".EXE" (".COM", ".BAT") name, a native executable of the same base name in the same
 *    folder, matched case-insensitively ("BRANNOWAY.EXE" -> brannoway), runs instead, whether
 *    or not the ".EXE" file exists;
 * 3. an existing Windows program runs through `wine` when wine is on PATH.
 * The program starts in the host folder of the current folder.
 * Raises 53 when no program is found, 5 when it exists but cannot be run (not executable, a
 * Windows program without wine, the start failed, an empty command line, windowStyle not one
 * of VB's 0-4, 6), plus the path errors 52/68/71/76.
 */
qint64 Shell(const QString &commandLine, int windowStyle = 1);

/// Splits a command line as Shell() does (blanks separate, double quotes group and are
/// removed).
QStringList splitCommandLine(const QString &commandLine);

/**
 * Creates a shortcut as the setup toolkit's fCreateShellLink does, as a freedesktop .desktop
 * file "<name>.desktop" that starts target (a Windows program path, resolved as Shell() resolves
 * it; a native program directly, a Windows program through wine) with arguments.
 * folder is relative to the Start menu's Programs folder (C:\WINDOWS\Start Menu\Programs), as
 * the toolkit's is: "..\..\Desktop" is the desktop, "..\" and "" the Start menu. The desktop is
 * desktopFolder(); the Start menu (and its Programs folder) is applicationsFolder(), its
 * sub-folders become sub-folders there; any other folder is used as it maps onto the host.
 * Missing folders are created. Returns false (never raises) when the file cannot be written.
 */
bool createShortcut(const QString &folder, const QString &name, const QString &target,
                    const QString &arguments);

/// Host folder for desktop shortcuts; default <prefix>/drive_c/WINDOWS/Desktop (C:\WINDOWS\Desktop)
/// so that nothing is written outside the prefix unless the program asks for it.
QString desktopFolder();
/// Host folder for Start menu shortcuts; default <prefix>/drive_c/WINDOWS/Start Menu/Programs.
QString applicationsFolder();
/// Sets the two shortcut folders (e.g. to $XDG_DESKTOP_DIR and ~/.local/share/applications);
/// empty strings restore the defaults.
void setShortcutFolders(const QString &desktopHostFolder, const QString &applicationsHostFolder);

/// GetWindowsDirectoryA: puts "C:\WINDOWS" into buffer when size (the buffer's size including
/// the terminating NUL) is big enough and returns its length (10); otherwise leaves buffer
/// alone and returns the size needed (11), as Windows does.
unsigned GetWindowsDirectoryA(QString &buffer, unsigned size);
/// GetSystemDirectoryA: the same for "C:\WINDOWS\SYSTEM".
unsigned GetSystemDirectoryA(QString &buffer, unsigned size);

/// Test seam and host hook: opens a host path or an address; returns false when it could not.
/// Default: `xdg-open <target>` started detached. An empty function restores the default.
using OpenHandler = std::function<bool(const QString &hostPathOrUrl)>;
void setOpenHandler(OpenHandler handler);

/// Opens a help file (host path) with parameters; returns false when it could not. The form run
/// time installs its help viewer; by default no viewer exists and ShellExecuteA returns 31.
using HelpHandler = std::function<bool(const QString &hostPath, const QString &params)>;
void setHelpHandler(HelpHandler handler);

/// Test seam: starts a host program detached and returns its process id (<= 0 on failure).
/// Default: QProcess::startDetached in the host folder of the current folder. An empty function
/// restores the default.
using ProgramStarter = std::function<qint64(const QString &program, const QStringList &args)>;
void setProgramStarter(ProgramStarter starter);

} // namespace platform
