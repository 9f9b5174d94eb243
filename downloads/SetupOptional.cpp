/*
 * Presents three check boxes, one per optional component, and on Done runs the steps of every
 * ticked component through runSteps, then closes. runSteps reads the program folder from
 * core::ZipDeclare once per component and calls each step with it. It turns a
 * platform::RuntimeError into that step's failure text and shows one message box per component.
 * The steps come from the registry code and DesktopIntegration.h and share the signature bool(P,
 * failure).
 */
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

using Step = std::function<bool(const QString &P, QString *failure)>;

// Runs the steps that set up one component in order, each whatever the ones before did, and
// tells the user how it went: done when every step succeeded, else that the component was not
// set up and what failed first.
void runSteps(std::initializer_list<Step> steps, const QString &done, const QString &notDone) {
    // P is read before any step runs, so every step of a component gets the same folder.
    const QString P = core::ZipDeclare.ProgramOptions.PathOfProgram;
    bool ok = true;
    QString failure;
    for (const Step &step : steps) {
        QString stepFailure;
        bool stepOk = false;
        try {
            stepOk = step(P, &stepFailure);
        } catch (const platform::RuntimeError &error) {
            // Example: an error number N with no report text gives "Error Number N".
            stepFailure = core::ReportErrorText(error.number());
            if (stepFailure.isEmpty()) {
                stepFailure = QStringLiteral("Error Number %1").arg(error.number());
            }
        }
        // Only the first failing step's text is kept; later failures still clear ok but do not
        // replace it. Example: steps failing with x and then y report x.
        if (!stepOk && ok) {
            failure = stepFailure;
        }
        ok = ok && stepOk;
    }
    if (ok) {
        form_runtime::MsgBox(done, vb::vbInformation + vb::vbOKOnly);
    } else {
        // The failure text follows the heading after a blank line.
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
    // Components run in the fixed order of the check boxes, each with its own message box, and a
    // failed component does not stop the next.
    if (CreateIcons->isChecked()) {
        runSteps({downloads::createLaunchers}, QStringLiteral("Icons Created."),
                 QStringLiteral("Icons Not Created."));
    }
    if (ShellIntegration->isChecked()) {
        // The registry step runs before the desktop step; both run even when the first fails.
        runSteps({downloads::RegisterShellIntegration, downloads::integrateWithFileManagers},
                 QStringLiteral("Shell Integration Configured."),
                 QStringLiteral("Shell Integration Not Configured."));
    }
    if (ConfigureNetscape->isChecked()) {
        runSteps({downloads::ConfigureNetscapeHelper, downloads::registerDownloadHandler},
                 QStringLiteral("Netscape Configured."),
                 QStringLiteral("Netscape Not Configured."));
    }
    // Unload comes only after every message box has been answered.
    Unload();
}
