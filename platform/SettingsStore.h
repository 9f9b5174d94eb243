#pragma once

#include "platform/RuntimeError.h"

#include <QList>
#include <QPair>
#include <QString>

namespace platform {

/**
 * The per-user application settings store of VB (SaveSetting, GetSetting, GetAllSettings,
 * DeleteSetting).
 *
 * A setting lives in the registry (Registry.h) under
 * HKEY_CURRENT_USER\Software\VB and VBA Program Settings\<application>\<section> as a REG_SZ
 * value named after the key, so every program of the user reads what another wrote, and two
 * programs may write at once without losing a setting. Names compare without regard to case:
 * saving "A.ZIP" after "a.zip" replaces that value (it keeps the spelling "a.zip"), and
 * deleting by a name that differs only in case removes it. Settings are returned in the order
 * they were first saved. Text is stored as UTF-8.
 *
 * Key names are file names (the category store names a value after a downloaded file): they
 * are stored with the host's spelling of the name and GetAllSettings returns the Windows
 * spelling (WinPath.h), so a file name that needs stand-ins round-trips and the registry never
 * holds them. A setting is stored with host spellings too; one that is a full Windows path reads
 * back with the Windows spelling of its names.
 *
 * Errors are raised as VB raises them, as RuntimeError with number 5 (invalid procedure call
 * or argument, vberr::InvalidProcedureCall):
 * - SaveSetting when the setting cannot be written (the user hive is damaged or unwritable),
 *   or when the application, section or key name is empty;
 * - DeleteSetting when the section or the key does not exist (VB reports a missing setting the
 *   same way), when the names are empty, or when the hive cannot be changed;
 * - GetSetting and GetAllSettings when the user hive exists but is damaged or unreadable (a
 *   damaged store is reported, never taken for an empty one). A missing application, section or
 *   key is not an error: GetSetting gives the default and GetAllSettings an empty list.
 * The detail of the error names the setting and the registry's failure code. When the store
 * itself fails (its file is damaged, read-only, unreadable or cannot be written), the error is a
 * SettingsStoreFailure, which says which and names the file; the file is left as it is.
 */

/// The run-time error 5 of a store that fails itself, not for a missing setting or a bad name.
class SettingsStoreFailure : public RuntimeError {
public:
    enum class Kind {
        Damaged,    ///< the file is no registry file (no REGEDIT4 line, a line of no known form)
        ReadOnly,   ///< a change was to be written to a read-only file
        Unwritable, ///< a change could not be written for another reason
        Unreadable, ///< the file cannot be read
    };
    SettingsStoreFailure(Kind kind, QString storeFile, const QString &detail);
    Kind kind() const { return m_kind; }
    /// The host path of the store's file (the user hive, Registry.h).
    QString storeFile() const { return m_storeFile; }

private:
    Kind m_kind;
    QString m_storeFile;
};

/// Creates or replaces the setting key of section of appName.
void SaveSetting(const QString &appName, const QString &section, const QString &key,
                 const QString &setting);

/// The setting, or defaultValue when the application, section or key is missing (or is not a
/// text value).
QString GetSetting(const QString &appName, const QString &section, const QString &key,
                   const QString &defaultValue = {});

/// All settings of the section as (key, setting) pairs in the store's order; empty when the
/// section is missing or has no settings.
QList<QPair<QString, QString>> GetAllSettings(const QString &appName, const QString &section);

/// Deletes one setting, or with an empty key the whole section with all its settings.
void DeleteSetting(const QString &appName, const QString &section, const QString &key = {});

} // namespace platform
