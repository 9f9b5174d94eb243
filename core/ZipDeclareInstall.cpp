// The install folders of module ZipDeclare: each install extracts into a fresh sub-folder of the
// temporary folder, and clearing the temporary folder removes the ones the programs made.
#include "core/ZipDeclare.h"

#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace core {

namespace {

constexpr int MaxInstallFolders = 9999;

QString installFolderName(int n) {
    return QStringLiteral("install-%1").arg(n);
}

bool isInstallFolderName(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral("^install-[0-9]{1,4}$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

// The open archive's file on the host, "" when none is open or it cannot be resolved.
QString openArchiveHostPath() {
    QString host;
    platform::silently([&] {
        if (ZipDeclare.MainXz && !ZipDeclare.MainXz->ArchivePath().trimmed().isEmpty()) {
            host = QFileInfo(platform::toHostPath(ZipDeclare.MainXz->ArchivePath().trimmed()))
                       .absoluteFilePath();
        }
    });
    return host;
}

} // namespace

QString NewInstallFolder() {
    QString folder = ZipDeclare.ProgramOptions.TempDir;
    if (folder.trimmed().isEmpty()) {
        platform::raiseError(platform::vberr::PathNotFound, folder);
    }
    if (!folder.endsWith(QLatin1Char('\\'))) {
        folder += QLatin1Char('\\');
    }
    for (int n = 1; n <= MaxInstallFolders; ++n) {
        const QString candidate = folder + installFolderName(n);
        if (platform::FileExists(candidate) || platform::FolderExists(candidate)) {
            continue;
        }
        platform::MkDir(candidate);
        return candidate + QLatin1Char('\\');
    }
    platform::raiseError(platform::vberr::PathFileAccessError, folder);
}

void RemoveInstallFolders(const QString &tempFolder) {
    QString hostFolder;
    if (!platform::silently([&] { hostFolder = platform::toHostPath(tempFolder); })) {
        return;
    }
    const QString archive = openArchiveHostPath();
    const QFileInfoList folders =
        QDir(hostFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &info : folders) {
        if (!isInstallFolderName(info.fileName())) {
            continue;
        }
        const QString path = info.absoluteFilePath();
        if (!archive.isEmpty() && archive.startsWith(path + QLatin1Char('/'))) {
            continue; // the open archive lies inside: the folder stays
        }
        // Best effort, like the rest of the clearing: what cannot be removed stays.
        QDir(path).removeRecursively();
    }
}

} // namespace core
