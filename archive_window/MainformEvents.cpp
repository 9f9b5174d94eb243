// The engine's progress, disk, skip and password events.
#include "archive_window/Mainform.h"

#include "archive_window/TextHelpers.h"
#include "core/ZipDeclare.h"
#include "dialogs/File_password.h"
#include "form_runtime/MsgBox.h"
#include "platform/Guard.h"
#include "zip_engine/ZipEngine.h"

#include <QLabel>
#include <QScopedValueRollback>

using platform::guarded;

void Mainform::MainXz_Status(const QString &Filename, int Completion) {
    // The rollback sets m_inEngineEvent for this call only and restores the earlier value on
    // return. While it is set, a completion of 0 hides the file bar but leaves Cancel as it is.
    const QScopedValueRollback inEvent(m_inEngineEvent, true);
    ShowFileProgress(Completion);
    StatusText = QStringLiteral("Processing: ") + VisibleName(Filename);
    StatusPanel->setText(StatusText);
}

void Mainform::mainxz_GlobalStatus(int CompletionBytes) {
    // ShowTotalProgress clamps the value through its reference. For example, 130 becomes 100 and
    // -5 becomes 0.
    const QScopedValueRollback inEvent(m_inEngineEvent, true);
    ShowTotalProgress(CompletionBytes);
}

// When called outside an engine event, the 0 hides Cancel together with both bars.
void Mainform::hideGauges() {
    ShowFileProgress(0);
    int none = 0;
    ShowTotalProgress(none);
}

void Mainform::MainXz_Newdisk(int DiskNumber) {
    QString prompt;
    // 0 asks for the last disk of the set. Any other number is named in the prompt, as in "disk
    // number 3".
    if (DiskNumber == 0) {
        prompt = QStringLiteral("Please insert the last disk of the set.");
    } else {
        prompt = QStringLiteral("Please insert disk number ") + QString::number(DiskNumber) +
                 QStringLiteral(" of the set.");
    }
    // Starts at OK, so a box that fails inside guarded never aborts the engine.
    int answer = vb::vbOK;
    guarded([&] { answer = form_runtime::MsgBox(prompt, vb::vbOKCancel); });
    if (answer == vb::vbCancel) {
        MainXz->setAbort(true);
    }
}

void Mainform::MainXz_SkippingFile(const QString &Filename, int Reason) {
    // A file the archive holds as new already needs no answer: re-adding a folder of thousands
    // of unchanged files would otherwise ask thousands of times. The command says once, at its
    // end, how many there were.
    if (Reason == ZipEngine::AlreadyUpToDate) {
        // Only counted here. reportUpToDateSkips shows the total, and EnableControls(false) sets
        // it back to 0 when a command begins.
        ++m_upToDateSkips;
        return;
    }
    static const char *const reasons[7] = {
        " File not found.", " Bad version.",        " Bad CRC.",         " Already up to date.",
        " Unable to open.", " Password incorrect.", " Data is Corrupt.",
    };
    QString message = QStringLiteral("Skipping file ") + VisibleName(Filename);
    // A reason outside 0 to 6 gives the message without a reason text.
    if (Reason >= 0 && Reason <= 6) {
        message += QLatin1String(reasons[Reason]);
    }
    guarded([&] { form_runtime::MsgBox(message, vb::vbOKOnly); });
}

void Mainform::reportUpToDateSkips() {
    // The count is read and zeroed before the box is shown, so a second call in the same command
    // shows nothing. A count of 1 gets the singular sentence.
    const int count = m_upToDateSkips;
    m_upToDateSkips = 0;
    if (count <= 0) {
        return;
    }
    const QString text = count == 1
                             ? QStringLiteral("1 file was already up to date in the archive.")
                             : Commas(QString::number(count)) +
                                   QStringLiteral(" files were already up to date in the archive.");
    guarded([&] { form_runtime::MsgBox(text, vb::vbOKOnly | vb::vbInformation); });
}

void Mainform::MainXz_PwdQuery(const QString &Filename, QString &Password, int &Cmd) {
    auto &zd = core::ZipDeclare;
    // The shared fields are cleared before the dialog, so a dialog closed without an answer hands
    // the engine an empty password and a command of 0. Both results go back through the
    // references.
    zd.PasswordAnswer = 0;
    zd.PasswordFileName = Shorten(Filename);
    zd.FilePassword.clear();
    bracketed([&] {
        guarded([&] {
            File_password prompt(this);
            prompt.exec();
        });
    });
    Password = zd.FilePassword;
    Cmd = zd.PasswordAnswer;
}
