// The settings table of "BRANWY.INI" and the rules that read, default, store and make the
// folders of one setting.
#include "core/ProgramSettings.h"

#include "core/Win32ini.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/DataProtection.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <cmath>

namespace core {

using platform::guarded;
using platform::silently;

namespace {

using O = ProgramOptionsType;
using T = SettingType;

// clang-format off
const ProgramSetting Table[] = {
    {.section = u"Options", .key = u"PathOfProgram", .type = T::ProgramFolder,
     .field = &O::PathOfProgram, .resetByDefaults = false},
    {.section = u"Options", .key = u"Xpos", .type = T::Left, .field = &O::Xpos,
     .saved = false, .resetByDefaults = false},
    {.section = u"Options", .key = u"Ypos", .type = T::Top, .field = &O::Ypos,
     .saved = false, .resetByDefaults = false},
    {.section = u"Options", .key = u"CompressionRatio", .type = T::Level,
     .field = &O::CompressionRatio, .defaultText = u"6"},
    {.section = u"Options", .key = u"TemporaryFile", .type = T::Flag,
     .field = &O::TemporaryFile, .defaultFlag = false},
    {.section = u"Options", .key = u"UseLastFile", .type = T::Flag, .field = &O::UseLastFile,
     .defaultFlag = true},
    {.section = u"Options", .key = u"TempDir", .type = T::Text, .field = &O::TempDir,
     .defaultText = u"temp\\", .underProgram = true, .createFolder = true,
     .trimmedOnSave = true, .fullPathOnly = true},
    {.section = u"Options", .key = u"IncludeDirectories", .type = T::Flag,
     .field = &O::IncludeDirectories, .defaultFlag = true},
    {.section = u"Options", .key = u"IncludeHidden", .type = T::Flag,
     .field = &O::IncludeHidden, .defaultFlag = true},
    {.section = u"Options", .key = u"IncludeFolderName", .type = T::Flag,
     .field = &O::IncludeFolderName, .defaultFlag = false},
    {.section = u"Options", .key = u"DefaultDirectory", .type = T::Text,
     .field = &O::DefaultDirectory, .defaultText = u"archives\\", .underProgram = true,
     .createFolder = true},
    {.section = u"Options", .key = u"DefaultExtractDirectory", .type = T::Text,
     .field = &O::DefaultExtractDirectory, .defaultText = u"unzipped\\", .underProgram = true,
     .createFolder = true},
    {.section = u"Options", .key = u"EncryptFiles", .type = T::Flag, .field = &O::EncryptFiles,
     .defaultFlag = false},
    {.section = u"Options", .key = u"Password", .type = T::Password, .field = &O::Password,
     .resetByDefaults = false},
    {.section = u"Kestrova", .key = u"ModeForZIP", .type = T::Text, .field = &O::ModeForZIP,
     .defaultText = u"Prompt"},
    {.section = u"Kestrova", .key = u"ModeForEXE", .type = T::Text, .field = &O::ModeForEXE,
     .defaultText = u"Prompt"},
    {.section = u"Kestrova", .key = u"CopyEXE", .type = T::Flag, .field = &O::CopyEXE,
     .defaultFlag = true},
    {.section = u"Kestrova", .key = u"CopyZIP", .type = T::Flag, .field = &O::CopyZIP,
     .defaultFlag = true},
    {.section = u"Kestrova", .key = u"EXEFolder", .type = T::Text, .field = &O::EXEFolder,
     .defaultText = u"c:\\downloads\\exe\\", .createFolder = true,
     .createFirst = u"c:\\downloads\\"},
    {.section = u"Kestrova", .key = u"ZIPFolder", .type = T::Text, .field = &O::ZIPFolder,
     .defaultText = u"c:\\downloads\\zip\\", .createFolder = true},
    {.section = u"Kestrova", .key = u"RenameOption", .type = T::Flag,
     .field = &O::RenameOption, .defaultFlag = false},
};
// clang-format on

QString text(const char16_t *s) {
    // A null pointer, such as a row with no createFirst, gives a null QString rather than a crash.
    return s ? QString::fromUtf16(s) : QString();
}

// Adds a backslash only when one is missing: "D:\Apps" becomes "D:\Apps\", and "C:\" stays as it
// is.
QString withBackslash(const QString &path) {
    return path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\');
}

// std::get throws std::bad_variant_access when V is not the row's field type, so Text,
// ProgramFolder and Password rows must point at QString fields, Flag rows at bool, and Left, Top
// and Level rows at qint16.
template <class V> V &fieldOf(const ProgramSetting &setting, ProgramOptionsType &options) {
    return options.*std::get<V ProgramOptionsType::*>(setting.field);
}
template <class V>
const V &fieldOf(const ProgramSetting &setting, const ProgramOptionsType &options) {
    return options.*std::get<V ProgramOptionsType::*>(setting.field);
}

// Depends on PathOfProgram being read first, which is why it is the table's first row:
// "C:\BRANWY\" + "temp\" gives "C:\BRANWY\temp\".
QString defaultText(const ProgramSetting &setting, const ProgramOptionsType &options) {
    return setting.underProgram ? options.PathOfProgram + text(setting.defaultText)
                                : text(setting.defaultText);
}

/// Screen size in twips (VB's Screen.Width / Screen.Height).
QSize screenTwips() {
    // Gives 0 by 0 without a primary screen, so the centring then depends on the window size
    // alone.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return {};
    }
    const QRect r = screen->geometry();
    return {form_runtime::pixelsToTwips(r.width()), form_runtime::pixelsToTwipsY(r.height())};
}

/// Main window size in twips, its frame included once the window has one.
QSize mainformTwips() {
    // Gives 0 by 0 while ZipDeclare.Mainform is null, so the window is centred as if it had no
    // size.
    const QMainWindow *w = ZipDeclare.Mainform;
    if (!w) {
        return {};
    }
    const QRect frame = w->frameGeometry();
    return {form_runtime::pixelsToTwips(frame.width()),
            form_runtime::pixelsToTwipsY(frame.height())};
}

/// Makes folder (one level) unless a file or folder of that path exists.
void makeFolderIfMissing(const QString &folder) {
    // An existing file of that name also stops the call, so MkDir is never tried over a file.
    if (platform::FolderExists(folder) || platform::FileExists(folder)) {
        return;
    }
    QString path = folder;
    // Removes trailing backslashes so MkDir gets a bare folder name: "c:\downloads\" becomes
    // "c:\downloads". A drive root such as "C:\" and a lone "\" are kept.
    while (path.endsWith(QLatin1Char('\\')) && !platform::isDriveRoot(path) && path.size() > 1) {
        path.chop(1);
    }
    // Makes one level only; a missing parent makes MkDir raise, which the caller's guarded or
    // silently wrapper handles.
    platform::MkDir(path);
}

/// A folder read as a relative path would be found from whatever folder is current: the
/// default is used, and the user hears of it once a run.
void replaceRelativeFolder(const ProgramSetting &setting, ProgramOptionsType &options,
                           QString &value) {
    // Kept for the message because the next line overwrites value with the default.
    const QString stored = value;
    value = defaultText(setting, options);
    if (ZipDeclare.RelativeTempDirTold) {
        return;
    }
    // The run-wide flag is set before the box, so a box that fails is not tried again on a later
    // load.
    ZipDeclare.RelativeTempDirTold = true;
    guarded([&] {
        form_runtime::MsgBox(QStringLiteral("The temporary folder \"") + stored +
                                 QStringLiteral("\" set in ") +
                                 QString::fromUtf16(SettingsFileName) +
                                 QStringLiteral(" is not a full path with a drive. The folder ") +
                                 value + QStringLiteral(" is used instead."),
                             vb::vbOKOnly | vb::vbExclamation);
    });
}

void readText(const ProgramSetting &setting, ProgramOptionsType &options) {
    QString &value = fieldOf<QString>(setting, options);
    // Reads the key from the section the ini module currently has selected; setting.section is not
    // consulted here.
    value = GetIniString(text(setting.key), QString());
    if (value.isEmpty()) {
        value = defaultText(setting, options);
    } else if (setting.fullPathOnly && !isFullPathWithDrive(value.trimmed())) {
        replaceRelativeFolder(setting, options, value);
    }
}

void readProgramFolder(const ProgramSetting &setting, ProgramOptionsType &options) {
    QString &value = fieldOf<QString>(setting, options);
    value = GetIniString(text(setting.key), QString());
    if (value.isEmpty()) {
        // The current folder of a drive root already ends in "\": no second one.
        silently([&] { value = withBackslash(platform::CurDir().trimmed()); });
    }
    value = withBackslash(value);
}

void readPosition(const ProgramSetting &setting, ProgramOptionsType &options) {
    qint16 &value = fieldOf<qint16>(setting, options);
    // A conversion that fails leaves the field's previous value in place. A stored 0 cannot be
    // kept, because it means "centre".
    silently([&] { value = CInt(Val(GetIniString(text(setting.key), QString()))); });
    if (value == 0) {
        silently([&] {
            // Example: a screen 12000 twips wide and a window 6000 twips wide give 12000/2 −
            // 6000/2 = 3000.
            value = setting.type == SettingType::Left
                        ? CInt(screenTwips().width() / 2.0 - mainformTwips().width() / 2.0)
                        : CInt(screenTwips().height() / 2.0 - mainformTwips().height() / 2.0);
        });
    }
}

void readLevel(const ProgramSetting &setting, ProgramOptionsType &options) {
    qint16 &value = fieldOf<qint16>(setting, options);
    silently([&] {
        // A missing key reads as the default "6". Because of floor, "6.9" gives 6 and "-0.5" gives
        // −1. A non-numeric or out-of-range value raises inside silently and leaves the field as
        // it was.
        const double level =
            std::floor(CDbl(GetIniString(text(setting.key), text(setting.defaultText))));
        if (level < -32768.0 || level > 32767.0) {
            platform::raiseError(platform::vberr::Overflow);
        }
        value = qint16(level);
    });
    // The order matters: 0 becomes the default 6 first, and only then does 999 become 0. Swapped,
    // a stored "999" would end up as 6.
    if (value == 0) {
        value = qint16(text(setting.defaultText).toInt());
    }
    if (value == 999) {
        value = 0;
    }
}

void readPassword(const ProgramSetting &setting, ProgramOptionsType &options, bool *unreadable) {
    QString &value = fieldOf<QString>(setting, options);
    // The larger buffer fits the long protected form. The text is trimmed before ConvertPassword
    // turns it back into the password.
    const QString stored = GetIniString(text(setting.key), QString(), PasswordReadBuffer).trimmed();
    value = ConvertPassword(stored, false);
    // An empty result means "unreadable" only when the stored text is in protected form, so an
    // empty key still reads as no password.
    if (unreadable) {
        *unreadable = value.isEmpty() && platform::isProtectedSecret(stored);
    }
}

} // namespace

// The span views the static table and stays valid for the whole run.
std::span<const ProgramSetting> ProgramSettings() {
    return Table;
}

// A linear, case-insensitive search that ignores the section. The keys in the table are all
// distinct, so at most one row matches.
const ProgramSetting *findSetting(QStringView key) {
    for (const ProgramSetting &setting : Table) {
        if (key.compare(QStringView(setting.key), Qt::CaseInsensitive) == 0) {
            return &setting;
        }
    }
    return nullptr;
}

void readSetting(const ProgramSetting &setting, ProgramOptionsType &options,
                 bool *passwordUnreadable) {
    // Each case reads a field of the type its row must declare; see fieldOf.
    switch (setting.type) {
    case SettingType::Text:
        readText(setting, options);
        break;
    case SettingType::Flag:
        fieldOf<bool>(setting, options) = GetIniFlag(text(setting.key), setting.defaultFlag);
        break;
    case SettingType::ProgramFolder:
        readProgramFolder(setting, options);
        break;
    case SettingType::Left:
    case SettingType::Top:
        readPosition(setting, options);
        break;
    case SettingType::Level:
        readLevel(setting, options);
        break;
    case SettingType::Password:
        readPassword(setting, options, passwordUnreadable);
        break;
    }
}

// Does not consult resetByDefaults. The rows that have it false (PathOfProgram, Xpos, Ypos,
// Password) are all of types left unchanged here anyway.
void setDefault(const ProgramSetting &setting, ProgramOptionsType &options) {
    switch (setting.type) {
    case SettingType::Text:
        // Rows under the program folder take the PathOfProgram the options hold at this moment.
        fieldOf<QString>(setting, options) = defaultText(setting, options);
        break;
    case SettingType::Flag:
        fieldOf<bool>(setting, options) = setting.defaultFlag;
        break;
    case SettingType::Level:
        fieldOf<qint16>(setting, options) = qint16(text(setting.defaultText).toInt());
        break;
    case SettingType::ProgramFolder:
    case SettingType::Left:
    case SettingType::Top:
    case SettingType::Password:
        break; // no default of their own: kept as they are
    }
}

void createSettingFolder(const ProgramSetting &setting, const ProgramOptionsType &options,
                         bool report) {
    if (!setting.createFolder) {
        return;
    }
    // Creates the folder the options currently name, which may be a user's value rather than the
    // default.
    const QString folder = fieldOf<QString>(setting, options);
    if (platform::FolderExists(folder) || platform::FileExists(folder)) {
        return;
    }
    // Chooses between guarded, which reports through ReportError, and silently, which ignores the
    // error, for each step.
    auto step = [report](auto &&work) {
        if (report) {
            guarded(work);
        } else {
            silently(work);
        }
    };
    // MkDir makes one level, so "c:\downloads\" is made before "c:\downloads\exe\". Each step runs
    // even if the one before it failed.
    if (setting.createFirst) {
        step([&] { makeFolderIfMissing(text(setting.createFirst)); });
    }
    step([&] { makeFolderIfMissing(folder); });
}

QString storedText(const ProgramSetting &setting, const ProgramOptionsType &options) {
    switch (setting.type) {
    case SettingType::Text:
    case SettingType::ProgramFolder: {
        const QString &value = fieldOf<QString>(setting, options);
        // ProgramFolder rows honour trimmedOnSave as well; in the table only TempDir sets it.
        return setting.trimmedOnSave ? value.trimmed() : value;
    }
    case SettingType::Flag:
        return fieldOf<bool>(setting, options) ? QStringLiteral("true") : QStringLiteral("false");
    case SettingType::Left:
    case SettingType::Top:
        return QString::number(fieldOf<qint16>(setting, options));
    case SettingType::Level: {
        const qint16 level = fieldOf<qint16>(setting, options);
        // Mirrors readLevel: level 0 is written as "999", because a stored "0" would read back as
        // 6.
        return level == 0 ? QStringLiteral("999") : QString::number(level);
    }
    case SettingType::Password:
        // The password is protected before it is written; an error raised by ConvertPassword
        // reaches Save's caller.
        return ConvertPassword(fieldOf<QString>(setting, options).trimmed(), true);
    }
    // Reached only for a value outside the enum.
    return QString();
}

} // namespace core
