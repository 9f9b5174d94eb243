#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

/**
 * @file
 * Internal to platform/: how the shell hands a document to the desktop (freedesktop.org rules).
 *
 * A document is opened by its type as its name gives it (QMimeDatabase, by extension only):
 * never by its first bytes or its execute bit, so a README.TXT that holds a script is opened as
 * text. The application comes from the desktop's associations (mimeapps.list, then the
 * mimeinfo.cache of the installed applications), for the type and then for each type it is a
 * kind of (text/x-csrc, then text/plain). The application's desktop entry is read and its Exec
 * line started with the document, in the given working folder.
 */
namespace platform::desktop {

/// A parsed [Desktop Entry] of type Application.
struct DesktopEntry {
    QString path;          ///< the .desktop file
    QString name;          ///< Name
    QString icon;          ///< Icon
    QStringList exec;      ///< Exec split into words, field codes still in them
    QString workingFolder; ///< Path, empty when none
    bool terminal = false; ///< Terminal=true
};

/// Reads a desktop entry; std::nullopt when the file is not a usable application entry
/// (unreadable, not Type=Application, Hidden=true, no Exec, a TryExec program that is missing).
std::optional<DesktopEntry> readDesktopEntry(const QString &path);

/// Splits an Exec value into words as the desktop entry format quotes them (double
/// quotes; \" \` \$ \\ inside them). Returns std::nullopt for an unterminated quote.
std::optional<QStringList> splitExec(const QString &exec);

/// The command line of entry for one file: the field codes %f %F %u %U replaced by the file (a
/// file: URL for %u %U), %i by "--icon <Icon>", %c by the name, %k by the entry's path, %% by %,
/// the others dropped; the file appended when no code takes it. A Terminal=true entry runs in
/// x-terminal-emulator. Empty when nothing can run it.
QStringList commandFor(const DesktopEntry &entry, const QString &file);

/// The type a document is opened as: its MIME type by name ("inode/directory" for a folder).
/// A desktop entry (".desktop") counts as text/plain unless launcherAllowed.
QString documentType(const QString &hostPath, bool launcherAllowed);

/// Desktop files of the applications that open mimeType, best first: the defaults of the
/// mimeapps.list files, their added associations, then the installed applications that list
/// the type, for the type and then for each type it inherits from.
QStringList applicationsFor(const QString &mimeType);

/// Starts a host program detached in workingFolder; returns its process id (<= 0 on failure).
using Starter = std::function<qint64(const QString &program, const QStringList &args,
                                     const QString &workingFolder)>;

/// Opens the document hostPath with the first application of its type that starts. Returns
/// false when none did.
bool openDocument(const QString &hostPath, const QString &type, const QString &workingFolder,
                  const Starter &start);

} // namespace platform::desktop
