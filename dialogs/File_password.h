#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

/**
 * The password prompt: asked while an operation meets an encrypted entry. It shows
 * ZipDeclare.PasswordFileName and writes its answer into ZipDeclare: OK sets FilePassword (the
 * typed text without leading and trailing blanks) and PasswordAnswer 2; "Skip" sets
 * PasswordAnswer 0; "Skip ALL" 1; the close box 0. OK with nothing but blanks typed shows
 * "You must either enter a password or Click Skip / Skip All" and stays. Esc does nothing.
 *
 * Opened with exec() by the main window's password handler, which resets the three variables
 * first; the dialog never stores the password anywhere else.
 */
class File_password : public QDialog {
    Q_OBJECT
public:
    explicit File_password(QWidget *parent = nullptr);
    ~File_password() override;

    QLabel *Label1 = nullptr;
    QLabel *File_name = nullptr;
    QLineEdit *Password_TEXT = nullptr;
    QPushButton *OK = nullptr;
    QPushButton *Skip = nullptr;
    QPushButton *SkipAll = nullptr;

    void Form_Load();
    void OK_Click();
    void Skip_Click();
    void SkipAll_Click();

    /// Designed place on the screen, twips.
    static constexpr int DesignLeft = 3465;
    static constexpr int DesignTop = 3480;

    /// Showing the prompt first keeps it above a window that stays on top
    /// (form_runtime::keepAboveStayOnTopWindows).
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_answered = false;
};
