#pragma once

/// @file
/// The rules for the names of downloaded files that Brannoway's download browser and rename
/// dialog and Kestrova share: what type a download is, and which new names it may be given.

#include <QString>

namespace downloads {

/// The two types of download, as the last four characters of their names read upper-cased.
inline constexpr char16_t ZipType[] = u".ZIP";
inline constexpr char16_t ExeType[] = u".EXE";

/**
 * The type of a download by its name: ZipType or ExeType when the name's last four characters
 * are ".zip" or ".exe" in any case, empty for any other name. A name ending in the three
 * letters without the dot ("toolzip") has no type: it is no download.
 */
QString DownloadType(const QString &name);

/**
 * Why newName (trimmed already) cannot become the new name of a download of type (ZipType or
 * ExeType); empty when it can. It must keep the type, have at least one character before the
 * ending and be a plain valid file name (no "\", "/", ":", wildcard or other character a file
 * name may not hold, no device name, no leading "." that would hide the file, no longer than the
 * host takes: platform::fitsHostNameLength). The texts:
 * "Filename must be in format <Filename>.ZIP" ("... <Filname>.EXE" for programs) for a name of
 * the wrong type, "Filename must be a plain file name in format <Filename>.ZIP" (".EXE"
 * likewise) for a name that is not plain.
 */
QString NewNameRefusal(const QString &newName, const QString &type);

} // namespace downloads
