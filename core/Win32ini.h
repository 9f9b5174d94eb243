#pragma once

/// @file
/// Module Win32ini: the one way the programs read and write their settings file.
///
/// One current section and file for the whole program, set by SetIniSection; the reads and
/// writes address keys of that section through the private-profile functions of the platform,
/// so a file named without a folder ("BRANWY.INI") lives in C:\WINDOWS. Every procedure is
/// guarded: a run-time error is reported by ReportError and the procedure goes on.

#include <QString>

namespace core {

/// Module state of Win32ini.
struct Win32iniModule {
    QString IniSection;         ///< the current section, trimmed
    QString IniFileName;        ///< the current file, trimmed; given unchanged to the platform
    bool IniSectionSet = false; ///< false until SetIniSection has run once
};

/// The one instance (tests reset it with `Win32ini = {}`).
inline Win32iniModule Win32ini;

/// Selects Section of FileName (both trimmed of blanks) for the following reads and writes.
void SetIniSection(const QString &Section, const QString &FileName);

/**
 * The value of KeyName in the current section: at most BufferSize - 1 characters (254 by
 * default; a longer value is cut), Default when the key (or the file) is missing, empty for a
 * key stored empty whatever Default is. Before SetIniSection: ReportIniNotSet and "".
 */
QString GetIniString(const QString &KeyName, const QString &Default, int BufferSize = 255);

/**
 * A flag: true when the stored text, trimmed and upper-cased, is one of "YES", "Y", "TRUE",
 * "T", "ON", "1", "-1"; any other text (the empty one included) is false; a missing key gives
 * Default.
 */
bool GetIniFlag(const QString &KeyName, bool Default);

/// Writes Value unchanged under KeyName (creating file, section and key as needed). Returns the
/// profile function's result: non-zero on success, 0 on failure (and before SetIniSection,
/// after ReportIniNotSet).
qint16 WriteIniString(const QString &KeyName, const QString &Value);

/// Writes "true" when Flag is non-zero, else "false"; returns WriteIniString's result.
qint16 WriteIniFlag(const QString &KeyName, int Flag);

/// The box "[Section] and FileName Not Registered in Private.Ini!", title "IniFile Logic
/// Error", critical icon, OK.
void ReportIniNotSet();

} // namespace core
