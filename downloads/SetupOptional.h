#pragma once

#include "form_runtime/DialogSupport.h"

class QCheckBox;
class QLabel;
class QPushButton;

/**
 * The setup screen ("Setup Optional Components"): sets up, or sets up again, three optional
 * parts of the installation for the program folder core::ZipDeclare.ProgramOptions.PathOfProgram.
 * Its check boxes start unchecked; Done performs the ticked steps in this order and closes:
 * 1. CreateIcons: the Brannoway launchers on the desktop and in the applications menu
 *    (downloads::createLaunchers);
 * 2. ShellIntegration: the file type of ZIP files in the registry
 *    (downloads::RegisterShellIntegration), then the desktop's programs for ZIP files, their
 *    verbs and the New Document template (downloads::integrateWithFileManagers);
 * 3. ConfigureNetscape: Kestrova as the browser's helper in the registry
 *    (downloads::ConfigureNetscapeHelper), then the desktop's entry "Brannoway Drovanel"
 *    (downloads::registerDownloadHandler).
 * After each step one information box confirms it ("Icons Created.", "Shell Integration
 * Configured.", "Netscape Configured.") only when every part of it succeeded; otherwise an
 * exclamation box says which step failed ("Icons Not Created.", "Shell Integration Not
 * Configured.", "Netscape Not Configured.") and what failed first, and the next step runs. A
 * run-time error of a step counts as its failure. The close box closes without doing anything;
 * Enter is Done.
 *
 * Placed where the window system puts new windows.
 */
class SetupOptional : public form_runtime::FormDialog {
    Q_OBJECT
public:
    explicit SetupOptional(QWidget *opener = nullptr);

    QLabel *Label1 = nullptr;
    QCheckBox *CreateIcons = nullptr;
    QCheckBox *ShellIntegration = nullptr;
    QCheckBox *ConfigureNetscape = nullptr;
    QPushButton *DoneButton = nullptr;

    void DoneButton_Click();
};
