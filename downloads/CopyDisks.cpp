/*
 * Guides the user through making three setup disks in one drive. MakeSetupDisks waits in
 * blankDiskIn until checkDisk finds the root empty, then runs a modal CopyStatus that reads and
 * sets the shared SetupDisk variables. The disk number advances only after a copy that neither
 * failed nor aborted. CopyDisks is the drive-choice window whose two buttons start a run for a: or
 * b:.
 */
#include "downloads/CopyDisks.h"

#include "downloads/CopyStatus.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"

#include <QGroupBox>
#include <QPushButton>

using form_runtime::addControl;
using form_runtime::MsgBox;

namespace downloads {

namespace {

// Failed stands for an error other than "not ready", already reported by checkDisk.
enum class DiskState { Blank, NotBlank, NoDisk, Failed };

// Looks at the disk in drive d: its root listed with its folders.
DiskState checkDisk(const QString &d) {
    QString first;
    // The first entry of the root listing, folders included; an empty name means the root holds
    // nothing.
    const int number =
        platform::errorNumberOf([&] { first = platform::Dir(d + u'\\', platform::vbDirectory); });
    if (number == platform::vberr::DiskNotReady) {
        return DiskState::NoDisk;
    }
    if (number != 0) {
        platform::reportError(number);
        return DiskState::Failed;
    }
    return first.isEmpty() ? DiskState::Blank : DiskState::NotBlank;
}

// Waits for a blank disk in drive d; false when the user gave up or the check failed.
bool blankDiskIn(const QString &d) {
    // After OK on either box the drive is checked again; only a blank disk, a cancel or a failed
    // check leaves the loop.
    for (;;) {
        switch (checkDisk(d)) {
        case DiskState::Blank:
            return true;
        case DiskState::Failed:
            return false;
        case DiskState::NotBlank:
            if (MsgBox(QStringLiteral("Disk in drive ") + d +
                           QStringLiteral(" contains Directories and/or Files. This Disk cannot "
                                          "be used until it is formatted."),
                       vb::vbOKCancel) != vb::vbOK) {
                return false;
            }
            break;
        case DiskState::NoDisk:
            if (MsgBox(QStringLiteral("No Disk in drive ") + d, vb::vbOKCancel) != vb::vbOK) {
                return false;
            }
            break;
        }
    }
}

QString createdText(int disk) {
    switch (disk) {
    case 1:
        return QStringLiteral("Disk 1 Created Successfully. Please insert Disk 2");
    case 2:
        return QStringLiteral("Disk 2 Created Successfully. Please insert Disk 3");
    // Also covers disk 3, the only other number MakeSetupDisks passes.
    default:
        return QStringLiteral("Disk 3 Created Successfully. You now have a complete set of "
                              "Selvik setup disks.");
    }
}

} // namespace

void MakeSetupDisks(const QString &d) {
    SetupDiskVariables &state = SetupDisk;
    // Reset at the start of every run, since SetupDisk keeps the values of the previous run.
    state.SetupDiskFailed = false;
    state.SetupDiskAbort = false;
    // Set before any copy, because CopyStatus copies to this drive.
    state.SetupDiskDrive = d;
    if (MsgBox(QStringLiteral("Please ensure that you have 3 blank formatted disks. Place disk "
                              "number 1 in drive ") +
                   d + QStringLiteral(" and click OK."),
               vb::vbOKCancel) != vb::vbOK) {
        return;
    }
    // disk advances only after a successful copy; a retry keeps the same number and checks the
    // disk again first.
    for (int disk = 1; disk <= 3;) {
        if (!blankDiskIn(d)) {
            return;
        }
        // Set before the CopyStatus is built, because its copy reads the number.
        state.SetupDiskNumber = qint16(disk);
        // Cleared for each attempt, so an earlier failed attempt does not count against this one.
        state.SetupDiskFailed = false;
        {
            // The inner scope destroys the window as soon as exec returns, before the next message
            // box.
            CopyStatus status;
            status.exec();
        }
        // Checked before SetupDiskFailed, which is also set in this case, so an incomplete
        // installation ends the run without the retry box.
        if (state.SetupDiskAbort) {
            return;
        }
        if (state.SetupDiskFailed) {
            if (MsgBox(QStringLiteral("Copy for Disk %1 Failed. Retry with a different disk?")
                           .arg(disk),
                       vb::vbYesNo) != vb::vbYes) {
                return;
            }
            continue;
        }
        MsgBox(createdText(disk), vb::vbOKOnly);
        ++disk;
    }
}

} // namespace downloads

CopyDisks::CopyDisks(QWidget *opener) : FormDialog(opener) {
    setObjectName(QStringLiteral("CopyDisks"));
    setWindowFlags(form_runtime::dialogFlags(false));
    setWindowTitle(QStringLiteral("Copy Brannoway"));
    setModal(true);

    Frame1 = addControl<QGroupBox>(this, "Frame1", {120, 120, 3255, 1455}, 0,
                                   QStringLiteral("Select the disk drive:"));
    Three_half = addControl<QPushButton>(Frame1, "Three_half", {240, 360, 2775, 375}, 0,
                                         QStringLiteral("3.5\" 1.44MB (A:)"));
    BDriveCopy = addControl<QPushButton>(Frame1, "BDriveCopy", {240, 900, 2775, 375}, 0,
                                         QStringLiteral("3.5\" 1.44MB (B:)"));
    // Geometry is in twips; this fixes the window's size at 3495 by 1695 twips.
    form_runtime::fixTwipsSize(this, 3495, 1695);

    connect(Three_half, &QPushButton::clicked, this, [this] { Three_half_Click(); });
    connect(BDriveCopy, &QPushButton::clicked, this, [this] { BDriveCopy_Click(); });

    Form_Load();
}

void CopyDisks::Form_Load() {
    form_runtime::centreOnScreen(this);
}

void CopyDisks::Three_half_Click() {
    // The whole run happens inside this call; the window stays open afterwards.
    downloads::MakeSetupDisks(QStringLiteral("a:"));
}

void CopyDisks::BDriveCopy_Click() {
    downloads::MakeSetupDisks(QStringLiteral("b:"));
}
