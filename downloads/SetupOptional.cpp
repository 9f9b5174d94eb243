#include "downloads/SetupOptional.h"

#include "core/UniError.h"
#include "core/ZipDeclare.h"
#include "downloads/BrannowayReg.h"
#include "downloads/DesktopIntegration.h"
#include "form_runtime/MsgBox.h"
#include "platform/RuntimeError.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <initializer_list>

using form_runtime::addControl;

namespace {

using Part = std::function<bool(const QString &P, QString *failure)>;

// Runs the parts of one step in order, each whatever the ones before did, and tells the user
// how the step went: done when every part succeeded, else which step failed and why.
void runStep(std::initializer_list<Part> parts, const QString &done, const QString &notDone) {
    const QString P = core::ZipDeclare.ProgramOptions.PathOfProgram;
    bool ok = true;
    QString failure;
    for (const Part &part : parts) {
        QString partFailure;
        bool partOk = false;
        try {
            partOk = part(P, &partFailure);
        } catch (const platform::RuntimeError &error) {
            partFailure = core::ReportErrorText(error.number());
            if (partFailure.isEmpty()) {
                partFailure = QStringLiteral("Error Number %1").arg(error.number());
            }
        }
        if (!partOk && ok) {
            failure = partFailure;
        }
        ok = ok && partOk;
    }
    if (ok) {
        form_runtime::MsgBox(done, vb::vbInformation + vb::vbOKOnly);
    } else {
        form_runtime::MsgBox(notDone + QStringLiteral("\r\n\r\n") + failure,
                             vb::vbExclamation + vb::vbOKOnly);
    }
}

} // namespace

SetupOptional::SetupOptional(QWidget *opener) : FormDialog(opener) {
    setObjectName(QStringLiteral("SetupOptional"));
    setWindowFlags(form_runtime::dialogFlags(false));
    setWindowTitle(QStringLiteral("Setup Optional Components"));
    setModal(true);

    Label1 = addControl<QLabel>(
        this, "Label1", {240, 120, 6735, 675}, 0,
        QStringLiteral("Use this Screen to Setup or Re-Setup any of the optional Components that "
                       "were available at installation."));
    Label1->setWordWrap(true);
    CreateIcons =
        addControl<QCheckBox>(this, "CreateIcons", {240, 915, 6735, 315}, 0,
                              QStringLiteral("Create Icons on the Desktop and Start Menu."));
    ShellIntegration = addControl<QCheckBox>(this, "ShellIntegration", {240, 1275, 6735, 315}, 0,
                                             QStringLiteral("Setup Shell Integration (Explorer)."));
    ConfigureNetscape = addControl<QCheckBox>(
        this, "ConfigureNetscape", {240, 1635, 6735, 315}, 0,
        QStringLiteral("Configure Netscape Navigator / Communicator for the Drovanel."));
    DoneButton = addControl<QPushButton>(this, "DoneButton", {2940, 2160, 1335, 375}, 0,
                                         QStringLiteral("Done"));
    DoneButton->setDefault(true);
    form_runtime::fixTwipsSize(this, 7215, 2700);

    connect(DoneButton, &QPushButton::clicked, this, [this] { DoneButton_Click(); });
}

void SetupOptional::DoneButton_Click() {
    if (CreateIcons->isChecked()) {
        runStep({downloads::createLaunchers}, QStringLiteral("Icons Created."),
                QStringLiteral("Icons Not Created."));
    }
    if (ShellIntegration->isChecked()) {
        runStep({downloads::RegisterShellIntegration, downloads::integrateWithFileManagers},
                QStringLiteral("Shell Integration Configured."),
                QStringLiteral("Shell Integration Not Configured."));
    }
    if (ConfigureNetscape->isChecked()) {
        runStep({downloads::ConfigureNetscapeHelper, downloads::registerDownloadHandler},
                QStringLiteral("Netscape Configured."), QStringLiteral("Netscape Not Configured."));
    }
    Unload();
}
