/*
 * Shared path helpers for the dialogs: withBackslash trims a path and gives it exactly one
 * trailing "\", and deleteFile removes one file.
 */
#include "dialogs/DialogSupport.h"

#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace dialogs {

QString withBackslash(const QString &path) {
    const QString trimmed = path.trimmed();
    return trimmed.endsWith(QLatin1Char('\\')) ? trimmed : trimmed + QLatin1Char('\\');
}

void deleteFile(const QString &path) {
    // Splits at the last "\": "C:\A\b.txt" gives folder "C:\A\" and name "b.txt"; with no "\" the
    // folder is empty and the name is the whole path.
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    const QString folder = cut >= 0 ? path.left(cut + 1) : QString();
    const QString name = path.mid(cut + 1);
    QStringList variants;
    platform::silently([&] { variants = platform::listFolder(folder, name, platform::vbHidden); });
    // Several case-variants of a name without wildcards bypass Kill; only the host file the path
    // maps to is checked and removed.
    if (variants.size() <= 1 || name.contains(QLatin1Char('*')) ||
        name.contains(QLatin1Char('?'))) {
        platform::Kill(path);
        return;
    }
    const QString hostPath = platform::toHostPath(path);
    const QFileInfo info(hostPath);
    if (!info.exists() || info.isDir()) {
        platform::raiseError(platform::vberr::FileNotFound, path);
    }
    if (!(info.permissions() & QFile::WriteOwner)) {
        platform::raiseError(platform::vberr::PathFileAccessError, path);
    }
    if (!QFile::remove(hostPath)) {
        platform::raiseError(platform::vberr::PermissionDenied, path);
    }
}

} // namespace dialogs
