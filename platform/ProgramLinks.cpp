#include "platform/ProgramLinks.h"

#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QFileInfo>

#include <cerrno>

namespace platform {

void linkProgram(const QString &winFolder, const QString &name, const QString &hostProgram) {
    if (!isValidFileName(name)) {
        raiseError(vberr::BadFileName, name);
    }
    const QString folder = toHostPath(winFolder);
    if (!QFileInfo(folder).isDir()) {
        raiseError(vberr::PathNotFound, winFolder);
    }
    if (!QFileInfo(hostProgram).isFile()) {
        raiseError(vberr::FileNotFound, hostProgram);
    }
    const int err = host::replaceSymbolicLink(folder + QLatin1Char('/') + name, hostProgram);
    if (err == EEXIST) {
        return; // a file or folder of the user's: left alone
    }
    if (err != 0) {
        raiseError(host::errorNumberFromErrno(err, vberr::PermissionDenied), winFolder);
    }
}

} // namespace platform
