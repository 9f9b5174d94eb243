// Program options of module ZipDeclare: loading them from the settings file, applying them to
// the ZIP engine, and the stored form of the password.
#include "core/Win32ini.h"
#include "core/ZipDeclare.h"

#include "form_runtime/Runtime.h"
#include "platform/DataProtection.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <cmath>

namespace core {

using platform::guarded;
using platform::silently;

namespace {

const QString settingsFile() {
    return QString::fromUtf16(SettingsFileName);
}

QString withBackslash(const QString &path) {
    return path.endsWith(QLatin1Char('\\')) ? path : path + QLatin1Char('\\');
}

/// Creates folder (one level) when no file or folder of that name exists; failure ignored.
void createFolderIfMissing(const QString &folder) {
    silently([&] {
        if (platform::FolderExists(folder) || platform::FileExists(folder)) {
            return;
        }
        QString path = folder;
        while (path.endsWith(QLatin1Char('\\')) && !platform::isDriveRoot(path) &&
               path.size() > 1) {
            path.chop(1);
        }
        platform::MkDir(path);
    });
}

/// Screen size in twips (VB's Screen.Width / Screen.Height).
QSize screenTwips() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return {};
    }
    const QRect r = screen->geometry();
    return {form_runtime::pixelsToTwips(r.width()), form_runtime::pixelsToTwipsY(r.height())};
}

/// Main window size in twips, its frame included once the window has one.
QSize mainformTwips() {
    const QMainWindow *w = ZipDeclare.Mainform;
    if (!w) {
        return {};
    }
    const QRect frame = w->frameGeometry();
    return {form_runtime::pixelsToTwips(frame.width()),
            form_runtime::pixelsToTwipsY(frame.height())};
}

} // namespace

void LoadOptions() {
    ProgramOptionsType &o = ZipDeclare.ProgramOptions;
    QString text;

    silently([&] { SetIniSection(QStringLiteral("Options"), settingsFile()); });

    silently([&] { o.PathOfProgram = GetIniString(QStringLiteral("PathOfProgram"), QString()); });
    silently([&] {
        if (o.PathOfProgram.isEmpty()) {
            // The current folder of a drive root already ends in "\": no second one.
            o.PathOfProgram = withBackslash(platform::CurDir().trimmed());
        }
    });
    silently([&] { o.PathOfProgram = withBackslash(o.PathOfProgram); });

    silently([&] { o.Xpos = CInt(Val(GetIniString(QStringLiteral("Xpos"), QString()))); });
    silently([&] {
        if (o.Xpos == 0) {
            o.Xpos = CInt(screenTwips().width() / 2.0 - mainformTwips().width() / 2.0);
        }
    });
    silently([&] { o.Ypos = CInt(Val(GetIniString(QStringLiteral("Ypos"), QString()))); });
    silently([&] {
        if (o.Ypos == 0) {
            o.Ypos = CInt(screenTwips().height() / 2.0 - mainformTwips().height() / 2.0);
        }
    });

    silently([&] {
        const double level =
            std::floor(CDbl(GetIniString(QStringLiteral("CompressionRatio"), "6")));
        if (level < -32768.0 || level > 32767.0) {
            platform::raiseError(platform::vberr::Overflow);
        }
        o.CompressionRatio = qint16(level);
    });
    silently([&] {
        if (o.CompressionRatio == 0) {
            o.CompressionRatio = 6;
        }
    });
    silently([&] {
        if (o.CompressionRatio == 999) {
            o.CompressionRatio = 0;
        }
    });

    silently([&] { o.TemporaryFile = GetIniFlag(QStringLiteral("TemporaryFile"), false); });
    silently([&] { o.TempDir = GetIniString(QStringLiteral("TempDir"), QString()); });
    silently([&] { o.UseLastFile = GetIniFlag(QStringLiteral("UseLastFile"), true); });
    silently([&] {
        if (o.TempDir.isEmpty()) {
            o.TempDir = o.PathOfProgram + QStringLiteral("temp\\");
        }
    });
    createFolderIfMissing(o.TempDir);

    silently(
        [&] { o.IncludeDirectories = GetIniFlag(QStringLiteral("IncludeDirectories"), true); });
    silently([&] { o.IncludeHidden = GetIniFlag(QStringLiteral("IncludeHidden"), true); });
    silently([&] { o.IncludeFolderName = GetIniFlag(QStringLiteral("IncludeFolderName"), false); });

    silently(
        [&] { o.DefaultDirectory = GetIniString(QStringLiteral("DefaultDirectory"), QString()); });
    silently([&] {
        if (o.DefaultDirectory.isEmpty()) {
            o.DefaultDirectory = o.PathOfProgram + QStringLiteral("archives\\");
        }
    });
    createFolderIfMissing(o.DefaultDirectory);

    silently([&] {
        o.DefaultExtractDirectory =
            GetIniString(QStringLiteral("DefaultExtractDirectory"), QString());
    });
    silently([&] {
        if (o.DefaultExtractDirectory.isEmpty()) {
            o.DefaultExtractDirectory = o.PathOfProgram + QStringLiteral("unzipped\\");
        }
    });
    createFolderIfMissing(o.DefaultExtractDirectory);

    silently([&] { o.EncryptFiles = GetIniFlag(QStringLiteral("EncryptFiles"), false); });
    silently([&] { text = GetIniString(QStringLiteral("Password"), QString()).trimmed(); });
    silently([&] { o.Password = ConvertPassword(text, false); });

    silently([&] { SetIniSection(QStringLiteral("Kestrova"), settingsFile()); });
    silently([&] { o.ModeForZIP = GetIniString(QStringLiteral("ModeForZIP"), QString()); });
    silently([&] {
        if (o.ModeForZIP.isEmpty()) {
            o.ModeForZIP = QStringLiteral("Prompt");
        }
    });
    silently([&] { o.ModeForEXE = GetIniString(QStringLiteral("ModeForEXE"), QString()); });
    silently([&] {
        if (o.ModeForEXE.isEmpty()) {
            o.ModeForEXE = QStringLiteral("Prompt");
        }
    });
    silently([&] { o.CopyZIP = GetIniFlag(QStringLiteral("CopyZIP"), true); });
    silently([&] { o.CopyEXE = GetIniFlag(QStringLiteral("CopyEXE"), true); });

    silently([&] { o.EXEFolder = GetIniString(QStringLiteral("EXEFolder"), QString()); });
    silently([&] {
        if (o.EXEFolder.isEmpty()) {
            o.EXEFolder = QStringLiteral("c:\\downloads\\exe\\");
        }
    });
    silently([&] {
        if (!platform::FolderExists(o.EXEFolder) && !platform::FileExists(o.EXEFolder)) {
            createFolderIfMissing(QStringLiteral("c:\\downloads\\"));
            createFolderIfMissing(o.EXEFolder);
        }
    });

    silently([&] { o.ZIPFolder = GetIniString(QStringLiteral("ZIPFolder"), QString()); });
    silently([&] {
        if (o.ZIPFolder.isEmpty()) {
            o.ZIPFolder = QStringLiteral("c:\\downloads\\zip\\");
        }
    });
    createFolderIfMissing(o.ZIPFolder);

    silently([&] { o.RenameOption = GetIniFlag(QStringLiteral("RenameOption"), false); });
}

void ApplyZipOptions() {
    const ProgramOptionsType &o = ZipDeclare.ProgramOptions;
    auto engine = []() -> ZipEngine & {
        if (!ZipDeclare.MainXz) {
            platform::raiseError(platform::vberr::ObjectVariableNotSet, QStringLiteral("MainXz"));
        }
        return *ZipDeclare.MainXz;
    };
    guarded([&] { engine().setPackingLevel(o.CompressionRatio); });
    guarded([&] { engine().setUseScratchFile(o.TemporaryFile); });
    guarded([&] { engine().setScratchFolder(o.TempDir); });
    guarded([&] { engine().setEntryPassword(o.EncryptFiles ? o.Password : QString()); });
    guarded([&] { engine().setTargetFolder(o.DefaultExtractDirectory); });
    guarded([&] { engine().setAddHiddenFiles(false); });
    guarded([&] { engine().setSubfolderSwitchA(false); });
    guarded([&] { engine().setUseStoredPaths(false); });
    guarded([&] { engine().setSubfolderSwitchB(false); });
    guarded([&] { platform::ChDir(o.DefaultDirectory); });
    guarded([&] { ZipDeclare.HelpFile = o.PathOfProgram + QStringLiteral("BRANNOWAY.HLP"); });
}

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
