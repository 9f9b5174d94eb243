/*
 * Builds VB run-time errors. The constructor composes the what() text once from the number,
 * errorDescription's text and an optional detail, and keeps it as UTF-8 bytes so that what() can
 * return a pointer that lives as long as the exception. raiseError throws such an error, and
 * errorDescription maps numbers to VB's descriptions.
 */
#include "platform/RuntimeError.h"

namespace platform {

RuntimeError::RuntimeError(int number, QString detail)
    : m_number(number), m_detail(std::move(detail)) {
    // Example: number 53 with detail "C:\X.ZIP" gives "Run-time error '53': File not found
    // (C:\X.ZIP)"; with an empty detail the parenthesised part is left off.
    QString text =
        QStringLiteral("Run-time error '%1': %2").arg(number).arg(errorDescription(number));
    if (!m_detail.isEmpty()) {
        text += QStringLiteral(" (%1)").arg(m_detail);
    }
    // Kept as a member because what() is noexcept and returns constData(), which must not point
    // into a temporary.
    m_what = text.toUtf8();
}

QString RuntimeError::description() const {
    // Not stored; it is looked up again from the number on each call.
    return errorDescription(m_number);
}

void raiseError(int number, const QString &detail) {
    throw RuntimeError(number, detail);
}

QString errorDescription(int number) {
    switch (number) {
    case vberr::InvalidProcedureCall:
        return QStringLiteral("Invalid procedure call or argument");
    case vberr::Overflow:
        return QStringLiteral("Overflow");
    case vberr::OutOfMemory:
        return QStringLiteral("Out of memory");
    case vberr::SubscriptOutOfRange:
        return QStringLiteral("Subscript out of range");
    case vberr::DivisionByZero:
        return QStringLiteral("Division by zero");
    case vberr::TypeMismatch:
        return QStringLiteral("Type mismatch");
    case vberr::BadFileName:
        return QStringLiteral("Bad file name or number");
    case vberr::FileNotFound:
        return QStringLiteral("File not found");
    case vberr::BadFileMode:
        return QStringLiteral("Bad file mode");
    case vberr::FileAlreadyOpen:
        return QStringLiteral("File already open");
    case vberr::DeviceIOError:
        return QStringLiteral("Device I/O error");
    case vberr::FileAlreadyExists:
        return QStringLiteral("File already exists");
    case vberr::DiskFull:
        return QStringLiteral("Disk full");
    case vberr::InputPastEndOfFile:
        return QStringLiteral("Input past end of file");
    case vberr::TooManyFiles:
        return QStringLiteral("Too many files");
    case vberr::DeviceUnavailable:
        return QStringLiteral("Device unavailable");
    case vberr::PermissionDenied:
        return QStringLiteral("Permission denied");
    case vberr::DiskNotReady:
        return QStringLiteral("Disk not ready");
    case vberr::RenameAcrossDrives:
        return QStringLiteral("Can't rename with different drive");
    case vberr::PathFileAccessError:
        return QStringLiteral("Path/File access error");
    case vberr::PathNotFound:
        return QStringLiteral("Path not found");
    case vberr::ObjectVariableNotSet:
        return QStringLiteral("Object variable or With block variable not set");
    case vberr::InvalidPropertyValue:
        return QStringLiteral("Invalid property value");
    // Every number without its own case lands here, including 0 and negative numbers.
    default:
        return QStringLiteral("Application-defined or object-defined error");
    }
}

} // namespace platform
