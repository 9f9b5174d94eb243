#pragma once

/// @file
/// The table of the settings keys of "BRANWY.INI": for every option its section, key, stored
/// form, default and the folder made for it. LoadOptions, the options dialog's Save and Set
/// Defaults all walk this one table, so a key is named, typed and defaulted in one place.
/// A loader that needs only some of the keys (Kestrova's) finds its rows with findSetting() and
/// reads each with readSetting(), applying its own folder rules.

#include "core/ZipDeclare.h"

#include <QString>
#include <QStringView>

#include <span>
#include <variant>

namespace core {

/// How a setting is stored and read.
enum class SettingType {
    Text,          ///< text as stored; missing or empty gives the default
    Flag,          ///< "true"/"false" (read by GetIniFlag); missing gives the default
    ProgramFolder, ///< PathOfProgram: empty gives the current folder; always ends in "\"
    Left,          ///< Xpos: decimal twips, rounded; 0 centres the main window horizontally
    Top,           ///< Ypos: the same vertically
    Level,         ///< CompressionRatio: decimal, rounded down; 0 reads as 6, "999" is level 0
    Password,      ///< the protected form of the password (ConvertPassword)
};

/// The option field a setting fills.
using SettingField = std::variant<QString ProgramOptionsType::*, bool ProgramOptionsType::*,
                                  qint16 ProgramOptionsType::*>;

/// One row of the table.
struct ProgramSetting {
    const char16_t *section; ///< "Options" or "Kestrova"
    const char16_t *key;     ///< the key, spelt as written
    SettingType type;
    SettingField field;
    /// Text and Level: the default text ("" none); for a folder under the program folder, the
    /// part after PathOfProgram ("temp\").
    const char16_t *defaultText = u"";
    bool defaultFlag = false;              ///< Flag: the default
    bool underProgram = false;             ///< the default is PathOfProgram & defaultText
    bool createFolder = false;             ///< the folder is created when missing (one level)
    const char16_t *createFirst = nullptr; ///< made before the folder itself when it is missing
    bool trimmedOnSave = false;            ///< Save writes the text trimmed
    /// A value that is not a full path with a drive is not used: the default is, and the user
    /// is told so once a run.
    bool fullPathOnly = false;
    bool saved = true;           ///< written by the options dialog's Save (not Xpos, Ypos)
    bool resetByDefaults = true; ///< Set Defaults restores it (not PathOfProgram, Password...)
};

/**
 * Every settings key in the order the options dialog's Save writes it (a new settings file
 * lists its keys in this order): [Options] PathOfProgram, Xpos, Ypos (read here, written only
 * by the main window), CompressionRatio, TemporaryFile, UseLastFile, TempDir,
 * IncludeDirectories, IncludeHidden, IncludeFolderName, DefaultDirectory,
 * DefaultExtractDirectory, EncryptFiles, Password; [Kestrova] ModeForZIP, ModeForEXE, CopyEXE,
 * CopyZIP, EXEFolder, ZIPFolder, RenameOption.
 */
std::span<const ProgramSetting> ProgramSettings();

/// The row of key (compared without regard to case); null when there is none.
const ProgramSetting *findSetting(QStringView key);

/// Read buffer of the Password key. The protected form of an 80-character password of any
/// script is at most 490 characters, far more than the 254 of an ordinary read.
inline constexpr int PasswordReadBuffer = 1024;

/**
 * Reads one setting of the current section into options, with its default. The rules of
 * each type are those of LoadOptions; a read that fails its number conversion leaves the field
 * as it was, and nothing is reported. Folders are not created here (createSettingFolder).
 * Text defaults under the program folder use options.PathOfProgram as read before.
 * A Password row reports through passwordUnreadable (when given) that a protected value could
 * not be turned back into the password. A fullPathOnly row whose value is not a full path with
 * a drive ("..", "temp\", "C:temp") takes its default instead; the first time in a run a box
 * (exclamation, OK) names the value and the folder used, later loads say nothing.
 */
void readSetting(const ProgramSetting &setting, ProgramOptionsType &options,
                 bool *passwordUnreadable = nullptr);

/// The default value of a Text, Flag or Level setting, as Set Defaults puts it in.
void setDefault(const ProgramSetting &setting, ProgramOptionsType &options);

/**
 * Creates the folder of a setting that has one, when no file or folder of that path exists:
 * first createFirst (when missing), then the folder itself, one level each. report false
 * ignores failure (LoadOptions); report true passes a run-time error to ReportError (Set
 * Defaults) and goes on.
 */
void createSettingFolder(const ProgramSetting &setting, const ProgramOptionsType &options,
                         bool report);

/**
 * The text Save writes for a setting: texts as held (TempDir trimmed), flags "true"/"false",
 * level 0 as "999", the password trimmed and protected (raises the data-protection error when
 * the password cannot be protected: it is never written in clear).
 */
QString storedText(const ProgramSetting &setting, const ProgramOptionsType &options);

} // namespace core
