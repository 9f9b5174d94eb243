// The program's help file in the program folder, and the help system's installation.
#include "core/ZipDeclare.h"

#include "form_runtime/HelpService.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace core {

namespace {

// Writes one file of the help into folder (a Windows path ending in "\") whole, unless it holds
// it already (under any spelling of its name); true when it wrote. Returns the file's host path
// through target. A failure raises with the Windows path of the file.
bool installOne(const QString &folder, const QString &name, QString &target) {
    const QString file = folder + name;
    QFile source(QStringLiteral(":/help/") + name);
    if (!source.open(QIODevice::ReadOnly)) {
        platform::raiseError(platform::vberr::FileNotFound, file);
    }
    const QByteArray content = source.readAll();
    target = platform::toHostPath(file);
    QFile existing(target);
    if (existing.size() == content.size() && existing.open(QIODevice::ReadOnly) &&
        existing.readAll() == content) {
        return false;
    }
    existing.close();
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        platform::raiseError(out.error() == QFileDevice::PermissionsError
                                 ? platform::vberr::PermissionDenied
                                 : platform::vberr::PathFileAccessError,
                             file);
    }
    if (out.write(content) != content.size() || !out.commit()) {
        platform::raiseError(out.error() == QFileDevice::ResourceError
                                 ? platform::vberr::DiskFull
                                 : platform::vberr::PathFileAccessError,
                             file);
    }
    return true;
}

} // namespace

void InstallHelpFile(const QString &folder) {
    const QString winFolder =
        folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('\\');
    const QString hostFolder = platform::toHostPath(winFolder);
    if (!QFileInfo(hostFolder).isDir()) {
        platform::raiseError(platform::vberr::PathNotFound, winFolder);
    }
    // The documentation file first: the help file names it.
    QString documentation;
    QString help;
    bool changed =
        installOne(winFolder, QString::fromUtf16(HelpDocumentationFileName), documentation);
    changed = installOne(winFolder, QString::fromUtf16(HelpFileName), help) || changed;
    if (changed) {
        // The help system's search index of the help file, built again on first use.
        const QFileInfo helpInfo(help);
        QDir(helpInfo.path() + QStringLiteral("/.") + helpInfo.fileName()).removeRecursively();
    }
}

void InstallHelpSystem() {
    form_runtime::installHelpService([] { return ZipDeclare.HelpFile; });
}

} // namespace core
