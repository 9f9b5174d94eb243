#pragma once

/// @file
/// Kestrova's window: it takes one downloaded ZIP or EXE file from the command line, copies it
/// into its download folder, and offers what to do with it.

#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class ZipEngine;

namespace platform {
class RuntimeError;
}

namespace download_handler {

/**
 * The window "Brannoway Drovanel" (fixed border, close box, no minimise or maximise button,
 * centred on the screen). ZIPFrame (for a ZIP file) holds Install, Extract ("Extract All
 * Files"), RunBnwy ("Run Brannoway"), the category box CategoryZ and ViewReadme; EXEFrame, at
 * the same place, holds Command1 ("Run it"), Command2 ("Nothing") and CategoryE. Below them the
 * status line StatusPanel and the progress bar ProgressGauge (hidden while unused).
 *
 * The load step (Form_Load, run by Load()) reads the options (LoadOptions) and the command line,
 * makes and empties Kestrova's work folder in the temporary folder (core/WorkFolder.h; work
 * folders of programs that have ended go too), tells the file's type by its ending, copies it into ZIPFolder
 * or EXEFolder when CopyZIP / CopyEXE say so (asking when a file of its name is there, and
 * offering a new name when RenameOption says so), fills the category boxes, lists a ZIP file
 * and runs the automatic modes ModeForZIP ("Decompress", "Runbrannoway") and ModeForEXE
 * ("Run"). "/INSTALL" works on the file where it lies: nothing is copied or renamed and no
 * automatic mode runs.
 *
 * The buttons: Install extracts the archive into a fresh install folder of the work folder and
 * starts its setup program; Extract All Files asks for a folder and extracts every entry with
 * its folders; Run Brannoway starts PathOfProgram & "Brannoway.EXE" with the archive; View
 * Readme extracts the archive's readme into the work folder and opens it, only when this
 * extraction made it (the window stays); Run it copies the program into the work folder and
 * starts it; Nothing closes.
 * Closing the window (a button, or the close box) files the download under the category typed
 * or chosen in the shown frame's box (downloads::FileUnderCategory), when it was copied into,
 * or lies in, the download folder of its type; for a file elsewhere (worked on where it lies:
 * "/INSTALL", or CopyZIP / CopyEXE off) the category boxes are disabled and nothing is filed.
 *
 * Ending at once: the command line rejected, the automatic modes, a listing error and every
 * unexpected failure end Kestrova without the closing step, so nothing is filed. Kestrova's own
 * procedures are unguarded: each event procedure (the load step, a button, the timer) runs
 * through one wrapper; a run-time error that reaches it is shown in the box that names it
 * (platform::reportFatal) and Kestrova ends with exit code 1; an end at once ends it with 0.
 * No exception travels through the message loop. Ending goes through programEnder(), which
 * tests replace; after it, no event procedure of the window runs any more.
 *
 * While the engine works (listing, extracting), its Status events process messages; clicks on
 * the buttons, timer ticks and the close box are then ignored, so that no second operation
 * starts on the engine.
 */
class Helper : public QWidget {
    Q_OBJECT

public:
    explicit Helper(QWidget *parent = nullptr);
    ~Helper() override;

    /// Runs the load step. True when the window is to be shown; false when Kestrova ended
    /// (exitCode() then holds its code).
    bool Load();
    /// Kestrova has ended (at once, or after an unexpected failure).
    bool ended() const { return m_ended; }
    int exitCode() const { return m_exitCode; }

    /**
     * Runs body as an event procedure of the window: an end at once or a run-time error
     * that reaches it ends Kestrova here; after the end it runs nothing. The load step, the
     * buttons, the timer and the closing step all run through it.
     */
    void runEventProcedure(const std::function<void()> &body);

    /// What ending at once does with the exit code. Default: leaves the message loop when one
    /// runs (QCoreApplication::exit); before it runs, Main returns the code instead.
    static std::function<void(int)> &programEnder();

    // ---- Controls --------------------------------------------------------------------------
    QGroupBox *ZIPFrame = nullptr;
    QPushButton *Install = nullptr;
    QPushButton *Extract = nullptr;
    QPushButton *RunBnwy = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *CategoryZ = nullptr;
    QPushButton *ViewReadme = nullptr;
    QGroupBox *EXEFrame = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QLabel *Label2 = nullptr;
    QComboBox *CategoryE = nullptr;
    QFrame *Frame2 = nullptr;
    QLabel *StatusPanel = nullptr;
    QProgressBar *ProgressGauge = nullptr;
    QTimer *Timer1 = nullptr;
    ZipEngine *HelperXz = nullptr;

    // ---- Variables -------------------------------------------------------------------------
    /// The command line as the program received it (core::commandLineFromArguments of the
    /// arguments), taken by the constructor; tests set it before Load().
    QString CommandLine;
    QString CommandFile;      ///< the downloaded file as the command line names it
    bool InstallMode = false; ///< "/INSTALL" was given
    bool IsZipFile = false;   ///< a ZIP file (else an EXE file)
    QString DownloadName;     ///< the bare name, after a new name was given
    QString CurrentPath;    ///< the file worked on: the copy in the download folder, or CommandFile
    bool FirstTick = false; ///< the next tick of Timer1 is its first
    bool AutoDecompress = false; ///< the timer extracts (or installs) and ends Kestrova
    quint8 TickCount = 0;        ///< ticks after the first, for the category box's focus
    bool ReadmeFound = false;    ///< the archive's root holds a readme
    QString ReadmeName;          ///< that readme's entry name, exactly as the listing gave it

    // ---- Event procedures (connected through the unguarded wrapper) --------------------
    void Form_Load();
    void ProcessCommandLine();
    void LoadCategoryInformation();
    void SetBar(int value);
    /// Extracts the archive into a fresh install folder and starts its setup program; false
    /// (after telling the user) when the temporary folder may not be used.
    bool InstallProgram();
    void Install_Click();
    void Extract_Click();
    void RunBnwy_Click();
    void ViewReadme_Click();
    void Command1_Click();
    void Command2_Click();
    void Timer1_Timer();
    void HelperXz_Listing(const QString &FileName);
    void HelperXz_Status(const QString &FileName, int Completion);
    void Form_Unload();
    void SaveCategoryInfo(const QString &CategorySelected);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    struct EndNow {
        int code;
    };

    // ---- Ending and the unguarded wrapper -------------------------------------------------
    /// Connects a button to an event procedure, which does nothing while the engine works.
    void onClick(QPushButton *button, void (Helper::*click)());
    [[noreturn]] void endAtOnce(int code = 0);
    void finish(int code, const platform::RuntimeError *error);
    /// After anything that processes messages: continues only when Kestrova has not ended
    /// meanwhile.
    void checkEnded() const;
    void processPendingMessages();
    int ask(const QString &text, int buttons);
    /// Runs one engine method; the buttons, the timer and the close box rest meanwhile.
    int runEngine(const std::function<int()> &method);

    // ---- The load step in its phases ------------------------------------------------------
    void takeFileType();
    void copyIntoDownloadFolder(const QString &folder, bool copy, const QString &typeWord);
    /// The name to copy under: name, or the new name chosen after the clash question, looked
    /// up in the folder again; an existing file is overwritten only on the user's Yes.
    QString nameFreeOfClash(const QString &folder, QString name);
    QString askForNewName(const QString &name);
    void listArchive();
    void runZipMode();
    void runExeMode();

    // ---- Categories ------------------------------------------------------------------------
    /// The file worked on is the one named DownloadName in the download folder of its type
    /// (copied there, or lying there already): only such a download is filed under a category.
    bool liesInDownloadFolder() const;
    /// Enables the category boxes (with their labels) exactly when the download is filed.
    void offerCategoryWhereFiled();

    // ---- Actions ---------------------------------------------------------------------------
    /// Copies CommandFile into Kestrova's work folder in TempDir under DownloadName (unless it
    /// lies there already) and returns the copy; false after the refusal of a temporary folder
    /// that may not be used.
    bool copyIntoTempFolder(QString &copy);
    /// False, after the refusal's box, when the temporary folder is one whose files must not
    /// be replaced or deleted (core::isProtectedFolder).
    bool tempFolderUsable();
    void startProgram(const QString &commandLine, const QString &folder);
    /// Extracts every entry with its folders into TargetFolder.
    int extractEverything();
    void Unload();

    void build();

    bool m_ended = false;
    int m_exitCode = 0;
    bool m_engineRunning = false;
    bool m_inTimer = false;
};

/// The join of a download folder (or the temporary folder) and a bare name, with exactly one
/// "\" between them.
QString inFolder(const QString &folder, const QString &name);

/// The command line split as Kestrova reads it: the file and whether "/INSTALL" was given; ok
/// false for a syntax error ("Error in Command line syntax, Quitting").
struct CommandLineParts {
    QString file;
    bool installMode = false;
    bool ok = true;
};
CommandLineParts parseCommandLine(const QString &commandLine);

} // namespace download_handler
