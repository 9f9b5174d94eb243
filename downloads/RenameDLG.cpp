/*
 * Shows a modal dialog with the current name from core::ZipDeclare.RenameFileName and a box for
 * the new one, and hands the accepted name back through that same field. The constructor builds
 * the controls and wires Done and Cancel. It then calls Form_Load, which places the dialog and
 * fills Label3 and NewName, so those controls must exist first. Command1_Click checks the entry
 * with downloads::DownloadType and downloads::NewNameRefusal and only then writes the field and
 * unloads; Command2_Click unloads without touching it.
 */
#include "downloads/RenameDLG.h"

#include "core/ZipDeclare.h"
#include "downloads/DownloadNames.h"
#include "form_runtime/MsgBox.h"
#include "platform/Guard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using core::ZipDeclare;
using form_runtime::addControl;
using platform::guarded;

namespace {

// Puts dialog's centre on the centre of opener's outer frame.
void centreOn(QWidget *dialog, const QWidget *opener) {
    const QRect outer = opener->window()->frameGeometry();
    const QSize size = dialog->frameGeometry().size();
    // Example: an opener frame at x 100 and 800 wide with a dialog 300 wide gives x 100 + 400 -
    // 150 = 350; integer division drops half pixels.
    dialog->move(outer.left() + outer.width() / 2 - size.width() / 2,
                 outer.top() + outer.height() / 2 - size.height() / 2);
}

} // namespace

RenameDLG::RenameDLG(QWidget *opener, Placement placement)
    : FormDialog(opener), m_placement(placement) {
    setObjectName(QStringLiteral("RenameDLG"));
    setWindowFlags(form_runtime::dialogFlagsWithoutCloseBox());
    setWindowTitle(QStringLiteral("Rename File"));
    setModal(true);

    Label1 =
        addControl<QLabel>(this, "Label1", {120, 150, 1095, 255}, 0, QStringLiteral("Old Name:"));
    Label3 = addControl<QLabel>(this, "Label3", {1260, 150, 3255, 255}, 0);
    Label2 =
        addControl<QLabel>(this, "Label2", {120, 585, 1095, 255}, 0, QStringLiteral("New Name:"));
    NewName = addControl<QLineEdit>(this, "NewName", {1260, 540, 3255, 315}, 0);
    Command1 = addControl<QPushButton>(this, "Command1", {1980, 1080, 1215, 375}, 0,
                                       QStringLiteral("Done"));
    Command1->setDefault(true);
    Command2 = addControl<QPushButton>(this, "Command2", {3300, 1080, 1215, 375}, 0,
                                       QStringLiteral("Cancel"));
    setCancelButton(Command2);
    form_runtime::fixTwipsSize(this, 4635, 1575);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    Form_Load();
}

void RenameDLG::Form_Load() {
    // Without a parent there is nothing to centre on, so the screen is used whichever placement
    // was asked for.
    if (m_placement == Placement::CentredOnScreen || !parentWidget()) {
        form_runtime::centreOnScreen(this);
    } else {
        centreOn(this, parentWidget());
    }
    Label3->setText(ZipDeclare.RenameFileName);
    NewName->setFocus();
}

void RenameDLG::Command1_Click() {
    const QString type = downloads::DownloadType(ZipDeclare.RenameFileName);
    const QString t = NewName->text().trimmed();
    // The type comes from the old name, so an old name of neither type makes Done do nothing at
    // all.
    if (type.isEmpty() || t.isEmpty()) {
        return; // only Cancel closes
    }
    const QString refusal = downloads::NewNameRefusal(t, type);
    if (!refusal.isEmpty()) {
        guarded([&] { form_runtime::MsgBox(refusal, vb::vbOKOnly); });
        return;
    }
    // Written only after every check passes; Cancel leaves the old value, which the opener reads
    // as no change.
    ZipDeclare.RenameFileName = t;
    Unload();
}

void RenameDLG::Command2_Click() {
    Unload();
}
