#pragma once

#include "form_runtime/DialogSupport.h"

#include <QList>
#include <QString>

class QFrame;
class QLabel;
class QTimer;

namespace downloads {

/// Where the source of a file of the setup disks lies.
enum class SetupSourceFolder {
    Program, ///< the program folder PathOfProgram (ends in "\")
    System,  ///< the Windows system folder, GetSystemDir() (no trailing "\")
    Windows, ///< the Windows folder, GetWindowsDir() (no trailing "\")
};

/// One file of a setup disk: shown as label, copied from source (below its folder) to the
/// root of the disk as nameOnDisk; percent is the progress shown once it is copied.
struct SetupDiskFile {
    QString label;
    QString nameOnDisk;
    SetupSourceFolder folder;
    QString source;
    int percent;
};

/// The files of setup disk 1, 2 or 3, in the order they are copied (empty for other numbers).
const QList<SetupDiskFile> &setupDiskFiles(int disk);
/// The progress shown when every file of disk is copied: 100 for disk 2, whose last file
/// shows 67, else the last file's.
int setupDiskFinalPercent(int disk);

/// The file names of the run-time library and of the object library that the setup disks
/// carry from the Windows system folder.
inline constexpr char16_t SetupRunTimeLibrary[] = u"msvbvm50.dll";
inline constexpr char16_t SetupObjectLibrary[] = u"oleaut32.dll";

/// The program-wide variables of the setup-disk copier.
struct SetupDiskVariables {
    qint16 SetupDiskNumber = 0;   ///< the disk being made, 1 to 3
    bool SetupDiskFailed = false; ///< the copy of the current disk failed
    QString SetupDiskDrive;       ///< "a:" or "b:"
    bool SetupDiskAbort = false;  ///< stop the whole run: the installation is incomplete
};
inline SetupDiskVariables SetupDisk;

} // namespace downloads

/**
 * The progress window of the setup-disk copier ("Copying Files"): copies the files of disk
 * downloads::SetupDisk.SetupDiskNumber to the root of SetupDiskDrive and closes itself.
 *
 * The copy starts on the first tick of Timer1 (100 ms) after the window is shown, so that it
 * is painted first; StartPending keeps later ticks from starting it again. For each file in
 * turn FilenameLabel shows its label, pending window messages are processed, the file is
 * copied (replacing a file of that name) and the bar and PC show its percentage. The first
 * failure ends the copy with SetupDiskFailed set; when the failure is a source file that is
 * missing, the box "The Copy of Selvik you have installed is incomplete, you must install it
 * again before trying to make setup disks." comes first and SetupDiskAbort is set (on any disk:
 * another disk cannot bring back a file the installation lacks). Files already copied stay on
 * the disk.
 *
 * The window has neither close box nor button: the copy cannot be interrupted. Centred on the
 * screen.
 */
class CopyStatus : public form_runtime::FormDialog {
    Q_OBJECT
public:
    explicit CopyStatus(QWidget *opener = nullptr);

    QLabel *Label1 = nullptr;
    QLabel *FilenameLabel = nullptr;
    QFrame *Picture1 = nullptr;
    QFrame *Blue = nullptr;
    QLabel *PC = nullptr;
    QTimer *Timer1 = nullptr;

    /// True from loading until the first tick of Timer1 starts the copy.
    bool StartPending = false;

    /// The full width of the bar, at 100 %.
    static constexpr int BlueFullWidthTwips = 3795;

    void Form_Load();
    void Timer1_Timer();
    void StartCopy();
    /// Shows p % in PC and makes the bar p x 37.95 twips wide (whole twips).
    void SetStatus(qint16 p);
    void Disk1_3Half();
    void Disk2_3Half();
    void Disk3_3Half();

    /// The width of Blue as it was set, in twips.
    int blueWidthTwips() const { return m_blueTwips; }

signals:
    /// Emitted by SetStatus with the percentage shown.
    void statusShown(int percent);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void copyFiles(int disk);

    int m_blueTwips = 0;
    bool m_copying = false;
};
