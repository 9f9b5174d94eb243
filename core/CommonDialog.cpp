/*
 * Implements the open-file dialog and its test hook. ShowOpen turns Filter into Qt name filters
 * and opens in the host form of InitDir or of the emulated current folder. It then asks the newest
 * FileDialogHook, or runs Qt's non-native dialog. The chosen host path becomes a Windows path in
 * FileName, and unless OFNNoChangeDir is set its folder becomes the current drive and folder.
 * Hooks form a stack through one static pointer: each constructor pushes itself and each
 * destructor restores the previous hook, so hooks must end in reverse order of creation.
 */
#include "core/CommonDialog.h"

#include "platform/Guard.h"
#include "platform/WinPath.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace core {

namespace {
// The single top-of-stack pointer, null while no hook lives.
FileDialogHook *&currentHook() {
    static FileDialogHook *hook = nullptr;
    return hook;
}

/// The host folder of a Windows folder, or the host's home when it cannot be mapped.
QString hostFolderOf(const QString &winFolder) {
    QString host;
    // silently() is false when the conversion raised an error. That, or a host path that is not a
    // folder, falls back to the home folder.
    if (!platform::silently([&] { host = platform::toHostPath(winFolder); }) ||
        !QFileInfo(host).isDir()) {
        return QDir::homePath();
    }
    return host;
}
} // namespace

QStringList qtNameFilters(const QString &filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Items are read in pairs, and a trailing description without a pattern is dropped. "Zip Files
    // (*.zip)|*.zip|All Files *.*|*.*" gives "Zip Files (*.zip)" and "All Files *.* (*)". The
    // second description does not end in ")", so it keeps its words.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (QString pattern : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            pattern = pattern.trimmed();
            // On Windows "*.*" matches names without a dot too.
            patterns.append(pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        // Qt reads the patterns from the last parenthesised group of the description; a
        // description that shows its patterns already ("Zip Files (*.zip)") keeps its words.
        QString description = parts.at(i).trimmed();
        if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('('))) {
            description = description.left(description.lastIndexOf(QLatin1Char('('))).trimmed();
        }
        result.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                      QLatin1Char(')'));
    }
    return result;
}

CommonDialog::CommonDialog(QObject *parent) : QObject(parent) {}

CommonDialog::~CommonDialog() = default;

void CommonDialog::ShowOpen() {
    QString startFolder = InitDir;
    if (startFolder.isEmpty()) {
        platform::silently([&] { startFolder = platform::CurDir(); });
    }
    FileDialogRecord record{FileDialogRecord::OpenFile, DialogTitle, hostFolderOf(startFolder),
                            qtNameFilters(Filter), Flags};

    QString chosen;
    if (FileDialogHook *hook = FileDialogHook::current()) {
        if (!hook->handle(record, &chosen)) {
            return;
        }
    } else {
        QWidget *owner = qobject_cast<QWidget *>(parent());
        QFileDialog dialog(owner ? owner->window() : QApplication::activeWindow(), DialogTitle,
                           record.hostFolder);
        // Qt's own dialog: its filters match without regard to case, as Windows does.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode((Flags & cdl::OFNFileMustExist) ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
        if (!record.filters.isEmpty()) {
            dialog.setNameFilters(record.filters);
        }
        if (!DefaultExt.isEmpty()) {
            dialog.setDefaultSuffix(DefaultExt);
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return;
        }
        chosen = dialog.selectedFiles().constFirst();
    }
    // The folder of the chosen host path must exist. Returning here leaves FileName unchanged, as
    // a cancel does.
    if ((Flags & cdl::OFNPathMustExist) && !QFileInfo(QFileInfo(chosen).absolutePath()).isDir()) {
        return;
    }
    const QString winPath = platform::toWindowsPath(platform::hostNameOfText(chosen));
    if (winPath.isEmpty()) {
        return;
    }
    FileName = winPath;
    if (!(Flags & cdl::OFNNoChangeDir)) {
        const qsizetype slash = winPath.lastIndexOf(QLatin1Char('\\'));
        // "C:\X.ZIP" has its last backslash at 2, so the folder is "C:\". "C:\DATA\X.ZIP" gives
        // "C:\DATA". The drive is changed before the folder, and a failure of either is ignored.
        const QString folder = slash <= 2 ? winPath.left(3) : winPath.left(slash);
        platform::silently([&] { platform::ChDrive(folder); });
        platform::silently([&] { platform::ChDir(folder); });
    }
}

FileDialogHook::FileDialogHook() : m_previous(currentHook()) {
    currentHook() = this;
}

FileDialogHook::~FileDialogHook() {
    currentHook() = m_previous;
}

void FileDialogHook::choose(const QString &hostPath) {
    m_answers.append(hostPath);
}

void FileDialogHook::cancel() {
    m_answers.append(std::nullopt);
}

bool FileDialogHook::handle(const FileDialogRecord &record, QString *hostPath) {
    m_shown.append(record);
    // Even an unanswered request stays in m_shown, so a test can see what was asked.
    if (m_answers.isEmpty()) {
        ++m_unexpected;
        qWarning("FileDialogHook: a dialog \"%s\" came without a scripted answer; cancelled",
                 qPrintable(record.title));
        return false;
    }
    // Answers are used in the order they were queued.
    const std::optional<QString> answer = m_answers.takeFirst();
    if (!answer) {
        return false;
    }
    *hostPath = *answer;
    return true;
}

FileDialogHook *FileDialogHook::current() {
    return currentHook();
}

} // namespace core
