/*
 * Lists the files of the three setup disks and copies one disk's files in a progress window. Each
 * list is built once; every entry gives a source folder, a name on disk and the percentage shown
 * after it is copied. CopyStatus starts copying on its first timer tick, then updates the label
 * and bar file by file. It stops at the first failure, setting SetupDisk's flags for
 * MakeSetupDisks, and then unloads itself. While a copy is pending or running, closeEvent refuses
 * any close.
 */
#include "downloads/CopyStatus.h"

#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QTimer>

using form_runtime::addControl;

namespace downloads {

namespace {

using enum SetupSourceFolder;

QString waveName(int n) {
    // Six digits, zero-padded: 7 gives "cv000007.wav".
    return QStringLiteral("cv%1.wav").arg(n, 6, 10, QLatin1Char('0'));
}

QList<SetupDiskFile> disk1Files() {
    const QString runTime = QString::fromUtf16(SetupRunTimeLibrary);
    return {
        {"stkit432.dll", "stkit432.dll", System, "stkit432.dll", 4},
        {runTime, runTime, System, runTime, 53},
        {"msvcrt40.dll", "msvcrt40.dll", System, "msvcrt40.dll", 74},
        {"msvcrt20.dll", "msvcrt20.dll", System, "msvcrt20.dll", 86},
        {"st4unst.ex_", "st4unst.ex_", Program, "setup\\st4unst.stp", 89},
        {"setup.lst", "setup.lst", Program, "setup\\setup.144", 95},
        {"setup.exe", "setup.exe", Program, "setup\\setup.stp", 100},
    };
}

QList<SetupDiskFile> disk2Files() {
    const QString object = QString::fromUtf16(SetupObjectLibrary);
    QList<SetupDiskFile> files = {
        {"ctl3d32.dll", "ctl3d32.dll", System, "ctl3d32.dll", 2},
        {"olepro32.dll", "olepro32.dll", System, "olepro32.dll", 7},
        {object, object, System, object, 10},
        {"setup132.exe", "setup132.exe", Program, "setup\\setup132.stp", 14},
        {"c_loader.exe", "C_loader.exe", Program, "C_loader.exe", 15},
        {"selvik.exe", "Selvik.exe", Program, "Selvik.exe", 16},
        {"selvik.dat", "Selvik.dat", Program, "setup\\Selvik.stp", 17},
        {"selvik.hlp", "Selvik.hlp", Program, "Selvik.hlp", 18},
    };
    // One point for each of the first sound files, then the whole part of 1.5 more.
    int percent = 18;
    for (int n = 1; n <= 49; ++n) {
        // Files 1 to 9 show 19 to 27. int() drops the half point, so int(27 + 1.5) is 28 and every
        // later file also adds one; the 49th shows 67.
        percent = n <= 9 ? percent + 1 : int(percent + 1.5);
        files.append({waveName(n), waveName(n), Program, "waves\\" + waveName(n), percent});
    }
    return files;
}

QList<SetupDiskFile> disk3Files() {
    QList<SetupDiskFile> files;
    for (int n = 50; n <= 80; ++n) {
        // The 50th file shows 2 and the 80th shows 62; the fixed files after them go from 70 to
        // 100.
        files.append({waveName(n), waveName(n), Program, "waves\\" + waveName(n), 2 * (n - 49)});
    }
    files += QList<SetupDiskFile>{
        {"welcome.wav", "welcome.wav", Program, "waves\\welcome.wav", 70},
        {"st4unst.stp", "st4unst.stp", Program, "setup\\st4unst.stp", 78},
        {"setup132.stp", "setup132.stp", Program, "setup\\setup132.stp", 83},
        {"setup.stp", "setup.stp", Program, "setup\\setup.stp", 89},
        {"setup.144", "setup.144", Program, "setup\\setup.144", 95},
        {"CRemove.exe", "CRemove.exe", Windows, "CRemove.exe", 97},
        {"Selvik.cnt", "Selvik.cnt", Program, "Selvik.cnt", 98},
        {"Register.wav", "register.wav", Program, "waves\\register.wav", 99},
        {"Selvik.stp", "Selvik.stp", Program, "setup\\Selvik.stp", 100},
    };
    return files;
}

QString sourcePath(const SetupDiskFile &file) {
    switch (file.folder) {
    case Program:
        // PathOfProgram already ends in a backslash, so none is added, unlike the two Windows
        // folders.
        return core::ZipDeclare.ProgramOptions.PathOfProgram + file.source;
    case System:
        return core::GetSystemDir() + u'\\' + file.source;
    case Windows:
        break;
    }
    // Reached for Windows and for any value the switch does not name.
    return core::GetWindowsDir() + u'\\' + file.source;
}

// True when path names an existing file; a name that cannot be looked up counts as missing.
bool sourceExists(const QString &path) {
    bool exists = false;
    // Lookup errors are swallowed and exists stays false, so such a source counts as missing.
    platform::silently([&] { exists = platform::FileExists(path); });
    return exists;
}

} // namespace

const QList<SetupDiskFile> &setupDiskFiles(int disk) {
    // Built on the first call and kept for the program's life, so returned references stay valid.
    static const QList<SetupDiskFile> lists[] = {disk1Files(), disk2Files(), disk3Files()};
    static const QList<SetupDiskFile> none;
    // The empty list is static too, so a number outside 1 to 3 also gets a valid reference.
    return disk >= 1 && disk <= 3 ? lists[disk - 1] : none;
}

int setupDiskFinalPercent(int disk) {
    if (disk == 2) {
        return 100;
    }
    const QList<SetupDiskFile> &files = setupDiskFiles(disk);
    // Disks 1 and 3 end at their last file's 100; an empty list gives 0.
    return files.isEmpty() ? 0 : files.last().percent;
}

} // namespace downloads

CopyStatus::CopyStatus(QWidget *opener) : FormDialog(opener) {
    setObjectName(QStringLiteral("CopyStatus"));
    setWindowFlags(form_runtime::dialogFlagsWithoutCloseBox());
    setWindowTitle(QStringLiteral("Copying Files"));
    setModal(true);

    Label1 = addControl<QLabel>(this, "Label1", {240, 180, 1095, 255}, 0,
                                QStringLiteral("Current file:"));
    FilenameLabel = addControl<QLabel>(this, "FilenameLabel", {1380, 180, 2775, 255}, 0);
    Picture1 = addControl<QFrame>(this, "Picture1", {240, 600, 3855, 435}, 0);
    Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Picture1->setAutoFillBackground(true);
    QPalette white = Picture1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Picture1->setPalette(white);
    Blue = addControl<QFrame>(Picture1, "Blue", {30, 30, 0, 375}, 0);
    Blue->setAutoFillBackground(true);
    QPalette blue = Blue->palette();
    blue.setColor(QPalette::Window, QColor(0, 0, 255));
    Blue->setPalette(blue);
    PC = addControl<QLabel>(Picture1, "PC", {30, 30, 3795, 375}, 0);
    PC->setAlignment(Qt::AlignCenter);
    form_runtime::fixTwipsSize(this, 4335, 1275);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer can tick only once exec runs the event loop, so the window is shown before the
    // copy starts.
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    Timer1->start();

    Form_Load();
}

void CopyStatus::Form_Load() {
    StartPending = true;
    form_runtime::centreOnScreen(this);
}

void CopyStatus::Timer1_Timer() {
    if (StartPending) {
        // Cleared before copying, so ticks processed by DoEvents during the copy find it false and
        // start no second copy.
        StartPending = false;
        StartCopy();
    }
}

void CopyStatus::StartCopy() {
    SetStatus(0);
    const int disk = downloads::SetupDisk.SetupDiskNumber;
    setWindowTitle(QStringLiteral("Copying files for Disk %1").arg(disk));
    // No default: any other number copies nothing and the window still unloads.
    switch (disk) {
    case 1:
        Disk1_3Half();
        break;
    case 2:
        Disk2_3Half();
        break;
    case 3:
        Disk3_3Half();
        break;
    }
    // copyFiles has already cleared m_copying, so closeEvent does not refuse a close from here on.
    Timer1->stop();
    Unload();
}

void CopyStatus::SetStatus(qint16 p) {
    PC->setText(QString::number(p) + u'%');
    // Integer arithmetic, truncated: 67 gives 67 * 3795 / 100 = 2542 twips.
    m_blueTwips = p * BlueFullWidthTwips / 100;
    const QRect bar = form_runtime::twipsGeometry(Blue);
    // Keeps the bar's position and height; only its width changes.
    form_runtime::placeTwips(Blue, bar.x(), bar.y(), m_blueTwips, bar.height());
    emit statusShown(p);
}

void CopyStatus::Disk1_3Half() {
    copyFiles(1);
}

void CopyStatus::Disk2_3Half() {
    copyFiles(2);
}

void CopyStatus::Disk3_3Half() {
    copyFiles(3);
}

void CopyStatus::copyFiles(int disk) {
    auto &state = downloads::SetupDisk;
    m_copying = true;
    SetStatus(0);
    for (const downloads::SetupDiskFile &file : downloads::setupDiskFiles(disk)) {
        FilenameLabel->setText(file.label);
        // Lets the new label paint before the copy blocks.
        form_runtime::DoEvents();
        const QString source = downloads::sourcePath(file);
        try {
            platform::FileCopy(source, state.SetupDiskDrive + u'\\' + file.nameOnDisk);
        } catch (const platform::RuntimeError &) {
            // Set for any failed file; the source check below decides whether the whole run stops
            // as well.
            state.SetupDiskFailed = true;
            // Checked only after a failed copy, to tell a file missing from the installation from
            // a problem with the disk.
            if (!downloads::sourceExists(source)) {
                form_runtime::MsgBox(
                    QStringLiteral("The Copy of Selvik you have installed is incomplete, you must "
                                   "install it again before trying to make setup disks."),
                    vb::vbOKOnly);
                state.SetupDiskAbort = true;
            }
            // Cleared before returning so that closeEvent accepts the close that follows.
            m_copying = false;
            return;
        }
        SetStatus(qint16(file.percent));
    }
    // On disk 2 the bar jumps here from 67 to 100.
    SetStatus(qint16(downloads::setupDiskFinalPercent(disk)));
    m_copying = false;
}

void CopyStatus::closeEvent(QCloseEvent *event) {
    // No close box: a window manager that closes it all the same waits for the copy to end.
    if (m_copying || StartPending) {
        event->ignore();
        return;
    }
    FormDialog::closeEvent(event);
}
