#pragma once

#include "form_runtime/DialogSupport.h"

class QLabel;
class QLineEdit;
class QPushButton;

/**
 * The rename dialog ("Rename File"): asks for a new name for one downloaded file. It renames
 * nothing itself; its opener does, with the name it hands back.
 *
 * In and out: core::ZipDeclare.RenameFileName holds the file's bare name when the dialog is
 * made (shown as the old name) and, after Done, the new name, trimmed. An unchanged value
 * (compared exactly, case included) means the dialog was cancelled.
 *
 * Done accepts a new name that keeps the old name's type (its last four characters, ".ZIP" or
 * ".EXE" in any case), has at least one character before it, and is a plain valid file name: no
 * "\", "/", ":", wildcard or other character a file name may not hold, no device name (CON,
 * NUL, COM1 ...), nothing that names another folder, no leading "." (it would hide the file),
 * nothing longer than the host takes for a name (255 bytes of UTF-8). A name of the wrong type
 * gets "Filename must be in format <Filename>.ZIP" ("... <Filname>.EXE" for programs); a name of
 * the right type that is not plain gets "Filename must be a plain file name in format
 * <Filename>.ZIP" (".EXE" likewise); the dialog stays open. An empty box, or an old name of
 * another type, makes Done do nothing; Cancel closes.
 *
 * The dialog has no close box; should the window manager close it all the same, that counts as
 * Cancel. Esc is Cancel, Enter is Done.
 *
 * Placement: centred on the window that opens it (the download browser), or on the screen
 * (Kestrova, which has no window to centre on).
 */
class RenameDLG : public form_runtime::FormDialog {
    Q_OBJECT
public:
    enum class Placement { CentredOnOpener, CentredOnScreen };

    explicit RenameDLG(QWidget *opener, Placement placement = Placement::CentredOnOpener);

    QLabel *Label1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *NewName = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;

    void Form_Load();
    void Command1_Click();
    void Command2_Click();

private:
    Placement m_placement;
};
