/*
 * Wraps the shell's open and start calls and turns the case of a Windows program with no Wine into
 * an offer to open that program's folder. ShellOpenFile and startProgram both send that case to
 * offerFolderOfWindowsProgram: the first when the shell returns BadFormat, the second when Shell
 * throws WineMissing. startProgram also notes each program it starts, with its working folder,
 * through noteProgramStarted.
 */
#include "core/web_pg.h"

#include "core/WorkFolder.h"
#include "form_runtime/MsgBox.h"
#include "platform/Guard.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"

#include <QWidget>

namespace core {

namespace {
// The window pointer's value stands as the owner handle passed to the shell; a null window gives
// 0.
quintptr handleOf(QWidget *window) {
    return reinterpret_cast<quintptr>(window);
}

QString folderPartOf(const QString &path) {
    // A backslash at index 2 keeps the root with its backslash: "C:\SETUP.EXE" gives "C:\", and
    // "C:\A\B.EXE" gives "C:\A". A path with no backslash gives "".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    if (slash < 0) {
        return QString();
    }
    return slash == 2 ? path.left(3) : path.left(slash);
}
} // namespace

long ShellOpenFile(const QString &Folder, const QString &File, QWidget *OwnerWindow) {
    long result = 0;
    platform::guarded([&] {
        result = platform::ShellExecuteA(handleOf(OwnerWindow), QString(), File, QString(), Folder,
                                         platform::SW_SHOWNORMAL);
    });
    if (result == platform::se::BadFormat) {
        platform::guarded([&] {
            // A file with no drive letter and no leading backslash is joined to a non-empty
            // Folder, adding a backslash between them if missing. The full Windows path is then
            // offered.
            const bool relative = platform::driveLetterOf(File).isNull() &&
                                  !File.startsWith(QLatin1Char('\\')) && !Folder.isEmpty();
            const QString path =
                relative
                    ? (Folder.endsWith(QLatin1Char('\\')) ? Folder : Folder + QLatin1Char('\\')) +
                          File
                    : File;
            offerFolderOfWindowsProgram(platform::fullWindowsPath(path), OwnerWindow);
        });
    }
    return result;
}

long OpenWebPage(const QString &Target, QWidget *OwnerWindow) {
    return platform::ShellExecuteA(handleOf(OwnerWindow), QString(), Target, QString(),
                                   QStringLiteral("c:\\"), platform::SW_SHOWNORMAL);
}

qint64 startProgram(const QString &commandLine, const QString &folder, QWidget *owner,
                    int windowStyle) {
    try {
        const qint64 pid = platform::Shell(commandLine, windowStyle, folder);
        // A program working in the work folder keeps it from removal until it ends.
        noteProgramStarted(folder, pid);
        return pid;
    } catch (const platform::WineMissing &missing) {
        offerFolderOfWindowsProgram(missing.program(), owner);
        return 0;
    }
}

bool offerFolderOfWindowsProgram(const QString &program, QWidget *owner) {
    const qsizetype slash = program.lastIndexOf(QLatin1Char('\\'));
    // When there is no backslash, slash is -1 and mid(0) takes the whole string as the name.
    const QString name = platform::hostSpelling(program.mid(slash + 1));
    const int answer = form_runtime::MsgBox(
        name + QStringLiteral(" is a Windows program. Running it needs Wine, which is not "
                              "installed on this computer. Open the folder that holds it?"),
        vb::vbYesNo | vb::vbExclamation);
    if (answer != vb::vbYes) {
        return false;
    }
    const QString folder = folderPartOf(program);
    // A shell result of 32 or less counts as failure to open the folder.
    if (platform::ShellExecuteA(handleOf(owner), QStringLiteral("open"), folder, QString(),
                                QString(), platform::SW_SHOWNORMAL) <= 32) {
        form_runtime::MsgBox(QStringLiteral("The folder ") + platform::hostSpelling(folder) +
                                 QStringLiteral(" could not be opened."),
                             vb::vbOKOnly | vb::vbExclamation);
    }
    return true;
}

} // namespace core
