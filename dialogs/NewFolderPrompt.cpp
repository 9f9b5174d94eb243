/*
 * Builds the Create New Folder prompt and places it over its host. On OK it makes the folder
 * OldPath plus the typed name, reads the host's folder list again and points it at that folder.
 * Each step runs under guarded, so a step that fails is reported and the next one still runs. OK
 * and Cancel both end in Unload.
 */
#include "dialogs/NewFolderPrompt.h"

#include "form_runtime/DirListBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using form_runtime::addControl;
using platform::guarded;

namespace dialogs {

NewFolderPrompt::NewFolderPrompt(QWidget *host, form_runtime::DirListBox *hostList,
                                 const QString &objectName)
    : FormDialog(host), m_host(host), m_hostList(hostList) {
    setObjectName(objectName);
    setWindowFlags(form_runtime::dialogFlags(true));
    setWindowTitle(QStringLiteral("Create New Folder"));
    setModal(true);

    Label1 = addControl<QLabel>(this, "Label1", {120, 120, 2400, 255}, 0,
                                QStringLiteral("Current Folder is:"));

    OldPath = addControl<QLabel>(this, "OldPath", {120, 405, 4440, 315}, 0);
    OldPath->setTextFormat(Qt::PlainText);
    OldPath->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    Label3 = addControl<QLabel>(this, "Label3", {120, 840, 2400, 255}, 994,
                                QStringLiteral("Name of New Folder:"));

    NewFolderTXT = addControl<QLineEdit>(this, "NewFolderTXT", {120, 1110, 4440, 330}, 994);

    OKButt =
        addControl<QPushButton>(this, "OKButt", {1980, 1620, 1215, 405}, 0, QStringLiteral("OK"));
    OKButt->setDefault(true);

    Cancel = addControl<QPushButton>(this, "Cancel", {3345, 1620, 1215, 405}, 999,
                                     QStringLiteral("Cancel"));
    setCancelButton(Cancel);

    form_runtime::fixTwipsSize(this, 4680, 2160);

    connect(OKButt, &QPushButton::clicked, this, [this] { OKButt_Click(); });
    connect(Cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });

    // Form_Load runs once, from the constructor, so each new prompt starts placed, with an empty
    // name that has the focus.
    Form_Load();
    form_runtime::routeWhatsThis(this);
}

NewFolderPrompt::~NewFolderPrompt() = default;

void NewFolderPrompt::Form_Load() {
    form_runtime::placeBelowHost(this, m_host);
    NewFolderTXT->clear();
    NewFolderTXT->setFocus();
}

void NewFolderPrompt::OKButt_Click() {
    const QString name = NewFolderTXT->text();
    // A name of blanks only keeps the prompt open with nothing changed; a real name is used below
    // untrimmed.
    if (name.trimmed().isEmpty()) {
        return;
    }
    // OldPath is written by the host ending in "\", so plain concatenation is enough: "C:\Data\" +
    // "New" gives "C:\Data\New".
    const QString folder = OldPath->text() + name;
    guarded([&] { platform::MkDir(folder); });
    // With a null host there is no list, and only the folder is made.
    if (m_hostList) {
        // Both run even when MkDir failed: the list then shows the existing folder or reports a
        // second error.
        guarded([&] { m_hostList->refresh(); });
        guarded([&] { m_hostList->setPath(folder); });
    }
    Unload();
}

void NewFolderPrompt::Cancel_Click() {
    Unload();
}

} // namespace dialogs
