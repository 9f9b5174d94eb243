// The work folder of a running program in the temporary folder, and the removal of those whose
// programs have ended.
#include "core/WorkFolder.h"

#include "core/ProgramFolder.h"
#include "core/ZipDeclare.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/Process.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace core {

using platform::silently;

namespace {

/// The longest marker read: an owner line and the programs a run started.
constexpr qint64 MarkerLimit = 64 * 1024;
constexpr int MaxNameTries = 9999;

QString markerName() {
    return QString::fromUtf16(WorkFolderMarker);
}

QString withBackslash(const QString &folder) {
    return folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('\\');
}

/// This run's work folder: the TempDir it was made in and where it is.
struct OwnFolder {
    QString program = QString::fromUtf16(BrannowayProgramName);
    QString tempDir; ///< TempDir as it was when the folder was made
    QString winPath; ///< ending in "\"
    QString host;    ///< canonical host path
};

OwnFolder &own() {
    static OwnFolder folder;
    return folder;
}

/// What the marker of a work folder says.
struct Marker {
    QString program;
    qint64 owner = 0;
    QList<qint64> started;
};

/// The owner a folder's name claims: "brannoway-4711", "kestrova-4712-2".
bool ownerOfName(const QString &name, QString &program, qint64 &pid) {
    static const QRegularExpression pattern(
        QStringLiteral("^(brannoway|kestrova)-([1-9][0-9]{0,9})(?:-[0-9]{1,4})?$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch()) {
        return false;
    }
    program = m.captured(1);
    pid = m.captured(2).toLongLong();
    return true;
}

/// The marker of hostFolder when hostFolder is a work folder: its name and its marker's first
/// line name the same owner.
std::optional<Marker> readMarker(const QString &hostFolder) {
    const QFileInfo folder(hostFolder);
    QString program;
    qint64 pid = 0;
    if (!folder.isDir() || folder.isSymLink() || !ownerOfName(folder.fileName(), program, pid)) {
        return std::nullopt;
    }
    const QFileInfo markerInfo(hostFolder + QLatin1Char('/') + markerName());
    if (!markerInfo.isFile() || markerInfo.isSymLink() || markerInfo.size() > MarkerLimit) {
        return std::nullopt;
    }
    QFile file(markerInfo.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QStringList lines =
        QString::fromUtf8(file.read(MarkerLimit)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty() || lines.first() != program + QLatin1Char(' ') + QString::number(pid)) {
        return std::nullopt;
    }
    Marker marker{program, pid, {}};
    for (const QString &line : lines.mid(1)) {
        bool ok = false;
        const qint64 started = line.section(QLatin1Char(' '), 1).toLongLong(&ok);
        if (line.startsWith(QLatin1String("started ")) && ok) {
            marker.started.append(started);
        }
    }
    return marker;
}

/// A program started from the folder still runs.
bool startedProgramRuns(const Marker &marker) {
    for (const qint64 pid : marker.started) {
        if (platform::isProcessRunning(pid)) {
            return true;
        }
    }
    return false;
}

QString canonicalHostOf(const QString &winPath) {
    QString canonical;
    if (!winPath.trimmed().isEmpty()) {
        silently([&] { canonical = QFileInfo(platform::toHostPath(winPath)).canonicalFilePath(); });
    }
    return canonical;
}

/// The files that are never removed: the open archive and the download Kestrova handles.
QStringList keptFiles() {
    QStringList kept;
    const QString archive = ZipDeclare.MainXz ? ZipDeclare.MainXz->ArchivePath() : QString();
    for (const QString &path : {archive, ZipDeclare.HandledDownload}) {
        if (const QString canonical = canonicalHostOf(path); !canonical.isEmpty()) {
            kept.append(canonical);
        }
    }
    return kept;
}

bool holdsKept(const QString &canonicalFolder, const QStringList &kept) {
    for (const QString &file : kept) {
        if (file.startsWith(canonicalFolder + QLatin1Char('/'))) {
            return true;
        }
    }
    return false;
}

/// Removes what hostFolder holds but the kept files and, at the top, the marker.
void removeContents(const QString &hostFolder, const QStringList &kept, bool top) {
    const QFileInfoList entries =
        QDir(hostFolder)
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (top && entry.fileName() == markerName() && !entry.isSymLink()) {
            continue;
        }
        const QString canonical = entry.canonicalFilePath();
        if (!canonical.isEmpty() && kept.contains(canonical)) {
            continue;
        }
        if (entry.isDir() && !entry.isSymLink()) {
            if (holdsKept(canonical, kept)) {
                removeContents(entry.filePath(), kept, false);
            } else {
                QDir(entry.filePath()).removeRecursively();
            }
        } else {
            QFile::remove(entry.filePath());
        }
    }
}

/// Removes a work folder with everything in it, unless it holds a kept file: then only the rest
/// goes, and the folder stays a work folder, to be removed by a later start.
void removeWorkFolder(const QString &hostFolder) {
    const QStringList kept = keptFiles();
    removeContents(hostFolder, kept, true);
    QDir folder(hostFolder);
    if (folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) ==
        QStringList{markerName()}) {
        QFile::remove(hostFolder + QLatin1Char('/') + markerName());
        folder.rmdir(hostFolder);
    }
}

/// The own work folder is still the one to use: made in this TempDir and still there.
bool ownFolderCurrent(const QString &tempDir) {
    const OwnFolder &folder = own();
    return !folder.winPath.isEmpty() && isSamePath(folder.tempDir, tempDir) &&
           readMarker(folder.host).has_value();
}

/// The former work folder, made in another TempDir, goes, unless a program runs from it.
void retireOwnFolder() {
    OwnFolder &folder = own();
    if (folder.host.isEmpty()) {
        return;
    }
    if (const auto marker = readMarker(folder.host); marker && !startedProgramRuns(*marker)) {
        removeWorkFolder(folder.host);
    }
    folder.tempDir.clear();
    folder.winPath.clear();
    folder.host.clear();
}

QString makeOwnFolder(const QString &tempDir) {
    OwnFolder &folder = own();
    const QString parent = withBackslash(tempDir);
    const QString base =
        folder.program + QLatin1Char('-') + QString::number(platform::currentProcessId());
    for (int n = 1; n <= MaxNameTries; ++n) {
        const QString name = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        const QString candidate = parent + name;
        if (platform::FileExists(candidate) || platform::FolderExists(candidate)) {
            continue; // a leftover of an earlier run with this id, or a folder of the user's
        }
        platform::MkDir(candidate);
        const QString host = QFileInfo(platform::toHostPath(candidate)).canonicalFilePath();
        QFile marker(host + QLatin1Char('/') + markerName());
        const QByteArray owner = (folder.program + QLatin1Char(' ') +
                                  QString::number(platform::currentProcessId()) + QLatin1Char('\n'))
                                     .toUtf8();
        if (host.isEmpty() || !marker.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            marker.write(owner) != owner.size() || !marker.flush()) {
            marker.close();
            QFile::remove(marker.fileName());
            silently([&] { platform::RmDir(candidate); });
            platform::raiseError(platform::vberr::PathFileAccessError, candidate);
        }
        folder.tempDir = tempDir;
        folder.winPath = candidate + QLatin1Char('\\');
        folder.host = host;
        return folder.winPath;
    }
    platform::raiseError(platform::vberr::PathFileAccessError, parent);
}

} // namespace

void OpenWorkFolder(const QString &program) {
    own().program = program;
    silently([] { WorkFolder(); });
}

QString WorkFolder() {
    const QString tempDir = ZipDeclare.ProgramOptions.TempDir;
    if (tempDir.trimmed().isEmpty()) {
        platform::raiseError(platform::vberr::PathNotFound, tempDir);
    }
    if (isProtectedFolder(tempDir)) {
        platform::raiseError(platform::vberr::PathFileAccessError, tempDir);
    }
    if (ownFolderCurrent(tempDir)) {
        return own().winPath;
    }
    retireOwnFolder();
    return makeOwnFolder(tempDir);
}

void EmptyWorkFolder() {
    const QString host = own().host;
    if (!host.isEmpty() && readMarker(host)) {
        removeContents(host, keptFiles(), true);
    }
}

void RemoveAbandonedWorkFolders(const QString &tempFolder) {
    QString host;
    if (tempFolder.trimmed().isEmpty() ||
        !silently([&] { host = platform::toHostPath(withBackslash(tempFolder)); })) {
        return;
    }
    const QFileInfoList folders =
        QDir(host).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &folder : folders) {
        const QString path = folder.canonicalFilePath();
        if (path.isEmpty() || path == own().host) {
            continue;
        }
        const auto marker = readMarker(path);
        if (!marker || platform::isProcessRunning(marker->owner) || startedProgramRuns(*marker)) {
            continue;
        }
        removeWorkFolder(path);
    }
}

bool isInWorkFolder(const QString &folder) {
    QString host;
    if (folder.trimmed().isEmpty() || !silently([&] { host = platform::toHostPath(folder); })) {
        return false;
    }
    // From the nearest folder that exists (a folder may be named before it is made), each
    // folder above it is looked at as the disk has it, links resolved.
    QFileInfo info(QDir::cleanPath(QFileInfo(host).absoluteFilePath()));
    while (!info.exists() && !info.isRoot()) {
        info = QFileInfo(info.absolutePath());
    }
    for (QString path = info.canonicalFilePath(); !path.isEmpty() && path != QLatin1String("/");
         path = QFileInfo(path).absolutePath()) {
        if (readMarker(path)) {
            return true;
        }
    }
    return false;
}

void noteProgramStarted(const QString &folder, qint64 pid) {
    const QString ownHost = own().host;
    if (pid <= 0 || ownHost.isEmpty()) {
        return;
    }
    const QString started = canonicalHostOf(folder);
    if (started != ownHost && !started.startsWith(ownHost + QLatin1Char('/'))) {
        return;
    }
    QFile marker(ownHost + QLatin1Char('/') + markerName());
    if (marker.open(QIODevice::WriteOnly | QIODevice::Append)) {
        marker.write("started " + QByteArray::number(pid) + '\n');
    }
}

} // namespace core
