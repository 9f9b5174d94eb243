#pragma once

#include <QString>

namespace core {

/// The main window's title while the archive at path is open: "Brannoway - " and the path in
/// capitals.
inline QString archiveWindowTitle(const QString &path) {
    return QStringLiteral("Brannoway - ") + path.toUpper();
}

} // namespace core
