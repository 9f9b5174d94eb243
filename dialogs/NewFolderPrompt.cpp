#include "dialogs/NewFolderPrompt.h"

#include "form_runtime/DirListBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::guarded;

namespace dialogs {

NewFolderPrompt::NewFolderPrompt(QWidget *host, form_runtime::DirListBox *hostList,
                                 const QString &objectName)
    : ArchiveDialog(host), m_host(host), m_hostList(hostList) {
    setObjectName(objectName);
    setWindowFlags(dialogFlags(true));
    setWindowTitle(QStringLiteral("Create New Folder"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Current Folder is:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    placeTwips(Label1, 120, 120, 2400, 255);

    OldPath = new QLabel(this);
    OldPath->setObjectName(QStringLiteral("OldPath"));
    OldPath->setTextFormat(Qt::PlainText);
    OldPath->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    placeTwips(OldPath, 120, 405, 4440, 315);

    Label3 = new QLabel(QStringLiteral("Name of New Folder:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    placeTwips(Label3, 120, 840, 2400, 255);
    setHelpContextID(Label3, 994);

    NewFolderTXT = new QLineEdit(this);
    NewFolderTXT->setObjectName(QStringLiteral("NewFolderTXT"));
    placeTwips(NewFolderTXT, 120, 1110, 4440, 330);
    setHelpContextID(NewFolderTXT, 994);

    OKButt = new QPushButton(QStringLiteral("OK"), this);
    OKButt->setObjectName(QStringLiteral("OKButt"));
    OKButt->setDefault(true);
    placeTwips(OKButt, 1980, 1620, 1215, 405);

    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    placeTwips(Cancel, 3345, 1620, 1215, 405);
    setHelpContextID(Cancel, 999);
    setCancelButton(Cancel);

    fixTwipsSize(this, 4680, 2160);

    connect(OKButt, &QPushButton::clicked, this, [this] { OKButt_Click(); });
    connect(Cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });

    Form_Load();
    routeWhatsThis(this);
}

NewFolderPrompt::~NewFolderPrompt() = default;

void NewFolderPrompt::Form_Load() {
    guarded([&] { placeBelowHost(this, m_host); });
    NewFolderTXT->clear();
    NewFolderTXT->setFocus();
}

void NewFolderPrompt::OKButt_Click() {
    const QString name = NewFolderTXT->text();
    if (name.trimmed().isEmpty()) {
        return;
    }
    const QString folder = OldPath->text() + name;
    guarded([&] { platform::MkDir(folder); });
    if (m_hostList) {
        guarded([&] { m_hostList->refresh(); });
        guarded([&] { m_hostList->setPath(folder); });
    }
    Unload();
}

void NewFolderPrompt::Cancel_Click() {
    Unload();
}

} // namespace dialogs
