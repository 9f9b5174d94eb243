#pragma once

/// @file
/// The common file dialog control of the windows, on QFileDialog.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace core {

/// Flags of CommonDialog (the values of the Windows open-file dialog).
namespace cdl {
constexpr int OFNReadOnly = 0x1;
constexpr int OFNOverwritePrompt = 0x2;
constexpr int OFNHideReadOnly = 0x4;     ///< no read-only check box (Qt's dialog has none)
constexpr int OFNNoChangeDir = 0x8;      ///< the dialog leaves the current folder alone
constexpr int OFNPathMustExist = 0x800;  ///< the folder of a typed name must exist
constexpr int OFNFileMustExist = 0x1000; ///< only existing files can be chosen
} // namespace cdl

/**
 * A file dialog as the windows use it: set the properties, call ShowOpen(), read FileName.
 *
 * - Filter: pairs "description|pattern" separated by "|" ("Zip Files (*.zip)|*.zip|All Files
 *   *.*|*.*"); several patterns in one pair are separated by ";". Patterns match without regard
 *   to case, and "*.*" matches every name, as on Windows. Empty: every file.
 * - DefaultExt: appended (with a ".") to a typed name that has no extension.
 * - Flags: cdl::OFNFileMustExist (only existing files), OFNPathMustExist, OFNNoChangeDir
 *   (without it, choosing a file makes its folder the current drive and folder, as Windows
 *   does), OFNHideReadOnly (always the case here). Other flags are accepted and ignored.
 * - InitDir: the Windows folder the dialog opens in; empty = the current folder.
 * - DialogTitle: the caption.
 * - FileName: the chosen file as a Windows path after OK; unchanged when the user cancels.
 *   Qt's dialog lists no file whose name is not UTF-8; the path it gives is taken as text
 *   (platform::hostNameOfText), so a private-use character in it is never read as a stand-in.
 *
 * The dialog is modal over the parent widget's window (or the active window).
 * Tests script the answer with a FileDialogHook instead of showing anything.
 */
class CommonDialog : public QObject {
    Q_OBJECT

public:
    explicit CommonDialog(QObject *parent = nullptr);
    ~CommonDialog() override;

    QString FileName;
    QString Filter;
    QString DefaultExt;
    int Flags = 0;
    QString DialogTitle;
    QString InitDir;

    /// Shows the open-file dialog; returns when it is closed.
    void ShowOpen();
};

/// One dialog requested while a FileDialogHook was alive.
struct FileDialogRecord {
    enum Kind { OpenFile, PickFolder };
    Kind kind;
    QString title;       ///< the caption (the prompt for a folder picker)
    QString hostFolder;  ///< the host folder the dialog opened in
    QStringList filters; ///< the Qt name filters ("Zip Files (*.zip)"); empty for folders
    int flags;           ///< CommonDialog::Flags (0 for folders)
};

/**
 * Test hook (RAII): while it lives, file and folder dialogs (CommonDialog::ShowOpen and
 * PickFolder) are recorded instead of shown and answered from a queue: choose() a host path,
 * or cancel(). A dialog with no queued answer is cancelled and counted in unexpected(). Hooks
 * nest: the newest one answers.
 */
class FileDialogHook {
public:
    FileDialogHook();
    ~FileDialogHook();
    FileDialogHook(const FileDialogHook &) = delete;
    FileDialogHook &operator=(const FileDialogHook &) = delete;

    /// The next dialog answers with this host path (a file, or a folder for a folder picker).
    void choose(const QString &hostPath);
    /// The next dialog is cancelled.
    void cancel();

    const QList<FileDialogRecord> &shown() const { return m_shown; }
    int unexpected() const { return m_unexpected; }
    int pendingAnswers() const { return int(m_answers.size()); }

    /// Used by the dialogs: records the request; true and the host path when it was answered.
    bool handle(const FileDialogRecord &record, QString *hostPath);
    /// The newest live hook, or nullptr.
    static FileDialogHook *current();

private:
    QList<std::optional<QString>> m_answers;
    QList<FileDialogRecord> m_shown;
    int m_unexpected = 0;
    FileDialogHook *m_previous = nullptr;
};

/// Turns a Filter of CommonDialog into Qt name filters ("*.*" becomes "*").
QStringList qtNameFilters(const QString &filter);

} // namespace core
