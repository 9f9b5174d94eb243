// Shared path, file-dialog and system-folder helpers of module ZipDeclare.
#include "core/ZipDeclare.h"

#include "core/CommonDialog.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace core {

using platform::guarded;
using platform::silently;

QString GetFolderPart(const QString &Path) {
    QString result;
    guarded([&] {
        const qsizetype slash = Path.lastIndexOf(QLatin1Char('\\'));
        result = slash < 0 ? QString() : Path.left(slash);
    });
    return result;
}

QString GetFileNamePart(const QString &Path) {
    QString result;
    guarded([&] {
        const qsizetype slash = Path.lastIndexOf(QLatin1Char('\\'));
        result = slash < 0 ? QString() : Path.mid(slash + 1);
    });
    return result;
}

namespace {

// The canonical host path of a Windows path (symbolic links resolved); empty when it does not
// exist or cannot be named.
QString canonicalHostPath(const QString &winPath) {
    QString canonical;
    silently([&] { canonical = QFileInfo(platform::toHostPath(winPath)).canonicalFilePath(); });
    return canonical;
}

QString fullUpperPath(const QString &winPath) {
    QString full;
    silently([&] { full = platform::fullWindowsPath(winPath).toUpper(); });
    return full;
}

// True when path is base or lies below it.
bool isSameOrBelow(const QString &path, const QString &base) {
    const QString fullPath = fullUpperPath(path);
    const QString fullBase = fullUpperPath(base);
    if (!fullPath.isEmpty() && !fullBase.isEmpty() &&
        (fullPath == fullBase || fullPath.startsWith(fullBase + QLatin1Char('\\')))) {
        return true;
    }
    const QString hostPath = canonicalHostPath(path);
    const QString hostBase = canonicalHostPath(base);
    return !hostPath.isEmpty() && !hostBase.isEmpty() &&
           (hostPath == hostBase || hostPath.startsWith(hostBase + QLatin1Char('/')));
}

bool isAnyDriveRoot(const QString &folder) {
    if (platform::isDriveRoot(fullUpperPath(folder))) {
        return true;
    }
    const QString host = canonicalHostPath(folder);
    if (host.isEmpty()) {
        return false;
    }
    for (const platform::DriveInfo &drive : platform::drives()) {
        if (drive.ready && QFileInfo(drive.hostRoot).canonicalFilePath() == host) {
            return true;
        }
    }
    return false;
}

} // namespace

bool isSamePath(const QString &a, const QString &b) {
    if (a.isEmpty() || b.isEmpty()) {
        return false;
    }
    if (a.toUpper() == b.toUpper()) {
        return true;
    }
    const QString fullA = fullUpperPath(a);
    if (!fullA.isEmpty() && fullA == fullUpperPath(b)) {
        return true;
    }
    const QString hostA = canonicalHostPath(a);
    return !hostA.isEmpty() && hostA == canonicalHostPath(b);
}

bool isOpenArchive(const QString &path) {
    const QString archive = ZipDeclare.MainXz ? ZipDeclare.MainXz->ArchivePath() : QString();
    return isSamePath(path, archive);
}

bool isProtectedFolder(const QString &folder, const ProgramOptionsType &options) {
    if (folder.trimmed().isEmpty()) {
        return false;
    }
    if (isAnyDriveRoot(folder) || isSameOrBelow(folder, GetWindowsDir())) {
        return true;
    }
    if (isSamePath(folder, platform::toWindowsPath(QDir::homePath()))) {
        return true;
    }
    for (const QString &kept : {options.DefaultDirectory, options.DefaultExtractDirectory,
                                options.ZIPFolder, options.EXEFolder}) {
        if (isSamePath(folder, kept)) {
            return true;
        }
    }
    return false;
}

QString tempFolderRefusalText(const QString &folder) {
    return QStringLiteral("The temporary folder ") + folder +
           QStringLiteral(" is not emptied: it is a drive, the Windows folder, your home folder "
                          "or one of your archive, extraction and download folders, whose files "
                          "would be lost.") +
           QStringLiteral("\r\r") +
           QStringLiteral("Choose a folder of its own for temporary files in the options.");
}

bool ClearTempFolder(bool reportRefusal) {
    QString folder = ZipDeclare.ProgramOptions.TempDir;
    if (folder.isEmpty()) {
        return true;
    }
    if (isProtectedFolder(folder)) {
        if (reportRefusal) {
            guarded([&] {
                form_runtime::MsgBox(tempFolderRefusalText(folder),
                                     vb::vbExclamation | vb::vbOKOnly);
            });
        }
        return false;
    }
    // "C:\TEMP" & "*.*" would name files of C:\ beginning with TEMP: always address the folder.
    if (!folder.endsWith(QLatin1Char('\\'))) {
        folder += QLatin1Char('\\');
    }
    QStringList names;
    silently([&] {
        for (QString name = platform::Dir(folder + QStringLiteral("*.*")); !name.isEmpty();
             name = platform::Dir()) {
            names.append(name);
        }
    });
    // One file at a time, so that a file in use or read-only keeps only itself.
    for (const QString &name : names) {
        if (!isOpenArchive(folder + name)) {
            silently([&] { platform::Kill(folder + name); });
        }
    }
    return true;
}

qint16 CountFiles(const QString &List) {
    qint16 count = 0;
    guarded([&] {
        int pieces = 0;
        for (const QString &piece : List.split(QLatin1Char('\r'))) {
            if (!piece.isEmpty()) {
                ++pieces;
            }
        }
        if (pieces > 32767) {
            platform::raiseError(platform::vberr::Overflow);
        }
        count = qint16(pieces);
    });
    guarded([&] {
        if (count == 0) {
            count = 1;
        }
    });
    return count;
}

qint16 BoolToInt(int Flag) {
    return Flag != 0 ? 1 : 0;
}

namespace {
CommonDialog &fallbackZipDialog() {
    static CommonDialog *dialog = [] {
        auto *d = new CommonDialog;
        d->Filter = QStringLiteral("Zip Files (*.zip)|*.zip");
        d->DefaultExt = QStringLiteral("zip");
        return d;
    }();
    return *dialog;
}
} // namespace

QString ChooseZipFile(int Mode) {
    CommonDialog *dialog =
        ZipDeclare.SelectZipDialog ? ZipDeclare.SelectZipDialog : &fallbackZipDialog();
    const QString folder = ZipDeclare.ProgramOptions.DefaultDirectory;
    guarded([&] { dialog->FileName.clear(); });
    guarded([&] { platform::ChDrive(folder); });
    guarded([&] { platform::ChDir(folder); });
    guarded([&] {
        if (!ZipDeclare.SelectFilesDialog) {
            platform::raiseError(platform::vberr::ObjectVariableNotSet);
        }
        ZipDeclare.SelectFilesDialog->InitDir.clear();
    });
    guarded([&] { dialog->Flags = 4108; });
    guarded([&] {
        switch (Mode) {
        case 0:
            dialog->DialogTitle = QStringLiteral("Open Archive");
            dialog->ShowOpen();
            break;
        case 2:
            dialog->DialogTitle = QStringLiteral("Test Archive");
            dialog->ShowOpen();
            break;
        case 3:
            dialog->DialogTitle = QStringLiteral("Fix Archive");
            dialog->ShowOpen();
            break;
        default:
            break;
        }
    });
    QString result;
    guarded([&] { result = dialog->FileName; });
    return result;
}

namespace {
constexpr unsigned FolderBufferSize = 145;

QString textUpToNul(const QString &buffer) {
    const qsizetype nul = buffer.indexOf(QChar(0));
    return nul < 0 ? buffer : buffer.left(nul);
}
} // namespace

QString GetSystemDir() {
    QString buffer(FolderBufferSize, QChar(0));
    QString result;
    guarded([&] { platform::GetSystemDirectoryA(buffer, FolderBufferSize); });
    guarded([&] { result = textUpToNul(buffer); });
    return result;
}

QString GetWindowsDir() {
    QString buffer(FolderBufferSize, QChar(0));
    QString result;
    guarded([&] { platform::GetWindowsDirectoryA(buffer, FolderBufferSize); });
    guarded([&] { result = textUpToNul(buffer); });
    return result;
}

qint16 CInt(double value) {
    if (std::isnan(value)) {
        platform::raiseError(platform::vberr::Overflow);
    }
    const double rounded = std::nearbyint(value); // the default rounding mode is half to even
    if (rounded < -32768.0 || rounded > 32767.0) {
        platform::raiseError(platform::vberr::Overflow);
    }
    return qint16(rounded);
}

double Val(const QString &text) {
    QString compact;
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
            c != QLatin1Char('\r')) {
            compact += c;
        }
    }
    if (compact.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+"));
        const auto m = hex.match(compact.mid(2));
        return m.hasMatch() ? double(m.captured().toLongLong(nullptr, 16)) : 0.0;
    }
    if (compact.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        static const QRegularExpression oct(QStringLiteral("^[0-7]+"));
        const auto m = oct.match(compact.mid(2));
        return m.hasMatch() ? double(m.captured().toLongLong(nullptr, 8)) : 0.0;
    }
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eEdD][+-]?\\d+)?"));
    const auto m = number.match(compact);
    if (!m.hasMatch()) {
        return 0.0;
    }
    QString digits = m.captured();
    digits.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    return digits.toDouble();
}

} // namespace core
