/*
 * Keeps one process-wide declaration, a Windows folder and a list of link names, behind a mutex.
 * declaredProgramLink copies that declaration under the lock, then checks a program path against
 * it on disk. linkProgram validates its arguments and hands the link work to
 * host::replaceSymbolicLink, turning the errno it returns into a raised error.
 */
#include "platform/ProgramLinks.h"

#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {

// Shared by the declare and lookup functions; mutex guards both folder and names, so a reader
// never sees the folder of one declaration with the names of another.
struct Declaration {
    QMutex mutex;
    QString folder; ///< Windows folder
    QStringList names;
};

// Function-local static, constructed on first use with thread-safe initialisation.
Declaration &declaration() {
    static Declaration d;
    return d;
}

} // namespace

void declareProgramLinks(const QString &winFolder, const QStringList &names) {
    Declaration &d = declaration();
    QMutexLocker lock(&d.mutex);
    d.folder = winFolder;
    // An empty folder also clears the names, and declaredProgramLink returns empty on an empty
    // list, which is how a declaration is withdrawn.
    d.names = winFolder.isEmpty() ? QStringList() : names;
}

QString declaredProgramLink(const QString &hostPath) {
    QString folder;
    QStringList names;
    {
        Declaration &d = declaration();
        QMutexLocker lock(&d.mutex);
        folder = d.folder;
        names = d.names;
    }
    const QFileInfo program(hostPath);
    const QString name = program.fileName();
    if (names.isEmpty() || !name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) {
        return {};
    }
    // Drops the four-character suffix: "Brannoway.EXE" gives "Brannoway", which then matches the
    // declared "brannoway" without regard to case.
    const QString base = name.chopped(4);
    const auto known = std::find_if(names.cbegin(), names.cend(), [&](const QString &n) {
        return n.compare(base, Qt::CaseInsensitive) == 0;
    });
    if (known == names.cend()) {
        return {};
    }
    QString hostFolder;
    try {
        hostFolder = toHostPath(folder);
    } catch (const RuntimeError &) {
        // toHostPath raises RuntimeError for an unmappable folder; caught here so this lookup only
        // ever answers empty.
        return {};
    }
    // The same folder, however either path spells it or whatever links lead to it.
    const QString declared = QFileInfo(hostFolder).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist, so an undeclared or absent
    // folder matches nothing.
    if (declared.isEmpty() || QFileInfo(program.absolutePath()).canonicalFilePath() != declared) {
        return {};
    }
    // Built from the declared spelling of the name, not from the program's file name.
    const QFileInfo link(QDir(hostFolder).filePath(*known));
    const QFileInfo target(link.canonicalFilePath());
    // A dangling link canonicalises to an empty path, which is not a file, so it is rejected as
    // well.
    if (!link.isSymLink() || !target.isFile() || !target.isExecutable()) {
        return {};
    }
    return link.filePath();
}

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
