/*
 * Implements VB's settings functions over the HKEY_CURRENT_USER hive. Each section is a registry
 * key under a fixed root path, and each setting is a REG_SZ value in it. Names and text are turned
 * into host spellings before writing and back into Windows spellings when read. fail sorts
 * registry return codes into caller errors (a plain run-time error 5) and store failures
 * (SettingsStoreFailure). KeyHandle closes each opened key on every exit, a throw included.
 */
#include "platform/SettingsStore.h"

#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

namespace platform {

namespace {

const QString StoreRoot = QStringLiteral("Software\\VB and VBA Program Settings");

// Example: ("App", "Cats") gives "Software\VB and VBA Program Settings\App\Cats"; a backslash
// inside appName or section is joined as is and adds path levels.
QString sectionPath(const QString &appName, const QString &section) {
    return StoreRoot + u'\\' + appName + u'\\' + section;
}

/// Whether a failing call was to change the store.
enum class Access { Read, Write };

// ERROR_SUCCESS here means no registry call was made (an empty name). The store file named is
// always the user hive. Reads default to Unreadable; ERROR_BADDB is Damaged for reads and writes
// alike.
[[noreturn]] void fail(const QString &what, const QString &appName, const QString &section,
                       const QString &key, long code, Access access = Access::Read) {
    QString detail = what + QStringLiteral(" ") + appName + u'\\' + section;
    if (!key.isEmpty()) {
        detail += u'\\' + key;
    }
    if (code != ERROR_SUCCESS) {
        detail += QStringLiteral(" (registry error %1)").arg(code);
    }
    // A missing setting, a bad name: the caller's. Anything else is the store's own failure.
    if (code == ERROR_SUCCESS || code == ERROR_FILE_NOT_FOUND || code == ERROR_KEY_DELETED ||
        code == ERROR_BAD_PATHNAME || code == ERROR_INVALID_PARAMETER) {
        raiseError(vberr::InvalidProcedureCall, detail);
    }
    using Kind = SettingsStoreFailure::Kind;
    const QString file = hiveFilePath(HKEY_CURRENT_USER);
    Kind kind = Kind::Unreadable;
    if (code == ERROR_BADDB) {
        kind = Kind::Damaged;
    } else if (access == Access::Write) {
        // A failed change is ReadOnly or Unwritable according to host::isReadOnly on the hive
        // file.
        kind = host::isReadOnly(file) ? Kind::ReadOnly : Kind::Unwritable;
    }
    throw SettingsStoreFailure(kind, file, detail);
}

/// Closes a registry handle when it goes out of scope.
class KeyHandle {
public:
    KeyHandle() = default;
    // Zero means no handle was obtained, so nothing is closed.
    ~KeyHandle() {
        if (m_key) {
            RegCloseKey(m_key);
        }
    }
    KeyHandle(const KeyHandle &) = delete;
    KeyHandle &operator=(const KeyHandle &) = delete;
    // Hands the member's storage to the Reg* call that fills in the handle.
    HKEY *out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = 0;
};

// Cuts at the first NUL because SaveSetting stores the text with a terminating NUL. Example: bytes
// "C:\a" followed by NUL decode to "C:\a", which is then given its Windows spelling.
QString textOf(const QByteArray &data) {
    const qsizetype nul = data.indexOf('\0');
    return windowsSpellingOfPath(decodeAnsiText(nul < 0 ? data : data.left(nul)));
}

// Value names are file names (the category store names its values after downloaded files):
// stored with the host's spelling, read back with the Windows spelling.
QString nameOf(const QString &stored) {
    // Falls back to the stored name when windowsSpelling yields nothing.
    const QString spelled = windowsSpelling(stored);
    return spelled.isEmpty() ? stored : spelled;
}

bool isText(int type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

/// Opens the section for reading. Returns false when it is missing; raises for a damaged hive.
bool openSection(const QString &appName, const QString &section, KeyHandle &key, const char *what) {
    // Empty names count as a missing section without any registry call, so readers return their
    // default or an empty list.
    if (appName.isEmpty() || section.isEmpty()) {
        return false;
    }
    const long rc = RegOpenKey(HKEY_CURRENT_USER, sectionPath(appName, section), key.out());
    if (rc == ERROR_SUCCESS) {
        return true;
    }
    // A bad path or a name holding a line break cannot exist in the store, so these read as
    // missing rather than as failures.
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_BAD_PATHNAME || rc == ERROR_INVALID_PARAMETER) {
        return false;
    }
    fail(QString::fromLatin1(what), appName, section, {}, rc);
}

} // namespace

SettingsStoreFailure::SettingsStoreFailure(Kind kind, QString storeFile, const QString &detail)
    : RuntimeError(vberr::InvalidProcedureCall, detail), m_kind(kind),
      m_storeFile(std::move(storeFile)) {}

void SaveSetting(const QString &appName, const QString &section, const QString &key,
                 const QString &setting) {
    // Rejected before anything is created; ERROR_SUCCESS routes fail to the plain error 5.
    if (appName.isEmpty() || section.isEmpty() || key.isEmpty()) {
        fail(QStringLiteral("SaveSetting: empty name in"), appName, section, key, ERROR_SUCCESS);
    }
    KeyHandle handle;
    long rc = RegCreateKeyA(HKEY_CURRENT_USER, sectionPath(appName, section), handle.out());
    if (rc == ERROR_SUCCESS) {
        // The NUL is appended because the registry keeps REG_SZ data exactly as given; textOf
        // strips it on reading.
        rc = RegSetValueExA(handle.get(), hostSpelling(key), REG_SZ,
                            hostSpelling(setting).toUtf8() + '\0');
    }
    if (rc != ERROR_SUCCESS) {
        fail(QStringLiteral("SaveSetting: cannot write"), appName, section, key, rc, Access::Write);
    }
}

QString GetSetting(const QString &appName, const QString &section, const QString &key,
                   const QString &defaultValue) {
    KeyHandle handle;
    if (key.isEmpty() || !openSection(appName, section, handle, "GetSetting: cannot read")) {
        return defaultValue;
    }
    int type = REG_NONE;
    QByteArray data;
    const long rc = RegQueryValueExA(handle.get(), hostSpelling(key), &type, &data);
    if (rc == ERROR_SUCCESS) {
        // A value of another type under that name yields the default.
        return isText(type) ? textOf(data) : defaultValue;
    }
    // ERROR_KEY_DELETED: the section was deleted after it was opened here, so the setting is
    // simply missing.
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_KEY_DELETED || rc == ERROR_INVALID_PARAMETER) {
        return defaultValue;
    }
    fail(QStringLiteral("GetSetting: cannot read"), appName, section, key, rc);
}

QList<QPair<QString, QString>> GetAllSettings(const QString &appName, const QString &section) {
    QList<QPair<QString, QString>> settings;
    KeyHandle handle;
    if (!openSection(appName, section, handle, "GetAllSettings: cannot read")) {
        return settings;
    }
    QList<RegNamedValue> values;
    const long rc = RegEnumAllValues(handle.get(), &values);
    // The section was deleted between the open and the enumeration; this gives an empty list, as a
    // missing section would.
    if (rc == ERROR_KEY_DELETED) {
        return settings;
    }
    if (rc != ERROR_SUCCESS) {
        fail(QStringLiteral("GetAllSettings: cannot read"), appName, section, {}, rc);
    }
    for (const RegNamedValue &value : std::as_const(values)) {
        // The empty name is the key's default value, which is not a setting; non-text values are
        // skipped too.
        if (!value.name.isEmpty() && isText(value.type)) {
            settings.append({nameOf(value.name), textOf(value.data)});
        }
    }
    return settings;
}

void DeleteSetting(const QString &appName, const QString &section, const QString &key) {
    if (appName.isEmpty() || section.isEmpty()) {
        fail(QStringLiteral("DeleteSetting: empty name in"), appName, section, key, ERROR_SUCCESS);
    }
    long rc;
    // An empty key removes the section with all its values and subkeys.
    if (key.isEmpty()) {
        rc = RegDeleteTree(HKEY_CURRENT_USER, sectionPath(appName, section));
    } else {
        KeyHandle handle;
        rc = RegOpenKey(HKEY_CURRENT_USER, sectionPath(appName, section), handle.out());
        if (rc == ERROR_SUCCESS) {
            rc = RegDeleteValue(handle.get(), hostSpelling(key));
        }
    }
    // A missing section or setting goes to fail as a caller error (plain error 5), not as a store
    // failure.
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_KEY_DELETED) {
        fail(QStringLiteral("DeleteSetting: no such setting"), appName, section, key, rc);
    }
    if (rc != ERROR_SUCCESS) {
        fail(QStringLiteral("DeleteSetting: cannot delete"), appName, section, key, rc,
             Access::Write);
    }
}

} // namespace platform
