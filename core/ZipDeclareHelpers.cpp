// Shared path, file-dialog and system-folder helpers of module ZipDeclare.
#include "core/ZipDeclare.h"

#include "core/CommonDialog.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"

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

void ClearTempFolder() {
    QString folder = ZipDeclare.ProgramOptions.TempDir;
    if (folder.isEmpty()) {
        return;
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
        silently([&] { platform::Kill(folder + name); });
    }
    RemoveInstallFolders(folder);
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
