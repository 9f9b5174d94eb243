#include "dialogs/AddSelect.h"

#include "core/ZipDeclare.h"
#include "platform/Guard.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using core::ZipDeclare;
using dialogs::placeTwips;

AddSelect::AddSelect(QWidget *parent)
    : ArchiveDialog(parent ? parent : dialogs::defaultMainWindow()) {
    setObjectName(QStringLiteral("AddSelect"));
    setWindowFlags(dialogs::dialogFlags(false));
    setWindowTitle(QStringLiteral("Select an Add Method"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("How do you want to add files to this new ZIP file?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    placeTwips(Label1, 120, 180, 4800, 255);

    Command1 = new QPushButton(QStringLiteral("Add Files"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    placeTwips(Command1, 585, 660, 1815, 450);

    Command2 = new QPushButton(QStringLiteral("Add Whole Folder"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    placeTwips(Command2, 2640, 660, 1815, 450);

    for (QPushButton *button : {Command1, Command2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    dialogs::fixTwipsSize(this, 5040, 1335);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    Form_Load();
}

AddSelect::~AddSelect() = default;

void AddSelect::Form_Load() {
    platform::guarded([&] { dialogs::centreOnScreen(this); });
    ZipDeclare.AddMethodChoice = 0;
}

void AddSelect::Command1_Click() {
    ZipDeclare.AddMethodChoice = 1;
    Unload();
}

void AddSelect::Command2_Click() {
    ZipDeclare.AddMethodChoice = 2;
    Unload();
}

void AddSelect::Form_QueryUnload() {
    ZipDeclare.AddMethodChoice = 0;
}

void AddSelect::keyPressEvent(QKeyEvent *event) {
    // No default and no cancel button: Esc chooses nothing, and Enter clicks only the button
    // that has the focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget())) {
            button->click();
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    ArchiveDialog::keyPressEvent(event);
}
