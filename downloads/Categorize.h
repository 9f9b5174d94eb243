#pragma once

#include "form_runtime/DialogSupport.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

/**
 * The categorize dialog ("Categorize"): shows the category of one downloaded file and files it
 * under a new one, or erases it, in the category store (downloads/CategoryStore.h).
 *
 * Input: core::ZipDeclare.RenameFileName, the file's bare name. Nothing is handed back; the
 * store is written by the dialog itself.
 *
 * Load: fills Category (an editable box, in store order, its text empty) and
 * downloads::CategoryTable from the store; SelFile shows "Name : " and the file, CurrCategory
 * "Current Category: " and the file's category as stored, or "<None>" when it has none (or a
 * blank one).
 *
 * Accept: the box's text, trimmed, is written as the file's category and the dialog closes.
 * When it is empty or "<None>", the user is asked first; on Yes the file's value is removed
 * and the dialog closes, but a file that has no category keeps the dialog open (Cancel closes
 * it). A failure of the store is reported and the dialog still closes. Cancel and the close box
 * change nothing. Enter is Accept, Esc Cancel.
 *
 * Shown at its own place on the screen, not against its opener.
 */
class Categorize : public form_runtime::FormDialog {
    Q_OBJECT
public:
    explicit Categorize(QWidget *opener);

    QGroupBox *Frame1 = nullptr;
    QLabel *SelFile = nullptr;
    QLabel *CurrCategory = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *Category = nullptr;
    QPushButton *Accept = nullptr;
    QPushButton *Cancel = nullptr;

    void LoadCategoryInformation();
    void Form_Load();
    void Accept_Click();
    void Cancel_Click();
};
