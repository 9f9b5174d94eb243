// Kestrova's option loader: reads its rows of the settings table and never writes the file.
#include "download_handler/Kestrova.h"

#include "core/ProgramSettings.h"
#include "core/Win32ini.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/WinPath.h"

namespace download_handler {

using platform::silently;

namespace {

/// What Kestrova does with a folder once it is read.
enum class FolderRule {
    None,            ///< not a folder, or a folder Kestrova does not make
    MakeWhenMissing, ///< made when missing (the table's rule: one level, failure ignored)
    CheckArchives,   ///< the default archive folder: checked, offered, made current
};

struct KestrovaKey {
    const char16_t *key;
    FolderRule rule;
};

// Kestrova's keys in the order it reads them; their sections, types and defaults are the
// table's.
constexpr KestrovaKey KestrovaKeys[] = {
    {u"PathOfProgram", FolderRule::None},
    {u"TempDir", FolderRule::MakeWhenMissing}, // every install, readme and run copies into it
    {u"DefaultDirectory", FolderRule::CheckArchives},
    // Made when missing, so that the extraction dialog opens on it (and not on the nearest
    // folder that exists, the program folder on a fresh machine).
    {u"DefaultExtractDirectory", FolderRule::MakeWhenMissing},
    {u"ModeForZIP", FolderRule::None},
    {u"ModeForEXE", FolderRule::None},
    {u"CopyZIP", FolderRule::None},
    {u"CopyEXE", FolderRule::None},
    {u"EXEFolder", FolderRule::MakeWhenMissing}, // "c:\downloads\" first
    {u"ZIPFolder", FolderRule::MakeWhenMissing},
    {u"RenameOption", FolderRule::None},
};

// The default archive folder: only a name with a drive is looked at; an existing folder
// becomes the current one, a missing one is offered.
void checkDefaultDirectory(const core::ProgramSetting &setting, core::ProgramOptionsType &o) {
    const QString &folder = o.DefaultDirectory;
    if (folder.mid(1, 1) != QLatin1String(":")) {
        form_runtime::MsgBox(QStringLiteral("Default ZIP file Folder name invalid, please reset "
                                            "it in your Options."),
                             vb::vbOKOnly);
        return;
    }
    if (!platform::FolderExists(folder)) {
        const int answer = form_runtime::MsgBox(
            QStringLiteral("Default Zip file Folder ") + QLatin1Char('"') + folder +
                QLatin1Char('"') + QStringLiteral(" does not exist do you want to create it?"),
            vb::vbYesNo);
        if (answer != vb::vbYes) {
            return;
        }
        core::createSettingFolder(setting, o, false);
    }
    silently([&] { platform::ChDir(folder); });
}

} // namespace

void LoadOptions() {
    core::ProgramOptionsType &o = core::ZipDeclare.ProgramOptions;
    QString section;
    for (const KestrovaKey &key : KestrovaKeys) {
        const core::ProgramSetting *setting = core::findSetting(QStringView(key.key));
        if (!setting) {
            continue;
        }
        if (section != QStringView(setting->section)) {
            section = QString::fromUtf16(setting->section);
            core::SetIniSection(section, QString::fromUtf16(core::SettingsFileName));
        }
        core::readSetting(*setting, o);
        switch (key.rule) {
        case FolderRule::None:
            break;
        case FolderRule::MakeWhenMissing:
            core::createSettingFolder(*setting, o, false);
            break;
        case FolderRule::CheckArchives:
            checkDefaultDirectory(*setting, o);
            break;
        }
    }
}

} // namespace download_handler
