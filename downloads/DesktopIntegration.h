#pragma once

/// @file
/// What the three steps of the setup screen set up on the user's desktop, the freedesktop way:
/// launchers, the programs that open ZIP files and their verbs, the New Document template, and
/// the download handler for the browser. Everything is written for the user alone, under the
/// folders the desktop names for them ($XDG_DATA_HOME, $XDG_CONFIG_HOME, xdg-user-dir), never
/// system-wide; running a step again gives the same files.
///
/// Each step returns true when everything it set up is in place; otherwise false, and failure
/// (when given) receives a sentence saying what failed. A step goes on with its other parts
/// after a failure. The programs are started from the desktop through their links in the
/// program folder P (a Windows folder ending in "\"), P + "Brannoway.exe" and P +
/// "Kestrova.exe", as platform::hostCommand() starts them (paths quoted, the prefix named when
/// it is not the default one).

#include <QString>
#include <QStringList>

namespace downloads {

/// The icon name of both programs' entries; the icon is installed in the user's hicolor theme
/// ($XDG_DATA_HOME/icons/hicolor/<size>/apps/brannoway.png) by each step.
inline constexpr char16_t DesktopIconName[] = u"brannoway";
/// The file names of the entries in the applications folder.
inline constexpr char16_t OpenEntryName[] = u"brannoway.desktop";
inline constexpr char16_t ExtractEntryName[] = u"brannoway-extract.desktop";
inline constexpr char16_t AssistantEntryName[] = u"brannoway-assistant.desktop";
inline constexpr char16_t DownloadEntryName[] = u"kestrova.desktop";
/// The New Document template (a valid empty archive) in the templates folder.
inline constexpr char16_t TemplateName[] = u"Brannoway Archive.zip";

/// The user's applications folder: $XDG_DATA_HOME/applications (~/.local/share/applications).
QString userApplicationsFolder();

/**
 * One of the user's special folders ("DESKTOP", "TEMPLATES") as `xdg-user-dir` names it; empty
 * when it names the home folder (the user has no such folder: desktops then show no desktop
 * icons or New Document menu) or cannot be asked (error, when given, then says why).
 */
QString userSpecialFolder(const QString &name, QString *error = nullptr);

/// The MIME types Brannoway opens: application/zip and application/x-zip-compressed.
const QStringList &ArchiveMimeTypes();

/// The names web servers and browsers give Windows programs beside the MIME database's:
/// application/x-msdos-program and application/vnd.microsoft.portable-executable.
const QStringList &ProgramMimeTypes();

/**
 * The types Kestrova is offered for: the download types of the browser registration
 * (DownloadMimeTypes()), ProgramMimeTypes(), then the host's own names for ZIP archives and
 * Windows programs (the types and aliases the host's MIME database gives *.zip and *.exe; none
 * when the database lacks them), each once and none empty.
 */
QStringList downloadHandlerMimeTypes();

/// The 22 bytes of an archive without entries: the end-of-central-directory record alone.
QByteArray emptyArchive();

/**
 * "Create Icons on the Desktop and Start Menu.": points the shortcut folders of the platform at
 * the desktop folder and the applications folder, installs the icon and creates the shortcut
 * "Brannoway" to P + "Brannoway.exe" in both (fCreateShellLink with "..\..\Desktop", then
 * "..\"). Fails when Brannoway is not in P, when the user has no desktop folder (the menu
 * launcher is still made) or when a file cannot be written.
 */
bool createLaunchers(const QString &P, QString *failure = nullptr);

/**
 * "Setup Shell Integration (Explorer).": in the applications folder the entry "Brannoway"
 * (brannoway.desktop) that opens ZIP files, made their default with `xdg-mime default`, and the
 * verbs "Extract contents" (Brannoway with "/extract") and "Brannoway assistant" (Kestrova with
 * "/install") as further entries for ZIP files, which file managers offer under "Open With"
 * (all three NoDisplay: they are not launchers of the menu); `update-desktop-database` on the
 * folder when it is installed; the template "Brannoway Archive.zip" in the templates folder
 * when the user has one. Fails when a program is not in P, a file cannot be written or the
 * default cannot be set (xdg-mime missing or its answer not brannoway.desktop afterwards).
 */
bool integrateWithFileManagers(const QString &P, QString *failure = nullptr);

/**
 * "Configure Netscape Navigator / Communicator for the Drovanel.": the entry "Brannoway
 * Drovanel" (kestrova.desktop) that starts Kestrova with a file of downloadHandlerMimeTypes(),
 * not made a default for any of them, so that the user can choose it in a browser's open-with
 * choice; `update-desktop-database` as above.
 */
bool registerDownloadHandler(const QString &P, QString *failure = nullptr);

} // namespace downloads
