#include "form_runtime/ListPaths.h"

#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QDir>

namespace form_runtime::detail {

QString joinPath(const QString &folder, const QString &name) {
    return folder.endsWith(QLatin1Char('\\')) ? folder + name : folder + QLatin1Char('\\') + name;
}

QString startFolder() {
    try {
        return resolveFolder(QString(), QString());
    } catch (const platform::RuntimeError &) {
        return QStringLiteral("C:\\");
    }
}

QString resolveFolder(const QString &path, const QString &base) {
    QString wanted = path;
    if (wanted.isEmpty()) {
        wanted = platform::CurDir();
    } else if (platform::driveLetterOf(wanted).isNull() && !base.isEmpty()) {
        if (wanted.startsWith(QLatin1Char('\\')) || wanted.startsWith(QLatin1Char('/'))) {
            wanted = base.left(2) + wanted;
        } else {
            wanted = joinPath(base, wanted);
        }
    }

    QString full;
    QString host;
    try {
        full = platform::fullWindowsPath(wanted);
        host = platform::toHostPath(full);
    } catch (const platform::RuntimeError &error) {
        if (error.number() == platform::vberr::DiskNotReady) {
            platform::raiseError(platform::vberr::DeviceUnavailable, error.detail());
        }
        throw;
    }
    if (!platform::host::entryState(host).folder) {
        platform::raiseError(platform::vberr::PathNotFound, path);
    }

    // Spell the folder as on disk: the host path holds the names the lookup found.
    const auto drive = platform::driveInfo(platform::driveLetterOf(full));
    if (!drive || drive->hostRoot.isEmpty()) {
        return full;
    }
    const QString relative = QDir(drive->hostRoot).relativeFilePath(host);
    if (relative == QLatin1String(".")) {
        return full.left(3);
    }
    if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative)) {
        return full;
    }
    QString result = full.left(3) + relative;
    result.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The case-insensitive lookup may have matched each component; keep the number of
    // components as given (a symlink on the way must not change the path's shape).
    if (result.count(QLatin1Char('\\')) != full.count(QLatin1Char('\\')) ||
        result.compare(full, Qt::CaseInsensitive) != 0) {
        return full;
    }
    return result;
}

} // namespace form_runtime::detail
