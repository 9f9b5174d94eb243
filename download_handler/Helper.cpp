// Kestrova's window: its controls, the unguarded wrapper of its event procedures and its load
// step.
#include "download_handler/Helper.h"

#include "core/CommandLine.h"
#include "core/ProgramFolder.h"
#include "core/WorkFolder.h"
#include "core/ZipDeclare.h"
#include "core/web_pg.h"
#include "download_handler/Kestrova.h"
#include "download_handler/Splash.h"
#include "downloads/CategoryStore.h"
#include "downloads/DownloadNames.h"
#include "downloads/RenameDLG.h"
#include "form_runtime/DialogSupport.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "zip_engine/ZipEngine.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <exception>

namespace download_handler {

using core::ZipDeclare;
using form_runtime::addControl;

namespace {

// The window's designed client size in twips; fixTwipsSize turns it into pixels at the end of
// build(), after every control has been placed.
constexpr int FormWidth = 6255;
constexpr int FormHeight = 2820;
// Timer1 ticks every 100 milliseconds once Form_Load starts it.
constexpr int TimerInterval = 100;
constexpr int NormalWindow = 1;

// Puts the path in double quotes so that a path with blanks stays one argument of the command line
// it is joined into: C:\My Files\a.zip gives "C:\My Files\a.zip".
QString quoted(const QString &path) {
    return QLatin1Char('"') + path + QLatin1Char('"');
}

// Both category boxes are made here so that the ZIP and the EXE frame behave alike; neither has a
// What's This topic (0).
QComboBox *categoryBox(QWidget *parent, const char *name, const QRect &twips) {
    auto *box = addControl<QComboBox>(parent, name, twips, 0);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert); // typing does not add to the list
    return box;
}

} // namespace

// Joins with exactly one backslash whether or not the folder already ends in one: "C:\DL" and
// "C:\DL\" with "a.zip" both give "C:\DL\a.zip".
QString inFolder(const QString &folder, const QString &name) {
    return folder.endsWith(QLatin1Char('\\')) ? folder + name : folder + QLatin1Char('\\') + name;
}

// A function-local static, so that tests can assign another ender before anything ends. The
// default only leaves a running message loop; before the loop runs it does nothing, and Load()
// returning false with exitCode() carries the code to Main instead.
std::function<void(int)> &Helper::programEnder() {
    static std::function<void(int)> ender = [](int code) {
        if (QThread::currentThread()->loopLevel() > 0) {
            QCoreApplication::exit(code);
        }
    };
    return ender;
}

// The engine is made before build(), which connects its Listing and Status signals. It is
// published as ZipDeclare.MainXz so that the shared code (ShowZipError, isOpenArchive) works on
// this window's engine.
Helper::Helper(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Helper"));
    setWindowTitle(QString::fromUtf16(KestrovaTitle));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(kestrovaIcon());
    HelperXz = new ZipEngine(this);
    ZipDeclare.MainXz = HelperXz; // the engine that ShowZipError and isOpenArchive look at
    build();
    CommandLine = core::commandLineFromArguments(core::programArguments());
}

// The global is cleared only while it still names this engine, so an engine published later by
// other code is left in place.
Helper::~Helper() {
    if (ZipDeclare.MainXz == HelperXz) {
        ZipDeclare.MainXz = nullptr;
    }
}

// All positions are in twips. ZIPFrame and EXEFrame share one rectangle, and Form_Load shows
// exactly one of them by the file's type.
void Helper::build() {
    ZIPFrame = addControl<QGroupBox>(this, "ZIPFrame", {120, 60, 6015, 1815}, 0,
                                     QStringLiteral("What do you want to do with this ZIP File?"));
    Install = addControl<QPushButton>(ZIPFrame, "Install", {240, 360, 1695, 435}, 0,
                                      QStringLiteral("Install"));
    Extract = addControl<QPushButton>(ZIPFrame, "Extract", {2160, 360, 1695, 435}, 0,
                                      QStringLiteral("Extract All Files"));
    RunBnwy = addControl<QPushButton>(ZIPFrame, "RunBnwy", {4080, 360, 1695, 435}, 0,
                                      QStringLiteral("Run Brannoway"));
    Label1 = addControl<QLabel>(ZIPFrame, "Label1", {240, 1140, 840, 255}, 0,
                                QStringLiteral("Category"));
    CategoryZ = categoryBox(ZIPFrame, "CategoryZ", {1080, 1080, 2775, 345});
    ViewReadme = addControl<QPushButton>(ZIPFrame, "ViewReadme", {4080, 1035, 1695, 435}, 0,
                                         QStringLiteral("View Readme"));
    // Stays disabled until Form_Load has listed the archive and found a readme.
    ViewReadme->setEnabled(false);

    EXEFrame = addControl<QGroupBox>(this, "EXEFrame", {120, 60, 6015, 1815}, 0,
                                     QStringLiteral("What do you want to do with this EXE file?"));
    Command1 = addControl<QPushButton>(EXEFrame, "Command1", {240, 360, 2655, 435}, 0,
                                       QStringLiteral("Run it"));
    Command2 = addControl<QPushButton>(EXEFrame, "Command2", {3120, 360, 2655, 435}, 0,
                                       QStringLiteral("Nothing"));
    Label2 = addControl<QLabel>(EXEFrame, "Label2", {240, 1140, 840, 255}, 0,
                                QStringLiteral("Category"));
    CategoryE = categoryBox(EXEFrame, "CategoryE", {1080, 1080, 4695, 345});

    Frame2 = addControl<QFrame>(this, "Frame2", {120, 1935, 6015, 495}, 0);
    Frame2->setFrameStyle(QFrame::Box | QFrame::Sunken);
    StatusPanel = addControl<QLabel>(Frame2, "StatusPanel", {60, 90, 5895, 315}, 0);
    StatusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken); // the 3-D panel
    StatusPanel->setTextFormat(Qt::PlainText);
    ProgressGauge = addControl<QProgressBar>(this, "ProgressGauge", {120, 2490, 6015, 255}, 0);
    ProgressGauge->setRange(0, 100);
    ProgressGauge->setTextVisible(false);
    ProgressGauge->hide();
    form_runtime::fixTwipsSize(this, FormWidth, FormHeight);

    // Made here but not started; Form_Load starts it once the category information has been
    // loaded.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(TimerInterval);

    onClick(Install, &Helper::Install_Click);
    onClick(Extract, &Helper::Extract_Click);
    onClick(RunBnwy, &Helper::RunBnwy_Click);
    onClick(ViewReadme, &Helper::ViewReadme_Click);
    onClick(Command1, &Helper::Command1_Click);
    onClick(Command2, &Helper::Command2_Click);
    // The flag m_inTimer is set around the procedure because Timer1_Timer may process messages,
    // during which another tick would arrive.
    connect(Timer1, &QTimer::timeout, this, [this] {
        // A tick that comes while the timer's own work processes messages waits for the next.
        if (m_engineRunning || m_inTimer) {
            return;
        }
        m_inTimer = true;
        runEventProcedure([this] { Timer1_Timer(); });
        m_inTimer = false;
    });
    // The engine's events are not wrapped in runEventProcedure: they fire inside runEngine, within
    // an event procedure that is already wrapped. Of the Status arguments, only the file name and
    // the completion are passed on.
    connect(HelperXz, &ZipEngine::Listing, this,
            [this](const QString &FileName) { HelperXz_Listing(FileName); });
    connect(HelperXz, &ZipEngine::Status, this,
            [this](const QString &FileName, qint64, qint64, qint64, int, quint32, quint32, int,
                   int Completion) { HelperXz_Status(FileName, Completion); });
}

// ---- Ending and the unguarded wrapper ----------------------------------------------------------

void Helper::runEventProcedure(const std::function<void()> &body) {
    // Once Kestrova has ended, no procedure body runs, even if a queued click or tick still
    // arrives.
    if (m_ended) {
        return;
    }
    // An end at once keeps its code (0 by default). A run-time error ends with 1 after its box,
    // and running out of memory is reported as the OutOfMemory run-time error, also with 1.
    try {
        body();
    } catch (const EndNow &end) {
        finish(end.code, nullptr);
    } catch (const platform::RuntimeError &error) {
        finish(1, &error);
    } catch (const std::bad_alloc &) {
        const platform::RuntimeError error(platform::vberr::OutOfMemory);
        finish(1, &error);
    }
}

// The click is dropped while the engine works, so that no second engine operation can start from a
// button.
void Helper::onClick(QPushButton *button, void (Helper::*click)()) {
    connect(button, &QPushButton::clicked, this, [this, click] {
        if (!m_engineRunning) {
            runEventProcedure([this, click] { (this->*click)(); });
        }
    });
}

// Unwinds through every caller up to runEventProcedure, which passes the code on to finish().
void Helper::endAtOnce(int code) {
    throw EndNow{code};
}

// The m_ended test makes a second end a no-op, so the code of the first end is kept. The timer is
// stopped before the fatal box so that no tick runs while the box waits.
void Helper::finish(int code, const platform::RuntimeError *error) {
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_exitCode = code;
    Timer1->stop();
    if (error) {
        platform::reportFatal(*error);
    }
    hide(); // without the closing step: nothing is filed
    Splash::Unload();
    programEnder()(code);
}

// A nested procedure may have ended Kestrova while messages were processed; rethrowing EndNow with
// the stored code stops the outer procedure too, and finish() then returns at once.
void Helper::checkEnded() const {
    if (m_ended) {
        throw EndNow{m_exitCode};
    }
}

void Helper::processPendingMessages() {
    form_runtime::DoEvents();
    checkEnded();
}

// The message box runs its own message loop, so Kestrova may have ended by the time it returns.
int Helper::ask(const QString &text, int buttons) {
    const int answer = form_runtime::MsgBox(text, buttons);
    checkEnded();
    return answer;
}

// The guard clears m_engineRunning even when the method throws, so the buttons, the timer and the
// close box are never left resting.
int Helper::runEngine(const std::function<int()> &method) {
    struct Running {
        bool &flag;
        explicit Running(bool &f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(m_engineRunning);
    const int code = method();
    checkEnded();
    return code;
}

void Helper::startProgram(const QString &commandLine, const QString &folder) {
    core::startProgram(commandLine, folder, this, NormalWindow);
    checkEnded();
}

// close() leads to closeEvent, which runs the closing step (Form_Unload).
void Helper::Unload() {
    close();
}

// Form_Unload runs through the wrapper. If it ends Kestrova, finish() hides the window, and the
// close is still accepted.
void Helper::closeEvent(QCloseEvent *event) {
    if (m_engineRunning) {
        event->ignore(); // the engine's work ends first
        return;
    }
    runEventProcedure([this] { Form_Unload(); });
    event->accept();
}

// ---- The load step ------------------------------------------------------------------------------

bool Helper::Load() {
    // True means the load step ran to its end without ending Kestrova.
    runEventProcedure([this] { Form_Load(); });
    return !m_ended;
}

void Helper::Form_Load() {
    form_runtime::centreOnScreen(this);
    // A blank command line shows the box and then ends at once with code 0.
    if (CommandLine.trimmed().isEmpty()) {
        ask(QStringLiteral("Brannoway Kestrova must have a Command line"),
            vb::vbOKOnly | vb::vbExclamation);
        endAtOnce();
    }
    // The counters are reset before the options and the command line are read; SetupFound is set
    // again only by the listing.
    TickCount = 0;
    SetBar(0);
    ZipDeclare.SetupFound = false;
    LoadOptions();
    ProcessCommandLine();
    // Needs CommandFile, which ProcessCommandLine has just set.
    takeFileType();
    // Only for a file that is really handled, and never the download itself, wherever the
    // browser saved it.
    ZipDeclare.HandledDownload = CommandFile;
    core::OpenWorkFolder(QString::fromUtf16(core::KestrovaProgramName));
    core::ClearTempFolder(false);
    FirstTick = true;
    AutoDecompress = false;

    const auto &options = ZipDeclare.ProgramOptions;
    const QString folder = IsZipFile ? options.ZIPFolder : options.EXEFolder;
    const bool copy = IsZipFile ? options.CopyZIP : options.CopyEXE;
    // The clash check runs only when the file is to be copied. In install mode the file is used
    // where it lies.
    if (!InstallMode && copy) {
        DownloadName = nameFreeOfClash(folder, DownloadName);
    }
    LoadCategoryInformation();
    Timer1->start();

    ZIPFrame->setVisible(IsZipFile);
    EXEFrame->setVisible(!IsZipFile);
    // Sets CurrentPath, which listArchive and the automatic modes use, so it must come before
    // them.
    copyIntoDownloadFolder(folder, copy, IsZipFile ? QStringLiteral("ZIP") : QStringLiteral("EXE"));
    offerCategoryWhereFiled();
    if (IsZipFile) {
        listArchive();
        // SetupFound was cleared above, so Install is enabled only when this listing set it again.
        Install->setEnabled(ZipDeclare.SetupFound);
        ViewReadme->setEnabled(ReadmeFound);
        if (!InstallMode) {
            runZipMode();
        }
    } else if (!InstallMode) {
        runExeMode();
    }
    // Reached only when the load did not end. The ending paths unload the splash in finish().
    Splash::Unload();
}

// An unknown type ends with the box. A path without a backslash ends silently with 0. Otherwise
// DownloadName is the text after the last backslash: "C:\Dl\a.zip" gives "a.zip".
void Helper::takeFileType() {
    const QString type = downloads::DownloadType(CommandFile.trimmed());
    if (type.isEmpty()) {
        ask(QStringLiteral("This file format is not recognised by the Brannoway Helper."),
            vb::vbOKOnly | vb::vbExclamation);
        endAtOnce();
    }
    IsZipFile = type == QStringView(downloads::ZipType);
    const qsizetype slash = CommandFile.lastIndexOf(QLatin1Char('\\'));
    if (slash < 0) {
        endAtOnce();
    }
    DownloadName = CommandFile.mid(slash + 1);
}

// The name goes to and from the dialog through ZipDeclare.RenameFileName. The dialog is destroyed
// at the end of its block, before checkEnded. If the user changed nothing, the name comes back
// unchanged.
QString Helper::askForNewName(const QString &name) {
    ZipDeclare.RenameFileName = name;
    {
        RenameDLG dialog(this, RenameDLG::Placement::CentredOnScreen);
        dialog.exec();
    }
    checkEnded();
    return ZipDeclare.RenameFileName;
}

// Yes keeps the name and overwrites. No asks for a new name: a different name is looked up again
// from the start, while the same name needs a Yes to "are you sure" before it overwrites. For
// example, a.zip exists, No, b.zip is typed and b.zip is free, so b.zip is returned.
QString Helper::nameFreeOfClash(const QString &folder, QString name) {
    bool renamed = false;
    for (;;) {
        const QString target = inFolder(folder, name);
        // The browser may have saved the download straight into its folder: no clash then.
        if (!platform::FileExists(target) || core::isSamePath(CommandFile, target)) {
            break;
        }
        const int answer =
            ask(QStringLiteral("The file ") + name +
                    QStringLiteral(" already exists in the Download Folder, do you wish to "
                                   "overwrite the exitsing File?") +
                    QStringLiteral("\r\r") +
                    QStringLiteral("Note: Selecting No will allow you to rename the file."),
                vb::vbYesNo);
        if (answer == vb::vbYes) {
            break;
        }
        renamed = true;
        bool overwrite = false;
        for (;;) {
            const QString newName = askForNewName(name);
            if (newName != name) {
                name = newName; // looked up in the folder again
                break;
            }
            if (ask(QStringLiteral("This will overwrite ") + name +
                        QStringLiteral(" are you sure?"),
                    vb::vbYesNo) == vb::vbYes) {
                overwrite = true;
                break;
            }
        }
        if (overwrite) {
            break;
        }
    }
    if (renamed) {
        ZipDeclare.ProgramOptions.RenameOption = false; // the rename question is not asked too
    }
    return name;
}

void Helper::copyIntoDownloadFolder(const QString &folder, bool copy, const QString &typeWord) {
    const QString downloadFolder = typeWord + QStringLiteral(" Download Folder");
    // In install mode nothing is copied or renamed: the work goes on CommandFile itself.
    if (InstallMode) {
        CurrentPath = CommandFile;
        StatusPanel->setText(QStringLiteral("Current File: ") + DownloadName);
        return;
    }
    if (!copy) {
        CurrentPath = CommandFile;
        StatusPanel->setText(QStringLiteral("File ") + DownloadName +
                             QStringLiteral(" NOT moved to ") + downloadFolder);
        return;
    }
    // A new name chosen here is checked for a clash again. An unchanged name was already checked
    // in Form_Load.
    if (ZipDeclare.ProgramOptions.RenameOption &&
        ask(QStringLiteral("This File is called ") + DownloadName +
                QStringLiteral(", do you want to rename it?"),
            vb::vbYesNo) == vb::vbYes) {
        const QString newName = askForNewName(DownloadName);
        if (newName != DownloadName) {
            DownloadName = nameFreeOfClash(folder, newName);
        }
    }
    Splash::setStatusText(QStringLiteral("Moving ") + DownloadName + QStringLiteral("..."));
    processPendingMessages();
    const QString target = inFolder(folder, DownloadName);
    // When the browser saved straight into the download folder, the file already is the target,
    // and copying it onto itself is skipped.
    if (!core::isSamePath(CommandFile, target)) {
        platform::FileCopy(CommandFile, target);
    }
    CurrentPath = target;
    StatusPanel->setText(QStringLiteral("File ") + DownloadName + QStringLiteral(" moved to ") +
                         downloadFolder);
}

// The engine works on CurrentPath, which is the copy when there is one.
void Helper::listArchive() {
    HelperXz->setArchivePath(CurrentPath);
    // An archive without entries raises no Listing event and gives 0; a damaged download (not
    // a ZIP file at all, cut short) is listed as well, so that its error is reported.
    const int code = runEngine([this] { return HelperXz->EnumerateEntries(); });
    // Only codes above 0 are errors. After the error box Kestrova ends at once, so nothing is
    // filed.
    if (code > 0) {
        ShowZipError(code, QStringLiteral("listing"));
        checkEnded();
        endAtOnce();
    }
}

void Helper::runZipMode() {
    const QString &mode = ZipDeclare.ProgramOptions.ModeForZIP;
    // The extraction is left to the timer, after the window is shown. Any other mode does nothing
    // here, and the window stays for the buttons.
    if (mode == QLatin1String("Decompress")) {
        AutoDecompress = true; // the timer's next tick
    } else if (mode == QLatin1String("Runbrannoway")) {
        Splash::setStatusText(QStringLiteral("Opening Brannoway with ") + DownloadName +
                              QStringLiteral("..."));
        processPendingMessages();
        // PathOfProgram is joined directly to the program name, with no separator added.
        startProgram(ZipDeclare.ProgramOptions.PathOfProgram + QStringLiteral("Brannoway.EXE ") +
                         quoted(CurrentPath),
                     QString());
        endAtOnce();
    }
}

void Helper::runExeMode() {
    // With any mode other than "Run", the window stays open for the buttons.
    if (ZipDeclare.ProgramOptions.ModeForEXE != QLatin1String("Run")) {
        return;
    }
    Splash::setStatusText(QStringLiteral("Copying ") + DownloadName +
                          QStringLiteral(" to temporary Folder..."));
    processPendingMessages();
    QString copy;
    if (copyIntoTempFolder(copy)) {
        Splash::setStatusText(QStringLiteral("Running ") + DownloadName + QStringLiteral("..."));
        processPendingMessages();
        startProgram(quoted(copy), core::WorkFolder());
    }
    // Ends whether or not the copy into the temporary folder succeeded.
    endAtOnce();
}

} // namespace download_handler
