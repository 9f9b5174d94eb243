#pragma once

#include "form_runtime/DialogSupport.h"

class QLabel;
class QPushButton;

/**
 * The add-method choice ("Select an Add Method") shown after a new archive was accepted.
 * Writes core::ZipDeclare.AddMethodChoice: 0 when it opens and when it is closed with its close
 * box, 1 for "Add Files", 2 for "Add Whole Folder". Neither button is a default or cancel
 * button: Enter and Esc choose nothing. Centred on the screen; no What's This help.
 */
class AddSelect : public form_runtime::FormDialog {
    Q_OBJECT
public:
    explicit AddSelect(QWidget *parent = nullptr);
    ~AddSelect() override;

    QLabel *Label1 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;

    void Form_Load();
    void Command1_Click();
    void Command2_Click();

protected:
    void Form_QueryUnload() override;
    void keyPressEvent(QKeyEvent *event) override;
};
