// Shared path, file-dialog and system-folder helpers of module ZipDeclare.
#include "core/ZipDeclare.h"

#include "core/CommonDialog.h"
#include "core/ProgramFolder.h"
#include "core/WorkFolder.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QDir>

namespace core {

using platform::guarded;
using platform::silently;

// Only a backslash splits the path, so a path written with forward slashes, such as "C:/a/b.zip",
// has no folder part and gives "".
QString GetFolderPart(const QString &Path) {
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('\\'));
    return slash < 0 ? QString() : Path.left(slash);
}

// A path ending in "\" gives "" here because mid starts just past the last character.
QString GetFileNamePart(const QString &Path) {
    const qsizetype slash = Path.lastIndexOf(QLatin1Char('\\'));
    return slash < 0 ? QString() : Path.mid(slash + 1);
}

// Only one "\" is checked on each side. "C:\T\" with "\A.TXT" drops the name's leading "\" and
// gives "C:\T\A.TXT". "C:\T" with "A.TXT" gets one inserted. "C:\T\\" keeps both of its own.
QString InFolder(const QString &folder, const QString &name) {
    if (folder.isEmpty()) {
        return name;
    }
    const bool folderEnds = folder.endsWith(QLatin1Char('\\'));
    const bool nameStarts = name.startsWith(QLatin1Char('\\'));
    if (folderEnds && nameStarts) {
        return folder + name.mid(1);
    }
    return folderEnds || nameStarts ? folder + name : folder + QLatin1Char('\\') + name;
}

namespace {

// The canonical host path of a Windows path (symbolic links resolved); empty when it does not
// exist or cannot be named.
QString canonicalHostPath(const QString &winPath) {
    // If the conversion or lookup inside silently does not finish, canonical stays empty, and
    // every caller reads empty as no match.
    QString canonical;
    silently([&] { canonical = platform::host::canonicalPath(platform::toHostPath(winPath)); });
    return canonical;
}

// Upper-casing makes the textual comparisons ignore case. A failed conversion gives "", which
// callers skip.
QString fullUpperPath(const QString &winPath) {
    QString full;
    silently([&] { full = platform::fullWindowsPath(winPath).toUpper(); });
    return full;
}

// True when path is base or lies below it.
bool isSameOrBelow(const QString &path, const QString &base) {
    // There are two tests: first the full Windows paths as text, then the canonical host paths, so
    // links and mapped drives count too. Adding the separator to base keeps "C:\TEMP2" from
    // counting as below "C:\TEMP".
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

// The text test catches "D:\" and its spellings. The loop catches a folder that a link or mapping
// makes the same object as a ready drive's root.
bool isAnyDriveRoot(const QString &folder) {
    if (platform::isDriveRoot(fullUpperPath(folder))) {
        return true;
    }
    const QString host = canonicalHostPath(folder);
    if (host.isEmpty()) {
        return false;
    }
    for (const platform::DriveInfo &drive : platform::drives()) {
        if (drive.ready && platform::host::canonicalPath(drive.hostRoot) == host) {
            return true;
        }
    }
    return false;
}

} // namespace

// The cheapest test runs first. Only the last test needs both paths to exist, so a missing path
// can match only as text.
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

// With no engine or no open archive, archive is empty and isSamePath returns false.
bool isOpenArchive(const QString &path) {
    const QString archive = ZipDeclare.MainXz ? ZipDeclare.MainXz->ArchivePath() : QString();
    return isSamePath(path, archive);
}

// Only ASCII letters count as drive letters. "C:" alone is too short, and "C:temp" fails on its
// third character.
bool isFullPathWithDrive(const QString &path) {
    return path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 128 &&
           path[1] == QLatin1Char(':') && path[2] == QLatin1Char('\\');
}

namespace {

// The program folder and what lies below it hold the programs, the help file with its index and
// the default folders; only the default temporary folder there is one for temporary files.
bool isInProgramFolder(const QString &folder, const ProgramOptionsType &options) {
    // Both the fixed program folder and the one in the options are checked, since either may
    // differ from the other.
    for (const QString &program : {QString::fromUtf16(ProgramFolder), options.PathOfProgram}) {
        if (program.trimmed().isEmpty() || isAnyDriveRoot(program)) {
            continue; // a drive as the program folder is refused as a drive already
        }
        // Only the default temporary folder itself is allowed. "...\temp\x" is below the program
        // folder but not the same path, so it is still protected.
        if (isSameOrBelow(folder, program) &&
            !isSamePath(folder, InFolder(program, QStringLiteral("temp\\")))) {
            return true;
        }
    }
    return false;
}

} // namespace

// The checks run from cheapest to costliest. An empty folder returns false before anything else,
// and a relative one is refused before any lookup on disk.
bool isProtectedFolder(const QString &folder, const ProgramOptionsType &options) {
    if (folder.trimmed().isEmpty()) {
        return false;
    }
    if (!isFullPathWithDrive(folder.trimmed())) {
        return true;
    }
    if (isAnyDriveRoot(folder) || isSameOrBelow(folder, GetWindowsDir())) {
        return true;
    }
    // The home folder is turned from a host path into Windows form so that isSamePath compares
    // like with like.
    if (isSamePath(folder, platform::toWindowsPath(platform::hostNameOfText(QDir::homePath())))) {
        return true;
    }
    // Empty option folders never match here, because isSamePath returns false for an empty side.
    for (const QString &kept : {options.DefaultDirectory, options.DefaultExtractDirectory,
                                options.ZIPFolder, options.EXEFolder}) {
        if (isSamePath(folder, kept)) {
            return true;
        }
    }
    return isInProgramFolder(folder, options) || isInWorkFolder(folder);
}

// The two CRs put a blank line between the reason and the advice in the box.
QString tempFolderRefusalText(const QString &folder) {
    return QStringLiteral("The temporary folder ") + folder +
           QStringLiteral(" is not used: it is not a full path with a drive, or it is a drive, "
                          "the Windows folder, the program folder or a folder in it, your home "
                          "folder, a work folder of the programs, or one of your archive, "
                          "extraction and download folders.") +
           QStringLiteral("\r\r") +
           QStringLiteral("Choose a folder of its own for temporary files in the options.");
}

namespace {

constexpr int MaxInstallFolders = 9999;

QString installFolderName(int n) {
    return QStringLiteral("install-%1").arg(n);
}

} // namespace

// Any name already taken by a file or a folder is skipped. With install-1 and install-3 present,
// install-2 is made and returned. If all 9999 numbers are taken, the call raises with the work
// folder as its detail.
QString NewInstallFolder() {
    const QString folder = WorkFolder();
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

// An empty TempDir counts as nothing to do, not as a refusal, so it returns true. The protection
// test runs before WorkFolder, so nothing is ever made inside a refused folder.
bool ClearTempFolder(bool reportRefusal) {
    const QString folder = ZipDeclare.ProgramOptions.TempDir;
    if (folder.isEmpty()) {
        return true;
    }
    if (isProtectedFolder(folder)) {
        if (reportRefusal) {
            form_runtime::MsgBox(tempFolderRefusalText(folder), vb::vbExclamation | vb::vbOKOnly);
        }
        return false;
    }
    // Made when missing (or when TempDir changed); a TempDir that cannot hold it has nothing
    // of this program's to clear, and the command that needs the folder reports why.
    silently([] { WorkFolder(); });
    EmptyWorkFolder();
    RemoveAbandonedWorkFolders(folder);
    return true;
}

// For example, "A\rB\r\r" splits into "A", "B", "", "" and counts 2. More than 32767 pieces raise
// Overflow inside guarded, which leaves count at 0. Both that case and an empty list return 1.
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
    return count == 0 ? qint16(1) : count;
}

qint16 BoolToInt(int Flag) {
    return Flag != 0 ? 1 : 0;
}

namespace {
// The dialog is made on first use with the main window's filter and extension, and the same one is
// reused for the rest of the run.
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

// FileName is cleared first, so a cancel or an unlisted Mode returns "". Each step is guarded on
// its own, so a failed ChDrive still lets ChDir and the dialog run.
QString ChooseZipFile(int Mode) {
    CommonDialog *dialog =
        ZipDeclare.SelectZipDialog ? ZipDeclare.SelectZipDialog : &fallbackZipDialog();
    const QString folder = ZipDeclare.ProgramOptions.DefaultDirectory;
    dialog->FileName.clear();
    guarded([&] { platform::ChDrive(folder); });
    guarded([&] { platform::ChDir(folder); });
    guarded([&] {
        if (!ZipDeclare.SelectFilesDialog) {
            platform::raiseError(platform::vberr::ObjectVariableNotSet);
        }
        ZipDeclare.SelectFilesDialog->InitDir.clear();
    });
    dialog->Flags = 4108;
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
    return dialog->FileName;
}

namespace {
// The result is cut at the first NUL by textUpToNul. A buffer the call leaves all NUL gives "".
constexpr unsigned FolderBufferSize = 145;

QString textUpToNul(const QString &buffer) {
    const qsizetype nul = buffer.indexOf(QChar(0));
    return nul < 0 ? buffer : buffer.left(nul);
}
} // namespace

QString GetSystemDir() {
    QString buffer(FolderBufferSize, QChar(0));
    platform::GetSystemDirectoryA(buffer, FolderBufferSize);
    return textUpToNul(buffer);
}

QString GetWindowsDir() {
    QString buffer(FolderBufferSize, QChar(0));
    platform::GetWindowsDirectoryA(buffer, FolderBufferSize);
    return textUpToNul(buffer);
}

} // namespace core
