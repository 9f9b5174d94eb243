/*
 * Builds the add-method choice and keeps its result in ZipDeclare.AddMethodChoice. Form_Load sets
 * it to 0 when the dialog opens, each button stores its own number and unloads, and
 * Form_QueryUnload stores 0. Neither button is a default, so keyPressEvent decides what Enter and
 * Esc do.
 */
#include "dialogs/AddSelect.h"

#include "core/ZipDeclare.h"
#include "platform/Guard.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

using core::ZipDeclare;
using form_runtime::addControl;

AddSelect::AddSelect(QWidget *parent) : FormDialog(parent) {
    setObjectName(QStringLiteral("AddSelect"));
    setWindowFlags(form_runtime::dialogFlags(false));
    setWindowTitle(QStringLiteral("Select an Add Method"));
    setModal(true);

    Label1 =
        addControl<QLabel>(this, "Label1", {120, 180, 4800, 255}, 0,
                           QStringLiteral("How do you want to add files to this new ZIP file?"));
    Label1->setAlignment(Qt::AlignCenter);

    Command1 = addControl<QPushButton>(this, "Command1", {585, 660, 1815, 450}, 0,
                                       QStringLiteral("Add Files"));

    Command2 = addControl<QPushButton>(this, "Command2", {2640, 660, 1815, 450}, 0,
                                       QStringLiteral("Add Whole Folder"));

    // With neither button default or auto-default, QDialog has no button to press on Enter;
    // keyPressEvent below supplies that behaviour instead.
    for (QPushButton *button : {Command1, Command2}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    form_runtime::fixTwipsSize(this, 5040, 1335);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    Form_Load();
}

AddSelect::~AddSelect() = default;

void AddSelect::Form_Load() {
    form_runtime::centreOnScreen(this);
    // Reset on every load, so a choice left over from an earlier showing never reads as an answer.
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
        // Enter presses whichever button has focus; when focus is anywhere else the key is
        // swallowed and nothing is chosen.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget())) {
            button->click();
        }
        event->accept();
        return;
    }
    // Consumed here so the base dialog never rejects on Esc.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    FormDialog::keyPressEvent(event);
}
