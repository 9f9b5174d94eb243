#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace platform {

/**
 * Run-time error numbers of the VB run time, as the program's error handlers test them.
 *
 * The file functions of this layer map host failures onto them so that the error handlers,
 * which compare against these numbers, behave as they would on Windows:
 * - BadFileName (52): invalid characters in a name, a reserved device name (CON, NUL ...), a
 *   UNC path.
 * - FileNotFound (53): the file is missing; Kill found nothing to delete; Shell found no program.
 * - FileAlreadyExists (58): Name onto an existing target.
 * - DiskFull (61): the medium is full (ENOSPC, EDQUOT, or the configured capacity of the drive).
 * - DeviceUnavailable (68): a drive letter that is not mapped.
 * - PermissionDenied (70): the host refuses access (EACCES, EPERM, EROFS).
 * - DiskNotReady (71): a removable drive (A:, B:) without medium (not configured, or its
 *   folder is missing).
 * - RenameAcrossDrives (74): Name from one drive to another.
 * - PathFileAccessError (75): the path names the wrong kind of object (MkDir on an existing
 *   name, RmDir on a folder that is not empty, Kill on a read-only file) or another I/O failure.
 * - PathNotFound (76): a folder on the way is missing; a path longer than 259 characters.
 */
namespace vberr {
constexpr int InvalidProcedureCall = 5;
constexpr int Overflow = 6;
constexpr int OutOfMemory = 7;
constexpr int SubscriptOutOfRange = 9;
constexpr int DivisionByZero = 11;
constexpr int TypeMismatch = 13;
constexpr int BadFileName = 52;
constexpr int FileNotFound = 53;
constexpr int BadFileMode = 54;
constexpr int FileAlreadyOpen = 55;
constexpr int DeviceIOError = 57;
constexpr int FileAlreadyExists = 58;
constexpr int DiskFull = 61;
constexpr int InputPastEndOfFile = 62;
constexpr int TooManyFiles = 67;
constexpr int DeviceUnavailable = 68;
constexpr int PermissionDenied = 70;
constexpr int DiskNotReady = 71;
constexpr int RenameAcrossDrives = 74;
constexpr int PathFileAccessError = 75;
constexpr int PathNotFound = 76;
constexpr int ObjectVariableNotSet = 91;
constexpr int InvalidPropertyValue = 380;
} // namespace vberr

/**
 * A VB run-time error: the number the error handler sees (Err.Number) and a detail text for
 * diagnostics (usually the path involved). Thrown by the platform and form run-time functions
 * and caught by the guard helpers of Guard.h; nothing else in the system throws.
 */
class RuntimeError : public std::exception {
public:
    explicit RuntimeError(int number, QString detail = {});

    /// VB's run-time error number (vberr).
    int number() const { return m_number; }
    /// What the failing call was working on (a path, a value); may be empty.
    QString detail() const { return m_detail; }
    /// VB's description of the number (Err.Description), e.g. "File not found".
    QString description() const;
    /// "Run-time error '53': File not found (C:\X.ZIP)" in UTF-8.
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QString m_detail;
    QByteArray m_what;
};

/// Throws RuntimeError(number, detail).
[[noreturn]] void raiseError(int number, const QString &detail = {});

/// VB's description text for a run-time error number ("File not found" for 53); for numbers
/// VB does not describe, "Application-defined or object-defined error".
QString errorDescription(int number);

} // namespace platform
