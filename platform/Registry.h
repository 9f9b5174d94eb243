#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace platform {

/**
 * The registry functions of the Windows API, on two hives: HKEY_CLASSES_ROOT and
 * HKEY_CURRENT_USER.
 *
 * Storage. Each hive is a REGEDIT4 text file in the prefix: <prefix>/system.reg for
 * HKEY_CLASSES_ROOT, <prefix>/user.reg for HKEY_CURRENT_USER. The file starts with the line
 * "REGEDIT4"; each key is a line "[HKEY_CURRENT_USER\Software\...]" followed by its values:
 * @code
 *   @="text"                      the key's default (unnamed) value, REG_SZ
 *   "Name"="text"                 REG_SZ; \\ and \" escape a backslash and a quote
 *   "Count"=dword:0000002a        REG_DWORD
 *   "Blob"=hex:01,02,ff           REG_BINARY
 *   "Path"=hex(2):25,00           any other type n (and strings with line breaks or NULs)
 * @endcode
 * Long hex lists may continue on the next line after a trailing backslash. Lines starting with
 * ";" are comments. Files are written with CR LF line endings; LF is read as well, and so is a
 * UTF-8 byte-order mark before "REGEDIT4" (a hive saved by an editor). Key and value
 * names are stored as UTF-8 and read as UTF-8 (Windows-1252 when not valid UTF-8); value data
 * is kept as the bytes given.
 *
 * Names. Key and value names compare without regard to case and keep the spelling they were
 * created with (a write to "FOO" replaces the value "Foo" in place, and it stays "Foo"). Values
 * are kept, and enumerated, in the order they were first written. Keys are enumerated in the
 * order they were created. A key path is a list of names separated by "\"; a leading "\" or an
 * empty name in the middle is ERROR_BAD_PATHNAME; a trailing "\" is ignored. Names holding a line
 * break or a NUL are ERROR_INVALID_PARAMETER (the text form cannot hold them).
 *
 * REG_SZ data is handed over as Windows does: the text's bytes with the terminating NUL that the
 * caller wrote; a query returns the data exactly as it was written.
 *
 * Concurrency. Every change takes an exclusive advisory lock (flock) on a side file
 * (<hive>.lock), re-reads the hive, applies the change and replaces the file atomically
 * (temporary file, fsync, rename). Two processes writing the same hive at once therefore lose
 * nothing. Reads take no lock: they always see one whole version of the file, or no file at all
 * while another program creates the hive for the first time (an empty hive). A change that
 * leaves the hive as it was does not rewrite the file.
 *
 * Failures are the Windows return codes: ERROR_FILE_NOT_FOUND for a missing key or value,
 * ERROR_INVALID_HANDLE for a handle that is not open, ERROR_KEY_DELETED when the key of an open
 * handle has been deleted meanwhile, ERROR_BADDB when the hive file is damaged (does not start
 * with "REGEDIT4", holds a line that is none of the forms above, or a key of another hive): every
 * call on that hive fails and no writer replaces the file, so its contents stay for repair.
 * ERROR_ACCESS_DENIED when the hive cannot be read, or when a change is to be written to a hive
 * file that is read-only (no write permission, or no owner write bit: also when running as
 * root), which then stays as it is; ERROR_CANTWRITE when it cannot be written.
 *
 * Handles are process-wide and may be used from any thread; each call is complete in itself
 * (nothing is cached between calls).
 */

using HKEY = quintptr;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001;

inline constexpr int REG_NONE = 0;
inline constexpr int REG_SZ = 1;
inline constexpr int REG_EXPAND_SZ = 2;
inline constexpr int REG_BINARY = 3;
inline constexpr int REG_DWORD = 4;
inline constexpr int REG_DWORD_BIG_ENDIAN = 5;
inline constexpr int REG_LINK = 6;
inline constexpr int REG_MULTI_SZ = 7;

inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_BAD_PATHNAME = 161;
inline constexpr long ERROR_MORE_DATA = 234;
inline constexpr long ERROR_NO_MORE_ITEMS = 259;
inline constexpr long ERROR_BADDB = 1009;
inline constexpr long ERROR_CANTOPEN = 1011;
inline constexpr long ERROR_CANTREAD = 1012;
inline constexpr long ERROR_CANTWRITE = 1013;
inline constexpr long ERROR_KEY_DELETED = 1018;

/// Opens subKey of key, creating it and every missing key on the way. *result receives a new
/// handle (close it with RegCloseKey); an empty subKey opens key itself (a predefined key gives
/// that key back).
long RegCreateKeyA(HKEY key, const QString &subKey, HKEY *result);

/// Opens an existing subKey of key (ERROR_FILE_NOT_FOUND when it is missing); handles as for
/// RegCreateKeyA.
long RegOpenKey(HKEY key, const QString &subKey, HKEY *result);

/// Writes a value ("" = the key's default value) of the given type, creating or replacing it.
long RegSetValueExA(HKEY key, const QString &name, int type, const QByteArray &data);

/**
 * Reads a value. type and data may be null. With size given, *size holds the capacity of the
 * caller's buffer on entry (ignored when data is null) and the value's length on return; a value
 * longer than the capacity gives ERROR_MORE_DATA (type and *size set, data left as it was).
 */
long RegQueryValueExA(HKEY key, const QString &name, int *type, QByteArray *data,
                      quint32 *size = nullptr);

/// Removes a value (ERROR_FILE_NOT_FOUND when it is missing).
long RegDeleteValue(HKEY key, const QString &name);

/// The index-th value of key in creation order; ERROR_NO_MORE_ITEMS past the last one. Any out
/// parameter may be null.
long RegEnumValue(HKEY key, int index, QString *name, int *type, QByteArray *data);

/// One value of a key as RegEnumAllValues gives it.
struct RegNamedValue {
    QString name;
    int type = REG_NONE;
    QByteArray data;
};

/// Every value of key in creation order, read from one version of the hive. (RegEnumValue asked
/// index by index reads the hive once per value, so that a key with many values costs the
/// square of their number.) Not a function of the Windows API; the same return codes.
long RegEnumAllValues(HKEY key, QList<RegNamedValue> *values);

/// The index-th direct subkey of key in creation order; ERROR_NO_MORE_ITEMS past the last one.
long RegEnumKey(HKEY key, int index, QString *name);

/// Deletes subKey of key (key itself when subKey is empty) with its values. A key that has
/// subkeys is not deleted (ERROR_ACCESS_DENIED), nor is a hive's root.
long RegDeleteKey(HKEY key, const QString &subKey);

/// Deletes subKey of key with all its subkeys and values. With an empty subKey the values and
/// subkeys of key are deleted and key itself stays.
long RegDeleteTree(HKEY key, const QString &subKey);

/// Closes a handle. Closing a predefined key (HKEY_CURRENT_USER ...) does nothing.
long RegCloseKey(HKEY key);

/// Host path of a hive file (HKEY_CLASSES_ROOT or HKEY_CURRENT_USER); empty for other keys.
QString hiveFilePath(HKEY root);

} // namespace platform
