#pragma once

#include "form_runtime/DialogSupport.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace form_runtime {
class DirListBox;
}

namespace dialogs {

/**
 * The "Create New Folder" prompt that the extraction-folder dialog (as NewFolderDialog) and the
 * new-archive dialog (as NewFolderDialog2) open over themselves.
 *
 * The host writes the parent folder, ending in "\", into the label OldPath before exec(). OK
 * with a name that is not all blanks creates OldPath + the name as typed (not trimmed), reads
 * the host's folder list again, shows the new folder in it and closes; a name of blanks only
 * does nothing. Cancel and the close box close without a change.
 *
 * Each step reports a run-time error through ReportError and goes on: a folder that cannot be
 * made (it exists, the name is invalid) is reported, the host's list is still read again and
 * pointed at the path (showing the existing folder, or reporting a second error), and the
 * prompt still closes.
 *
 * Placement: the host's Top + 300 twips and the host's Left.
 */
class NewFolderPrompt : public form_runtime::FormDialog {
    Q_OBJECT
public:
    NewFolderPrompt(QWidget *host, form_runtime::DirListBox *hostList, const QString &objectName);
    ~NewFolderPrompt() override;

    QLabel *Label1 = nullptr;
    QLabel *OldPath = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *NewFolderTXT = nullptr;
    QPushButton *OKButt = nullptr;
    QPushButton *Cancel = nullptr;

    void Form_Load();
    void OKButt_Click();
    void Cancel_Click();

private:
    QWidget *m_host;
    form_runtime::DirListBox *m_hostList;
};

} // namespace dialogs
