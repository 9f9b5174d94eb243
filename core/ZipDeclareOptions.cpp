// Program options of module ZipDeclare: loading and saving them through the settings table,
// the defaults, applying them to the ZIP engine, the stored form of the password and the
// main window's padlock.
#include "core/ProgramSettings.h"
#include "core/Win32ini.h"
#include "core/ZipDeclare.h"

#include "form_runtime/MsgBox.h"
#include "platform/DataProtection.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QLabel>
#include <QPixmap>

// The padlock is icon 103 of the main window's artwork.
static QPixmap padlockPicture() {
    // Registers the "window" resource set so the ":/window/..." path can be found. If that image
    // is absent, the pixmap is null and the padlock shows nothing.
    Q_INIT_RESOURCE(window);
    return QPixmap(QStringLiteral(":/window/images/icon103.png"));
}

namespace core {

using platform::guarded;

namespace {

const QString settingsFile() {
    return QString::fromUtf16(SettingsFileName);
}

/// Selects the section of setting unless it is the one selected last.
void selectSectionOf(const ProgramSetting &setting, QString &selected) {
    // `selected` carries the last section through one loop over the settings. A run of settings in
    // the same section therefore calls SetIniSection only once, and the first setting of each new
    // section switches it.
    const QString section = QString::fromUtf16(setting.section);
    if (section != selected) {
        selected = section;
        SetIniSection(section, settingsFile());
    }
}

} // namespace

void LoadOptions() {
    ProgramOptionsType &o = ZipDeclare.ProgramOptions;
    QString section;
    for (const ProgramSetting &setting : ProgramSettings()) {
        selectSectionOf(setting, section);
        // readSetting gets a pointer to PasswordUnreadable, so loading can change that flag as
        // well as the options.
        readSetting(setting, o, &ZipDeclare.PasswordUnreadable);
        createSettingFolder(setting, o, false);
    }
}

bool SaveOptions() {
    const ProgramOptionsType &o = ZipDeclare.ProgramOptions;
    bool allWritten = true;
    QString section;
    for (const ProgramSetting &setting : ProgramSettings()) {
        // Settings not marked saved are skipped entirely and have no effect on the result.
        if (!setting.saved) {
            continue;
        }
        selectSectionOf(setting, section);
        const QString key = QString::fromUtf16(setting.key);
        qint16 written = 0;
        // A write that throws is reported by guarded and leaves written at 0, so it counts as a
        // failure just like a write that returns 0.
        guarded([&] {
            // Flag settings read their bool member through the pointer-to-member held in field;
            // every other type writes the text from storedText.
            written =
                setting.type == SettingType::Flag
                    ? WriteIniFlag(
                          key, BoolToInt(o.*std::get<bool ProgramOptionsType::*>(setting.field)))
                    : WriteIniString(key, storedText(setting, o));
        });
        // A successful write of the Password setting is the only thing here that clears
        // PasswordUnreadable.
        if (written == 0) {
            allWritten = false;
        } else if (setting.type == SettingType::Password) {
            // The file now holds the password in effect.
            ZipDeclare.PasswordUnreadable = false;
        }
    }
    // True only when every saved setting was written. One failed write does not stop the writes
    // after it.
    return allWritten;
}

void SetDefaultOptions() {
    ProgramOptionsType &o = ZipDeclare.ProgramOptions;
    // Two passes: every default is set before any folder is created, so createSettingFolder sees
    // the complete default options.
    for (const ProgramSetting &setting : ProgramSettings()) {
        if (setting.resetByDefaults) {
            setDefault(setting, o);
        }
    }
    for (const ProgramSetting &setting : ProgramSettings()) {
        if (setting.resetByDefaults) {
            createSettingFolder(setting, o, true);
        }
    }
}

bool PasswordReadyForAdding() {
    // Adding goes ahead unless encryption is on and the stored password could not be read; only in
    // that case is the message shown and false returned.
    if (!ZipDeclare.ProgramOptions.EncryptFiles || !ZipDeclare.PasswordUnreadable) {
        return true;
    }
    form_runtime::MsgBox(
        QStringLiteral("The stored password could not be read; set it again in Options."),
        vb::vbOKOnly | vb::vbExclamation);
    return false;
}

void ShowEncryptionState() {
    QLabel *padlock = ZipDeclare.Encrypting;
    if (!padlock) {
        return;
    }
    // An empty QPixmap clears the label when encryption is off.
    padlock->setPixmap(ZipDeclare.ProgramOptions.EncryptFiles ? padlockPicture() : QPixmap());
}

void ApplyZipOptions() {
    const ProgramOptionsType &o = ZipDeclare.ProgramOptions;
    // engine() raises ObjectVariableNotSet when MainXz is null. Each setter below is guarded on
    // its own, so with no engine every step reports its own error, and ChDir and the help file are
    // still set.
    auto engine = []() -> ZipEngine & {
        if (!ZipDeclare.MainXz) {
            platform::raiseError(platform::vberr::ObjectVariableNotSet, QStringLiteral("MainXz"));
        }
        return *ZipDeclare.MainXz;
    };
    guarded([&] { engine().setPackingLevel(o.CompressionRatio); });
    guarded([&] { engine().setUseScratchFile(o.TemporaryFile); });
    guarded([&] { engine().setScratchFolder(o.TempDir); });
    // When encryption is off, an empty password is passed to the engine.
    guarded([&] { engine().setEntryPassword(o.EncryptFiles ? o.Password : QString()); });
    guarded([&] { engine().setTargetFolder(o.DefaultExtractDirectory); });
    guarded([&] { engine().setAddHiddenFiles(false); });
    guarded([&] { engine().setSubfolderSwitchA(false); });
    guarded([&] { engine().setUseStoredPaths(false); });
    guarded([&] { engine().setSubfolderSwitchB(false); });
    guarded([&] { platform::ChDir(o.DefaultDirectory); });
    // The help file name is appended to PathOfProgram as it stands, with no separator added.
    ZipDeclare.HelpFile = o.PathOfProgram + QStringLiteral("BRANNOWAY.HLP");
}

// Empty text gives empty text in both directions. To the stored form the text is always protected.
// From the stored form, only recognised protected text is unprotected, a failed unprotect gives
// empty text, and any other text passes through unchanged.
QString ConvertPassword(const QString &Text, bool ToStored) {
    if (Text.isEmpty()) {
        return QString();
    }
    if (ToStored) {
        return platform::protectSecret(Text);
    }
    if (platform::isProtectedSecret(Text)) {
        return platform::unprotectSecret(Text).value_or(QString());
    }
    return Text;
}

} // namespace core
