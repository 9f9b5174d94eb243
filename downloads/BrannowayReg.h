#pragma once

/// @file
/// Module BrannowayReg: the registration of both programs with the Explorer and with the
/// Netscape Navigator web browser, in the registry of the emulated machine, and the string
/// helpers of the registry it uses.

#include "platform/Registry.h"

#include <QString>
#include <QStringList>

namespace downloads {

/// The MIME types of downloads that the browser hands to Kestrova, in the order they are
/// registered: application/msdos-windows, application/octet-stream, application/x-compressed,
/// application/x-winzip, application/x-zip-compressed, application/x-exe,
/// application/x-msdownload, application/zip.
const QStringList &DownloadMimeTypes();

/// The part of text before its first NUL character; the whole text when it holds none.
QString StripAtNull(const QString &text);

/**
 * Writes text as the string value name of key ("" = the key's default value): REG_SZ, the
 * text's bytes (UTF-8, names spelled for the host) and a terminating NUL. Returns false for a
 * zero handle and when the write fails, true otherwise.
 */
bool SetRegString(platform::HKEY key, const QString &name, const QString &text);

/**
 * Reads the string value name of key: asks for its type and size first and, only when the
 * value exists and is a plain string (REG_SZ), reads it and hands back in text the part before
 * its first NUL; returns true then. A missing value, a value of another type or a failing read
 * return false and leave text as it was.
 */
bool GetRegString(platform::HKEY key, const QString &name, QString &text);

/**
 * The Explorer integration of ZIP files for the program folder P (ending in "\"), under
 * HKEY_CLASSES_ROOT, in this order (Q = one double quote):
 * @code
 *   brannoway                                   (default)  Brannoway Archive
 *   .zip                                        (default)  brannoway
 *   .zip\ShellNew                               command    Q P Brannoway.exe Q " " Q %1 Q
 *   .zip\ShellNew                               NullFile   (empty)
 *   brannoway\DefaultIcon                       (default)  P Brannoway.exe
 *   brannoway\shell\open\command                (default)  Q P Brannoway.exe Q " " Q %1 Q
 *   brannoway\shell\Extract contents\command    (default)  the same, then " /extract"
 *   brannoway\shell\Brannoway assistant\command (default)  Q P Kestrova.exe Q " " Q %1 Q "
 * /install"
 * @endcode
 * Each key is opened, or created, from its parent; existing values are overwritten, nothing is
 * removed. A key that cannot be opened skips its values and the keys below it; the others are
 * still written. Returns true when every key was opened and every value written; otherwise
 * false, and failure (when given) receives a sentence naming the first key or value that
 * failed.
 */
bool RegisterShellIntegration(const QString &P, QString *failure = nullptr);

/**
 * The Netscape Navigator settings for Kestrova in the program folder P, under
 * HKEY_CURRENT_USER\Software\Netscape\Netscape Navigator:
 * - "User Trusted External Applications": the value named P + "Kestrova.exe" = "Yes";
 * - "Viewers": the viewer list TYPE0, TYPE1 ... is scanned up to the first entry that is
 *   missing, not a plain string or empty; each of DownloadMimeTypes() that it does not hold
 *   (compared trimmed and in any case) is written as the next TYPE<i> from there on (an empty
 *   entry and the ones after it are overwritten as far as needed); then each of the types gets
 *   the value named after it, P + "Kestrova.exe " + Q + "%1" + Q.
 * Running it again adds no entries to the list. Failures as for RegisterShellIntegration.
 */
bool ConfigureNetscapeHelper(const QString &P, QString *failure = nullptr);

} // namespace downloads
