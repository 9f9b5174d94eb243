/*
 * Builds the password prompt at a fixed design position and turns each button into a value in
 * ZipDeclare.PasswordAnswer: 2 for OK, 0 for Skip and 1 for Skip ALL. OK also stores the trimmed
 * password in FilePassword. Each button sets m_answered before accept(), so closeEvent writes 0
 * only when the window closes without an answer.
 */
#include "dialogs/File_password.h"

#include "core/ZipDeclare.h"
#include "form_runtime/DialogSupport.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/Guard.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using platform::guarded;

namespace {

// Converts twips to pixels on the horizontal scale; place converts all four of its values this
// way.
int px(int twips) {
    return form_runtime::twipsToPixels(twips);
}

void place(QWidget *w, int left, int top, int width, int height) {
    w->setGeometry(px(left), px(top), px(width), px(height));
}

} // namespace

File_password::File_password(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("File_password"));
    setWindowTitle(QStringLiteral("Password Required"));
    // fixed dialog border, no minimise or maximise button, What's This button in the title
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    setModal(true);

    Label1 = new QLabel(QStringLiteral(" A password is required to exctract"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    place(Label1, 120, 120, 4200, 255);

    File_name = new QLabel(this);
    File_name->setObjectName(QStringLiteral("File_name"));
    File_name->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // PlainText keeps a file name that contains markup characters from being rendered as rich
    // text.
    File_name->setTextFormat(Qt::PlainText);
    File_name->setAlignment(Qt::AlignCenter);
    place(File_name, 120, 420, 4200, 345);

    Password_TEXT = new QLineEdit(this);
    Password_TEXT->setObjectName(QStringLiteral("Password_TEXT"));
    Password_TEXT->setEchoMode(QLineEdit::Password);
    form_runtime::setHelpContextID(Password_TEXT, 73);
    place(Password_TEXT, 120, 900, 4200, 315);

    OK = new QPushButton(QStringLiteral("OK"), this);
    OK->setObjectName(QStringLiteral("OK"));
    // OK is both default and auto-default while Skip and Skip ALL are neither, so Enter presses OK
    // even when focus is on another button.
    OK->setDefault(true);
    OK->setAutoDefault(true);
    place(OK, 120, 1380, 1275, 375);
    Skip = new QPushButton(QStringLiteral("Skip"), this);
    Skip->setObjectName(QStringLiteral("Skip"));
    Skip->setAutoDefault(false);
    form_runtime::setHelpContextID(Skip, 74);
    place(Skip, 1582, 1380, 1275, 375);
    SkipAll = new QPushButton(QStringLiteral("Skip ALL"), this);
    SkipAll->setObjectName(QStringLiteral("SkipAll"));
    SkipAll->setAutoDefault(false);
    form_runtime::setHelpContextID(SkipAll, 75);
    place(SkipAll, 3045, 1380, 1275, 375);

    setFixedSize(px(4440), px(1900));
    // The top uses the vertical conversion; the left, like every size, uses the horizontal one.
    move(px(DesignLeft), form_runtime::twipsToPixelsY(DesignTop));

    connect(OK, &QPushButton::clicked, this, [this] { OK_Click(); });
    connect(Skip, &QPushButton::clicked, this, [this] { Skip_Click(); });
    connect(SkipAll, &QPushButton::clicked, this, [this] { SkipAll_Click(); });
    Form_Load();
    form_runtime::routeWhatsThis(this);
}

File_password::~File_password() = default;

void File_password::Form_Load() {
    File_name->setText(core::ZipDeclare.PasswordFileName);
    // Cleared on load so no earlier text is offered again; focus goes straight to the field.
    Password_TEXT->clear();
    Password_TEXT->setFocus();
}

void File_password::OK_Click() {
    const QString typed = Password_TEXT->text();
    // A password made only of blanks counts as none: the message is shown and nothing is written.
    if (typed.trimmed().isEmpty()) {
        guarded([&] {
            form_runtime::MsgBox(
                QStringLiteral("You must either enter a password or Click Skip / Skip All"),
                vb::vbOKOnly);
        });
        return;
    }
    // Blanks are trimmed before storing, so " abc " is kept as "abc".
    core::ZipDeclare.FilePassword = typed.trimmed();
    core::ZipDeclare.PasswordAnswer = 2;
    m_answered = true;
    accept();
}

void File_password::Skip_Click() {
    core::ZipDeclare.PasswordAnswer = 0;
    m_answered = true;
    accept();
}

void File_password::SkipAll_Click() {
    core::ZipDeclare.PasswordAnswer = 1;
    m_answered = true;
    accept();
}

void File_password::setVisible(bool visible) {
    // Runs only on the change from hidden to shown, so hiding the prompt or showing one that is
    // already visible skips the stay-on-top step.
    if (visible && !isVisible()) {
        form_runtime::keepAboveStayOnTopWindows(this);
    }
    QDialog::setVisible(visible);
}

void File_password::closeEvent(QCloseEvent *event) {
    // A close without an answer counts as Skip (0).
    if (!m_answered) {
        core::ZipDeclare.PasswordAnswer = 0;
    }
    QDialog::closeEvent(event);
}

void File_password::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        // There is no cancel button: Esc does nothing.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
