#pragma once

#include "form_runtime/DialogSupport.h"

#include <QString>

class QGroupBox;
class QPushButton;

namespace downloads {

/**
 * Makes the three setup disks in drive d ("a:" or "b:"), one after the other:
 * 1. asks for three blank formatted disks and disk 1 (OK, Cancel ends the run);
 * 2. for each disk: checks that the disk is there ("No Disk in drive " + d: OK checks again,
 *    Cancel ends) and that its root holds no file or folder ("Disk in drive ... contains
 *    Directories and/or Files. ...": OK checks again, Cancel ends); copies it in CopyStatus;
 *    ends without a further box when the installation proved incomplete; after a failed copy
 *    asks "Copy for Disk n Failed. Retry with a different disk?" (Yes checks the disk again and
 *    copies it anew, No ends); otherwise says the disk was created and asks for the next one
 *    (after disk 3: the set is complete).
 * A drive is a removable drive of the emulated machine (mapped to a folder or a mounted medium
 * in drives.ini, with the capacity of a floppy disk); an unmapped drive has no disk. A
 * run-time error of the disk check other than "not ready" is reported (ReportError) and ends
 * the run. Uses and sets the variables of SetupDisk.
 */
void MakeSetupDisks(const QString &d);

} // namespace downloads

/**
 * The drive choice of the setup-disk copier ("Copy Brannoway"): in the frame "Select the disk
 * drive:" the buttons Three_half (drive a:) and BDriveCopy (drive b:), each making the setup
 * disks in its drive (downloads::MakeSetupDisks). The window stays open after a run; its close
 * box closes it. Centred on the screen.
 */
class CopyDisks : public form_runtime::FormDialog {
    Q_OBJECT
public:
    explicit CopyDisks(QWidget *opener = nullptr);

    QGroupBox *Frame1 = nullptr;
    QPushButton *Three_half = nullptr;
    QPushButton *BDriveCopy = nullptr;

    void Form_Load();
    void Three_half_Click();
    void BDriveCopy_Click();
};
