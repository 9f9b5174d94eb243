#include "core/ProgramFolder.h"

#include "core/UniError.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/ProgramLinks.h"
#include "platform/WinPath.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace core {

using platform::guarded;
using platform::silently;

namespace {

QString programFolder() {
    return QString::fromUtf16(ProgramFolder);
}

// True when the folder is there (made now or before); a failure to make it is reported.
bool makeProgramFolder() {
    const QString folder = programFolder();
    if (!platform::FolderExists(folder)) {
        guarded([&] { platform::MkDir(folder.left(folder.size() - 1)); });
    }
    return platform::FolderExists(folder);
}

void linkProgramFrom(const QString &executableFolder, const QString &name) {
    const QFileInfo executable(executableFolder + QLatin1Char('/') + name);
    if (!executable.isFile() || !executable.isExecutable()) {
        return;
    }
    guarded([&] { platform::linkProgram(programFolder(), name, executable.canonicalFilePath()); });
}

// Puts the help file beside the programs. One that cannot be written is named in the message,
// with the text of its error: the help shown afterwards is an older or a damaged one.
void installHelp() {
    try {
        InstallHelpFile(programFolder());
    } catch (const platform::RuntimeError &error) {
        const QString known = ReportErrorText(error.number());
        form_runtime::MsgBox(
            QStringLiteral("The help file %1 cannot be written: %2")
                .arg(error.detail(), known.isNull()
                                         ? QStringLiteral("Error Number %1").arg(error.number())
                                         : known),
            known.isNull() ? vb::vbExclamation : vb::vbCritical);
    }
}

void enterFolder(const QString &folder) {
    guarded([&] { platform::ChDrive(folder); });
    guarded([&] { platform::ChDir(folder); });
}

} // namespace

bool checkMachineFolder() {
    if (platform::prefixKnown()) {
        return true;
    }
    const QString text = form_runtime::applicationTitle() +
                         QStringLiteral(" cannot start: neither BRANNOWAY_PREFIX nor HOME is set, "
                                        "so there is no folder to keep its files in. Set "
                                        "BRANNOWAY_PREFIX to such a folder, or HOME to your home "
                                        "folder, and start it again.");
    std::fputs(qPrintable(text + u'\n'), stderr);
    std::fflush(stderr);
    silently([&] { form_runtime::MsgBox(text, vb::vbOKOnly | vb::vbCritical); });
    return false;
}

void declareOwnPrograms() {
    platform::declareProgramLinks(programFolder(), {QString::fromUtf16(BrannowayProgramName),
                                                    QString::fromUtf16(KestrovaProgramName)});
}

void prepareProgramFolder(const QString &executableFolder) {
    declareOwnPrograms();
    const QString executables =
        executableFolder.isEmpty() ? QCoreApplication::applicationDirPath() : executableFolder;
    if (!makeProgramFolder()) {
        // Reported already. The program still starts on its own drive, never in the folder
        // it was started from, whose files are the user's.
        silently([] { platform::ChDrive(QStringLiteral("C:")); });
        silently([] { platform::ChDir(QStringLiteral("C:\\")); });
        return;
    }
    linkProgramFrom(executables, QString::fromUtf16(BrannowayProgramName));
    linkProgramFrom(executables, QString::fromUtf16(KestrovaProgramName));
    // The help file BRANNOWAY.HLP (and the documentation file it names) beside the programs.
    installHelp();
    enterFolder(programFolder());
}

} // namespace core
