// Kestrova's option loader: reads its part of "BRANWY.INI" and never writes it.
#include "download_handler/Kestrova.h"

#include "core/Win32ini.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/WinPath.h"

namespace download_handler {

using core::GetIniFlag;
using core::GetIniString;
using platform::silently;

namespace {

QString settingsFile() {
    return QString::fromUtf16(core::SettingsFileName);
}

QString withBackslash(const QString &path) {
    return path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\');
}

// A text key: its value, or fallback when it is missing or stored empty.
QString textOr(const QString &key, const QString &fallback) {
    const QString value = GetIniString(key, QString());
    return value.isEmpty() ? fallback : value;
}

// Makes folder (one level) when no file or folder of that name exists. A failure (a missing
// parent, a bad drive, no rights) leaves it missing, without a word.
void makeFolderIfMissing(const QString &folder) {
    silently([&] {
        if (platform::FolderExists(folder) || platform::FileExists(folder)) {
            return;
        }
        QString path = folder;
        while (path.endsWith(QLatin1Char('\\')) && path.size() > 1 &&
               !platform::isDriveRoot(path)) {
            path.chop(1);
        }
        platform::MkDir(path);
    });
}

// The default archive folder: only a name with a drive is looked at; an existing folder
// becomes the current one, a missing one is offered.
void checkDefaultDirectory(const QString &folder) {
    if (folder.mid(1, 1) != QLatin1String(":")) {
        form_runtime::MsgBox(QStringLiteral("Default ZIP file Folder name invalid, please reset "
                                            "it in your Options."),
                             vb::vbOKOnly);
        return;
    }
    if (platform::FolderExists(folder)) {
        silently([&] { platform::ChDir(folder); });
        return;
    }
    const int answer = form_runtime::MsgBox(
        QStringLiteral("Default Zip file Folder ") + QLatin1Char('"') + folder + QLatin1Char('"') +
            QStringLiteral(" does not exist do you want to create it?"),
        vb::vbYesNo);
    if (answer == vb::vbYes) {
        makeFolderIfMissing(folder);
        silently([&] { platform::ChDir(folder); });
    }
}

} // namespace

void LoadOptions() {
    core::ProgramOptionsType &o = core::ZipDeclare.ProgramOptions;

    core::SetIniSection(QStringLiteral("Options"), settingsFile());
    o.PathOfProgram = GetIniString(QStringLiteral("PathOfProgram"), QString());
    if (o.PathOfProgram.isEmpty()) {
        silently([&] { o.PathOfProgram = platform::CurDir().trimmed(); });
    }
    o.PathOfProgram = withBackslash(o.PathOfProgram);

    // The temporary folder is made when missing: every install, readme and program run copies
    // into it.
    o.TempDir = textOr(QStringLiteral("TempDir"), o.PathOfProgram + QStringLiteral("temp\\"));
    makeFolderIfMissing(o.TempDir);

    o.DefaultDirectory =
        textOr(QStringLiteral("DefaultDirectory"), o.PathOfProgram + QStringLiteral("archives\\"));
    checkDefaultDirectory(o.DefaultDirectory);

    o.DefaultExtractDirectory = textOr(QStringLiteral("DefaultExtractDirectory"),
                                       o.PathOfProgram + QStringLiteral("unzipped\\"));

    core::SetIniSection(QStringLiteral("Kestrova"), settingsFile());
    o.ModeForZIP = textOr(QStringLiteral("ModeForZIP"), QStringLiteral("Prompt"));
    o.ModeForEXE = textOr(QStringLiteral("ModeForEXE"), QStringLiteral("Prompt"));
    o.CopyZIP = GetIniFlag(QStringLiteral("CopyZIP"), true);
    o.CopyEXE = GetIniFlag(QStringLiteral("CopyEXE"), true);

    o.EXEFolder = textOr(QStringLiteral("EXEFolder"), QStringLiteral("c:\\downloads\\exe\\"));
    if (!platform::FolderExists(o.EXEFolder)) {
        makeFolderIfMissing(QStringLiteral("c:\\downloads\\"));
        makeFolderIfMissing(o.EXEFolder);
    }
    o.ZIPFolder = textOr(QStringLiteral("ZIPFolder"), QStringLiteral("c:\\downloads\\zip\\"));
    makeFolderIfMissing(o.ZIPFolder);

    o.RenameOption = GetIniFlag(QStringLiteral("RenameOption"), false);
}

} // namespace download_handler
