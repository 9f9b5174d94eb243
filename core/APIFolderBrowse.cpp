/*
 * Asks for a folder through the newest FileDialogHook or Qt's non-native folder picker. The picker
 * opens in the host form of the emulated current folder, or in the home folder when that cannot be
 * mapped or is not a folder. The host answer becomes a Windows path ending in a backslash; a
 * cancel or an unmappable folder gives "".
 */
#include "core/APIFolderBrowse.h"

#include "core/CommonDialog.h"
#include "platform/Guard.h"
#include "platform/WinPath.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace core {

QString PickFolder(QWidget *OwnerWindow, const QString &Prompt) {
    QString start;
    platform::silently([&] { start = platform::toHostPath(platform::CurDir()); });
    if (start.isEmpty() || !QFileInfo(start).isDir()) {
        start = QDir::homePath();
    }
    QString chosen;
    if (FileDialogHook *hook = FileDialogHook::current()) {
        if (!hook->handle({FileDialogRecord::PickFolder, Prompt, start, {}, 0}, &chosen)) {
            return QString();
        }
    } else {
        // Only folders of the file system can be chosen.
        chosen = QFileDialog::getExistingDirectory(
            OwnerWindow ? OwnerWindow : QApplication::activeWindow(), Prompt, start,
            QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (chosen.isEmpty()) {
            return QString();
        }
    }
    QString folder = platform::toWindowsPath(platform::hostNameOfText(chosen));
    if (folder.isEmpty()) {
        return QString();
    }
    // "C:\DATA" becomes "C:\DATA\". A path already ending in "\" is left as it is.
    if (!folder.endsWith(QLatin1Char('\\'))) {
        folder += QLatin1Char('\\');
    }
    return folder;
}

} // namespace core
