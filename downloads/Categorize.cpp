/*
 * A modal dialog that shows the stored category of one downloaded file and files it under a new
 * one, or removes it. The file's bare name comes in through core::ZipDeclare.RenameFileName. The
 * constructor builds the controls and calls Form_Load, which fills the editable combo from the
 * category store and shows the current category. Accept_Click writes the store through
 * downloads::FileUnderCategory and closes; nothing else is handed back.
 */
#include "downloads/Categorize.h"

#include "core/ZipDeclare.h"
#include "downloads/CategoryStore.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/Guard.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using core::ZipDeclare;
using form_runtime::addControl;
using platform::guarded;

namespace {

// The dialog's own place on the screen (its outer top-left corner), in twips.
constexpr int DesignedLeftTwips = 3510;
constexpr int DesignedTopTwips = 2835;

// The caption prefix is used both to build the label and to tell whether any category text was
// added after it.
const QString CurrentCategoryCaption = QStringLiteral("Current Category: ");

} // namespace

Categorize::Categorize(QWidget *opener) : FormDialog(opener) {
    setObjectName(QStringLiteral("Categorize"));
    setWindowFlags(form_runtime::dialogFlags(false));
    setWindowTitle(QStringLiteral("Categorize"));
    setModal(true);

    Frame1 = addControl<QGroupBox>(this, "Frame1", {120, 60, 4695, 1695}, 0);
    SelFile =
        addControl<QLabel>(Frame1, "SelFile", {180, 270, 4335, 255}, 0, QStringLiteral("Name : "));
    CurrCategory = addControl<QLabel>(Frame1, "CurrCategory", {180, 630, 4335, 255}, 0,
                                      CurrentCategoryCaption);
    Label3 = addControl<QLabel>(Frame1, "Label3", {180, 1080, 1335, 255}, 0,
                                QStringLiteral("New Category:"));
    Category = addControl<QComboBox>(Frame1, "Category", {1560, 1035, 2955, 315}, 0);
    Category->setEditable(true);
    // The box is editable so a new category can be typed. NoInsert keeps the typed text out of the
    // item list.
    Category->setInsertPolicy(QComboBox::NoInsert);
    Accept = addControl<QPushButton>(this, "Accept", {2280, 1890, 1215, 375}, 0,
                                     QStringLiteral("Accept"));
    Accept->setDefault(true);
    Cancel = addControl<QPushButton>(this, "Cancel", {3600, 1890, 1215, 375}, 0,
                                     QStringLiteral("Cancel"));
    setCancelButton(Cancel);
    form_runtime::fixTwipsSize(this, 4935, 2385);

    connect(Accept, &QPushButton::clicked, this, [this] { Accept_Click(); });
    connect(Cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });

    Form_Load();
}

void Categorize::LoadCategoryInformation() {
    Category->clear();
    Category->clearEditText();
    Category->addItems(downloads::LoadCategoryItems());
    // With no item chosen, the edit text is cleared again so the box starts empty rather than
    // showing a loaded item.
    Category->setCurrentIndex(-1);
    Category->clearEditText();
}

void Categorize::Form_Load() {
    // The twips position is converted to pixels per axis, placing the dialog at its own screen
    // spot and not next to its opener.
    move(form_runtime::twipsToPixels(DesignedLeftTwips),
         form_runtime::twipsToPixelsY(DesignedTopTwips));
    LoadCategoryInformation();
    const QString &file = ZipDeclare.RenameFileName;
    SelFile->setText(QStringLiteral("Name : ") + file);
    // The file's own value: " a.zip" is another file than "a.zip".
    if (const int row = downloads::FirstRowOf(file); row >= 0) {
        CurrCategory->setText(CurrentCategoryCaption + downloads::CategoryTable[row].Category);
    }
    // Catches a missing row as well as a blank stored category. For example, a stored category of
    // two spaces gives "Current Category:   ", which trims to the bare caption, so the label shows
    // "<None>".
    if (CurrCategory->text().trimmed() == CurrentCategoryCaption.trimmed()) {
        CurrCategory->setText(CurrentCategoryCaption + QStringLiteral("<None>"));
    }
    Category->setFocus();
}

void Categorize::Accept_Click() {
    const QString t = Category->currentText().trimmed();
    const QString &file = ZipDeclare.RenameFileName;
    if (downloads::MeansNoCategory(t)) {
        // Starts as No, so if the question fails, nothing is erased.
        int answer = vb::vbNo;
        guarded([&] {
            answer = form_runtime::MsgBox(
                QStringLiteral("If you choose to continue the Category assigned to this File(if "
                               "any) will be erased. Are you sure you wish to continue?"),
                vb::vbYesNo);
        });
        // No, or a file that has no row to erase, returns here without writing or closing.
        if (answer != vb::vbYes || downloads::FirstRowOf(file) < 0) {
            return; // the dialog stays open
        }
    }
    // With t empty or meaning no category, this call removes the file's value. Any other t files
    // the file under t.
    downloads::FileUnderCategory(file, t);
    Unload();
}

void Categorize::Cancel_Click() {
    Unload();
}
