#pragma once

#include "platform/RuntimeError.h"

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
constexpr long BadFormat = 11;     ///< ERROR_BAD_FORMAT: a Windows program and no Wine to run it
constexpr long NoAssociation = 31; ///< SE_ERR_NOASSOC: nothing can open it
constexpr long Success = 42;       ///< the value returned on success (any value > 32 is)
} // namespace se

/// SW_ show commands accepted by ShellExecuteA (ignored on this host: windows of other
/// programs show as their program decides).
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3;

/**
 * ShellExecuteA: opens file as the Windows shell does, where the extension decides what runs.
 * - A web or mail address ("http://", "https://", "ftp://", "mailto:") goes to the open
 *   handler unchanged; a "file:" address is opened as the file it names.
 * - A ".hlp" file goes to the help handler (the program's own help viewer) with params.
 * - A program type (".EXE", ".COM", ".BAT", ".CMD", ".PIF") with verb "open" or empty is started
 *   as Shell() starts it, with params as its command line arguments.
 * - A desktop entry (".desktop") that createShortcut() wrote, at the path it wrote it and
 *   holding still exactly what it wrote, is a shortcut: its command is started. Any other
 *   desktop entry is a document, whatever folder it lies in.
 * - Any other existing file or folder is a document, whatever its execute bit or first bytes:
 *   it goes to the open handler as a host path. The default handler opens it with the desktop's
 *   application for its type by name (a desktop entry elsewhere is opened as text), never runs
 *   it. verb "" / "open" / "explore" open; other verbs ("print") are not supported and return
 *   31.
 * file is a Windows path, relative to folder when folder is given, else to the current folder.
 * folder (a Windows path) is the working folder of whatever starts: the program, or the
 * application or opener that opens the document or address. Empty, it is the current folder for
 * a program and an address, the document's own folder for a document (a folder's, itself).
 * The open handler's answer decides the result: the default one (xdg-open for what the desktop's
 * associations do not name) fails when the opener reports failure by its exit status within a
 * few seconds; an opener that ends with 0, or still runs then, has opened it.
 * Returns > 32 on success (42), 2 when the file is missing or its name is bad or its drive
 * unavailable, 3 when its folder or the working folder is missing, 11 for a Windows program
 * when no Wine is installed (see WineMissing), 31 when nothing can open or run it. Never
 * raises. owner and showCmd are accepted and ignored.
 */
long ShellExecuteA(quintptr owner, const QString &verb, const QString &file, const QString &params,
                   const QString &folder, int showCmd);

/**
 * VB Shell: starts a program without waiting and returns its process id (VB's task id).
 * commandLine is split into words at blanks, double quotes grouping ("C:\My Progs\x.exe" "a b");
 * the quotes are removed, and the first word is the program. Arguments are passed as written:
 * Windows paths stay Windows paths, the program started converts them (a name spelled with the
 * private-use stand-ins of WinPath.h is handed over as the host path, so that spelling never
 * reaches another program).
 * The program is found as Windows finds it on this machine: a path (relative to the current
 * folder), or a bare name looked up in the current folder, C:\WINDOWS and C:\WINDOWS\SYSTEM,
 * never on the host's PATH; a name without extension is tried as ".EXE" first, then as given.
 * It is then run:
 * 1. a program type name (".EXE", ".COM", ".BAT", ".CMD", ".PIF") runs through Wine
 *    (wineProgram()): "wine <program>" for .EXE and .COM, "wine start /unix <program>" for the
 *    others. A native file of the same base name beside it never runs in its place; the one
 *    exception are the links of the program folder (declareProgramLinks, ProgramLinks.h), which
 *    "Brannoway.EXE" and "Kestrova.EXE" there name;
 * 2. a native executable that is no program type runs directly.
 * The program starts in workingFolder (a Windows folder; empty = the current folder).
 * Raises WineMissing (number 5) for an existing Windows program when no Wine is installed; 53
 * when no program is found; 5 when it exists but cannot be run (not executable, the start
 * failed, an empty command line, windowStyle not one of VB's 0-4, 6); 76 when workingFolder is
 * missing; plus the path errors 52/68/71/76.
 */
qint64 Shell(const QString &commandLine, int windowStyle = 1, const QString &workingFolder = {});

/**
 * What Shell() raises for a Windows program that only Wine could run when no Wine is installed
 * (run-time error 5 to code that does not look closer). Callers that start programs for the
 * user tell this apart from other failures and offer to open the program's folder instead
 * (core::startProgram does).
 */
class WineMissing : public RuntimeError {
public:
    explicit WineMissing(QString program);
    /// The Windows path of the program that needs Wine.
    QString program() const { return m_program; }

private:
    QString m_program;
};

/// The host path of Wine, empty when it is not installed. Default: "wine" on the host's PATH.
QString wineProgram();
/// Test seam: tells where Wine is ("" = not installed). An empty function restores the default.
using WineLocator = std::function<QString()>;
void setWineLocator(WineLocator locator);

/// Splits a command line as Shell() does (blanks separate, double quotes group and are
/// removed).
QStringList splitCommandLine(const QString &commandLine);

/**
 * The host command that starts the Windows program winProgram from outside the emulated machine
 * (a desktop entry, a file manager): the program as Shell() resolves it (a link of the program
 * folder, or wine with it), preceded by "env" and
 * "BRANNOWAY_PREFIX=<prefix>" when this machine's prefix is not the one a program started
 * without that variable uses (defaultPrefixPath()), so that the program started works on this
 * same machine. Raises what Shell() raises for the program: 53 when none is found, WineMissing,
 * 5 when it cannot be run, and the path errors 52/68/71/76.
 */
QStringList hostCommand(const QString &winProgram);

/**
 * Creates a shortcut as the setup toolkit's fCreateShellLink does, as a freedesktop .desktop
 * file "<name>.desktop" that starts target (a Windows program path, started by hostCommand();
 * a program that is not there yet by its host path) with arguments, in the target's folder,
 * with icon (an icon name; none when empty) and, for the menus, categories (freedesktop menu
 * categories such as "Utility"; none when empty).
 * folder is relative to the Start menu's Programs folder (C:\WINDOWS\Start Menu\Programs), as
 * the toolkit's is: "..\..\Desktop" is the desktop, "..\" and "" the Start menu. The desktop is
 * desktopFolder(); the Start menu (and its Programs folder) is applicationsFolder(), its
 * sub-folders become sub-folders there; any other folder is used as it maps onto the host.
 * Missing folders are created; a shortcut that is already as it would be written is left
 * untouched. Each shortcut written is recorded by path and content in <prefix>/shortcuts.list,
 * so that ShellExecuteA starts it, and no other desktop entry; a shortcut whose record cannot be
 * written still works on the desktop and is a document to ShellExecuteA. Returns false (never
 * raises) when the file cannot be written.
 */
bool createShortcut(const QString &folder, const QString &name, const QString &target,
                    const QString &arguments, const QString &icon = {},
                    const QStringList &categories = {});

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
/// Default: the application of the desktop's associations for the document's type by name, or
/// else `xdg-open <target>` in the document's folder, waited for a few seconds for its exit
/// status (see ShellExecuteA). An empty function restores the default.
using OpenHandler = std::function<bool(const QString &hostPathOrUrl)>;
void setOpenHandler(OpenHandler handler);

/// Opens a help file (host path) with parameters; returns false when it could not. The form run
/// time installs its help viewer; by default no viewer exists and ShellExecuteA returns 31.
using HelpHandler = std::function<bool(const QString &hostPath, const QString &params)>;
void setHelpHandler(HelpHandler handler);

/// Test seam: starts a host program detached in workingFolder (a host folder) and returns its
/// process id (<= 0 on failure). Default: platform::startDetached. It starts programs and the
/// applications that open documents. An empty function restores the default.
using ProgramStarter = std::function<qint64(const QString &program, const QStringList &args,
                                            const QString &workingFolder)>;
void setProgramStarter(ProgramStarter starter);

} // namespace platform
