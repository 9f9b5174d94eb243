#pragma once

#include <QString>
#include <QStringList>

/**
 * @file
 * Desktop entries (freedesktop .desktop files) that the program writes: the shortcuts of
 * createShortcut() and the entries that tell the desktop which programs open which file types.
 * Reading them back is DesktopOpen's.
 */
namespace platform {

/// One desktop entry of type Application, as the program writes it.
struct ApplicationEntry {
    QString name;           ///< Name
    QString comment;        ///< Comment; none when empty
    QString icon;           ///< Icon (an icon name or an absolute file); none when empty
    QStringList command;    ///< host words of the program (and the words before its own)
    QStringList arguments;  ///< further words; a field code ("%f", "%U" ...) stands as it is
    QString workingFolder;  ///< Path (a host folder); none when empty
    bool noDisplay = false; ///< NoDisplay=true: offered for its types, not in the menus
    QStringList mimeTypes;  ///< MimeType; none when empty
    QStringList categories; ///< Categories; none when empty
};

/**
 * The text of entry: the group "[Desktop Entry]" with Type=Application, Version=1.0, Name,
 * Comment, Icon, Exec, Path, Terminal=false, NoDisplay, MimeType and Categories (those that
 * are set), one key a line. Exec joins the command and the arguments, each word quoted as the
 * desktop entry format asks (double quotes around a word holding a blank or a reserved
 * character, "%" doubled) and then escaped as a string, so that a path with blanks, quotes,
 * backslashes or "%" reaches the program whole.
 */
QString desktopEntryText(const ApplicationEntry &entry);

/**
 * Writes entry to the host file path, replacing what is there in one step, and marks it
 * executable (desktops start only launchers marked so). A file that already holds this text
 * and is executable is left untouched, so writing the same entry twice changes nothing.
 * Returns false when the file cannot be written; the folder must exist.
 */
bool writeDesktopEntry(const QString &path, const ApplicationEntry &entry);

/// One word quoted for the Exec key (before the string escape): in double quotes, with \" \`
/// \$ \\ inside them, when it holds a blank or a reserved character; every "%" doubled.
QString quoteExecWord(const QString &word);

/// A value of type string escaped for a desktop entry (\\ \n \t \r).
QString escapeDesktopString(const QString &value);

} // namespace platform
