#pragma once

#include "archive_window/EntryListModel.h"
#include "form_runtime/ThreeDButton.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPixmap>
#include <QStringList>
#include <QVector>

#include <functional>

class QFrame;
class QGroupBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeView;
class SortPlan;
class VerticalGauge;
class ZipEngine;

namespace core {
class CommonDialog;
}
namespace form_runtime {
class MenuArray;
}

/**
 * The main window of Brannoway: one archive at a time, listed in ListView1, with the five tool
 * buttons, the sortable columns, the progress gauges and the status line.
 *
 * Controls are members with the names the rest of the program uses; event procedures are
 * methods named control_event. Menu items are indexed controls reached through Menu(name,
 * index). Places and sizes are in twips (see Mainform.cpp).
 *
 * Life: constructing the window builds its controls; the first show runs Form_Load (the load
 * step: options, history, command line, opening an archive, unloading the splash). Closing the
 * window runs Form_Unload, which saves the last archive and the position and ends the program;
 * exit_Click ends it at once. Ending goes through programEnder() so that tests can watch it.
 *
 * Busy and idle: EnableControls(false) locks every command (hourglass, busy animation);
 * EnableControls(true) enables each command from the archive's state. Calls do not nest.
 *
 * Every procedure is guarded: a run-time error of a statement that can raise one is reported
 * through ReportError and the next statement runs.
 *
 * Only the user-interface thread may touch the window.
 */
class Mainform : public QMainWindow {
    Q_OBJECT
public:
    explicit Mainform(QWidget *parent = nullptr);
    ~Mainform() override;

    // ---- Controls --------------------------------------------------------------------------
    QLabel *Picture1 = nullptr;
    form_runtime::ThreeDButton *Open_button = nullptr;    ///< tool button code 1
    form_runtime::ThreeDButton *Extract_Button = nullptr; ///< tool button code 2
    form_runtime::ThreeDButton *NewZip_button = nullptr;  ///< tool button code 3
    form_runtime::ThreeDButton *AddFile_button = nullptr; ///< tool button code 4
    form_runtime::ThreeDButton *Install_Button = nullptr; ///< tool button code 5
    QGroupBox *SSFrame1 = nullptr;
    QPushButton *Filename = nullptr;
    QPushButton *Size = nullptr;
    QPushButton *Packed = nullptr;
    QPushButton *Percent = nullptr;
    QPushButton *Path = nullptr;
    QTreeView *ListView1 = nullptr;
    EntryListModel *ListView1Items = nullptr;
    core::CommonDialog *SelectZipDialog = nullptr;
    core::CommonDialog *SelectFilesDialog = nullptr;
    QPushButton *WhatsThis = nullptr;
    QLabel *Encrypting = nullptr;
    VerticalGauge *ProgBar = nullptr;
    VerticalGauge *TotalProgBar = nullptr;
    QPushButton *Cancel = nullptr;
    QGroupBox *Frame1 = nullptr;
    QLabel *StatusPanel = nullptr;
    QLabel *Multi_icon = nullptr;
    QLabel *Indent = nullptr;
    QPushButton *Command1 = nullptr;
    QTimer *DropHandler = nullptr;
    QTimer *Timer1 = nullptr;
    /// The 44 frames of the busy animation; element 0 is frame 1, the still picture.
    QVector<QPixmap> ImageList1;
    ZipEngine *MainXz = nullptr;

    /// The menu items, addressed by name and index.
    form_runtime::MenuArray *Menus = nullptr;
    /// The action of menu item name(index); run-time error 340 when there is none.
    QAction *Menu(const QString &name, int index) const;
    /// A menu item without an index (separators such as "line2").
    QAction *Menu(const QString &name) const;

    // The menus and menu items the window's code works with: elements of Menus, named as there.
    QMenu *File = nullptr;                ///< File (0)
    QMenu *edit = nullptr;                ///< Operations (5)
    QMenu *activities = nullptr;          ///< Options (14)
    QMenu *util = nullptr;                ///< Utilities (17)
    QMenu *MNUFix = nullptr;              ///< Utilities, Fix a ZIP File (19)
    QMenu *Help = nullptr;                ///< Help (23)
    QMenu *Whatthism = nullptr;           ///< hidden (1398): the "What's This ?" pop-up
    QAction *MNUfwhatsthis = nullptr;     ///< File (1410), only in the pop-up of Picture1
    QAction *MNUfwhatsthisline = nullptr; ///< File (1411), likewise
    QAction *Newfilee = nullptr;          ///< File (1)
    QAction *openf = nullptr;             ///< File (2)
    QAction *closef = nullptr;            ///< File (3)
    QAction *HistoryLine = nullptr;       ///< File (100)
    QAction *History[4] = {};             ///< File, History1 to History4 (101 to 104)
    QAction *MNUwhatsthis = nullptr;      ///< Operations (1390), only in the pop-up of ListView1
    QAction *MNUwhatsthisline = nullptr;  ///< Operations (1391), likewise
    QAction *MNUAdd = nullptr;            ///< Operations (6)
    QAction *MNUUpdate = nullptr;         ///< Operations (10)
    QAction *MNUAddDirectory = nullptr;   ///< Operations (7)
    QAction *MNUExtract = nullptr;        ///< Operations (8)
    QAction *MNUInstall = nullptr;        ///< Operations (1378)
    QAction *MNUDelete = nullptr;         ///< Operations (9)
    QAction *MNUupddate = nullptr;        ///< Operations (11)
    QAction *MNUSelect_all = nullptr;     ///< Operations (12)
    QAction *MNUZIPComment = nullptr;     ///< Operations (5552)
    QAction *MNUmultidisk_m = nullptr;    ///< Options (26)
    QAction *AlwaysOnTop = nullptr;       ///< Options (45)
    QAction *test = nullptr;              ///< Utilities (18)
    QAction *contents = nullptr;          ///< Help (24)
    QAction *HelpSearch = nullptr;        ///< Help (957)
    QAction *Whatsthism = nullptr;        ///< the one item of Whatthism (6545)

    /// Resource icons 101 (multi-disk off), 102 (multi-disk on), 103 (encryption on).
    static QPixmap resourceIcon(int id);

    // ---- Window variables ------------------------------------------------------------------
    QString CommandLineArchive;
    QString CommandLineFiles;
    bool ExtractOnStart = false;
    QString StatusText;
    bool ControlsEnabled = false;
    int AnimationFrame = 0;
    int SortColumn = 0;
    bool SortAscending = false;
    bool Rearranging = false;
    bool RearrangeCancelled = false;
    QStringList EntriesToAdd;
    QString HistoryFiles[4];
    int WhatsThisTarget = 0;
    bool IgnoreNextMultiClick = false;

    // ---- Start-up and shut-down ------------------------------------------------------------
    /// The load step; runs once, from the first show (or when called).
    void Form_Load();
    /// Saves the last archive and the window position, stops accepting drops, ends the program.
    void Form_Unload();
    /// Ends the program at once (File, Exit).
    void exit_Click();
    /// True once the program was ended (by any path).
    bool ended() const { return m_ended; }

    /// Ends the program: closes the windows and leaves the event loop (or exits the process
    /// when no loop runs yet). Tests replace it; the argument is the exit code.
    static std::function<void(int)> &programEnder();

    /// The command line the window reads (the arguments after the program's name, as one
    /// text): core::commandLineFromArguments() of core::programArguments(), taken by the
    /// constructor; tests set it before the load step.
    QString CommandLine;

    // ---- Busy state, progress, cancel, always on top ----------------------------------------
    void EnableControls(bool enabled);
    /**
     * The file gauge: percent above 0 shows it with that value, and shows Cancel when the
     * engine works on a temporary copy (and not entry by entry); 0 or less hides the gauge.
     * Cancel is hidden by 0 only outside the engine's events, when the command ends: inside an
     * operation it stays, so that its first click is never lost. Processes pending messages.
     */
    void ShowFileProgress(int percent);
    void ShowTotalProgress(int &percent);
    void SetAlwaysOnTop(bool onTop);
    /// Whether the window is topmost now (the window manager's stay-on-top state).
    bool isTopmost() const;
    /// Runs a modal dialog inside the always-on-top bracket and returns what show returns.
    template <class F> auto bracketed(F &&show) {
        SetAlwaysOnTop(false);
        struct Restore {
            Mainform *w;
            ~Restore() { w->SetAlwaysOnTop(w->alwaysOnTopChecked()); }
        } restore{this};
        return show();
    }
    bool alwaysOnTopChecked() const;
    /// Set Options... (Ctrl+S): the options dialog inside the always-on-top bracket.
    void Options_Click();
    /// About Brannoway...: the about box inside the always-on-top bracket.
    void about_Click();
    void Cancel_Click();
    void AlwaysOnTop_Click(int index);
    void Timer1_Timer();
    void TotalProgBar_Change();
    /// The mouse pointer of the window (0, 11, 13, 14).
    int MousePointer() const;
    void setMousePointer(int pointer);

    // ---- Engine events ---------------------------------------------------------------------
    void MainXz_Status(const QString &Filename, int Completion);
    void mainxz_GlobalStatus(int CompletionBytes);
    void MainXz_Newdisk(int DiskNumber);
    /// Shows a box for every skipped file, except a file that is already up to date in the
    /// archive (reason 3): those are only counted, and the command that ran the engine tells
    /// their number once when it ends (the add tail, Update).
    void MainXz_SkippingFile(const QString &Filename, int Reason);
    void MainXz_PwdQuery(const QString &Filename, QString &Password, int &Cmd);

    // ---- Opening, listing, closing, history ------------------------------------------------
    void Open_zip();
    void Open_button_Click();
    void openf_Click();
    void OpenZipFile(const QString &path);
    /// File, Browse Downloaded Files (Ctrl+D): the download browser, inside the always-on-top
    /// bracket; opens the archive it hands back.
    void BrowseDL_Click();
    /// Options, Setup Brannoway...: the setup screen, shown modally without the always-on-top
    /// bracket.
    void SetupComponents_Click();
    /// Utilities, Copy Brannoway to Disks... (a hidden item): the setup-disk copier's drive
    /// choice, inside the always-on-top bracket.
    void CopyBW_Click();
    void History_Click(int index);
    /**
     * Lists the open archive into ListView1. The engine reads every file at ArchivePath, so that
     * a file that is no archive, or a damaged one, brings the engine's message even when
     * EntryCount finds no entry; a missing file (an archive still to be made) and a 0-byte file
     * list as an archive without entries, without a message. shownCode: a result the command
     * that re-lists has just shown for this archive; the listing does not show the same result a
     * second time (an add into a damaged archive says once that it is damaged).
     */
    void ListZipContents(const QString &activity, int shownCode = 0);
    /// True when path names an existing file of 0 bytes (the empty document a desktop makes as
    /// a new file), which the window treats as an archive without entries. Never raises.
    static bool isEmptyFile(const QString &path);
    /**
     * Why the engine must not be asked to open path as an archive: 0 when it names a regular
     * file; ZipEngine::CannotAccess when it names a folder, a named pipe or a device;
     * ZipEngine::ArchiveMissing when it names nothing. Looks at the path's kind only (a named
     * pipe is never opened); never raises.
     */
    static int archivePathProblem(const QString &path);
    void MainXz_Listing(const QString &Filename, qint64 Size, qint64 PSize, int Ratio);
    void ShowZipSummary();
    void closef_Click();
    void LoadFileHistory();
    void UpdateFileHistory(const QString &path);
    /// Number of selected rows of ListView1.
    int Items_SELECTED() const;
    /// Makes the Size and Packed columns as wide as designed, or as their largest number needs
    /// (sizes are never cut short), and moves the sort buttons above their columns. The listing
    /// calls it when it has added its rows.
    void fitNumberColumns();
    /// Width of the Path column in twips, as the listing set it.
    int PathColumnWidth() const { return m_pathColumnTwips; }
    /// Ends the tool buttons' hover look (ResetBevels(50)) and shows StatusText in the status
    /// line again.
    void Reset_Focus();

    // ---- Sorting ---------------------------------------------------------------------------
    void Size_Click();
    void Packed_Click();
    void Percent_Click();
    void FileName_Click();
    void Path_Click();
    void SortItemsFast3(int column, bool ascending);
    void SortItemsFast2(int column, bool ascending);
    void SwapInList(int i, int j);
    /// The list's own sort state (FileName_Click, Path_Click).
    bool ListSorted = false;
    int ListSortKey = 0;   ///< 0 the rows' text, 4 the path
    int ListSortOrder = 0; ///< 0 ascending, 1 descending
    /// The values the last large sort's progress gauge showed, oldest first.
    QList<int> SortGaugeTrace;

    // ---- Command line ----------------------------------------------------------------------
    void ProcessCommandLine();

    // Archive commands: adding, folders, new archive, selection, drops
    // (MainformAdding.cpp, MainformFolders.cpp, MainformNew.cpp, MainformSelection.cpp,
    // MainformDrop.cpp)
    /// Which add ends with addTail(): the completion box and the finish text differ.
    enum class AddKind { Files, Folder, Disk };
    /// Connects the menu items, buttons, list and drop timer to the commands below.
    void connectArchiveCommands();
    void Add_file_procedure();
    /// Shows the file picker modally, in the mode set before, inside the always-on-top bracket.
    void showFilebox();
    /// Shows the file picker (in the mode set before) and returns its list; when it was
    /// cancelled or nothing was chosen, unlocks the window and returns an empty string.
    QString pickFilesForAdding();
    void MNUadd_Click();
    void AddFile_button_Click();
    void MNUUpdate_Click();
    /// Utilities, "De&lete Files ...": the file picker in its delete mode, which deletes the
    /// chosen files from the disk itself. The window is not locked and the archive not re-listed.
    void Delete_Click();
    /**
     * Before an add into an archive that listed no entries: deletes the file at ArchivePath,
     * but only when it is a 0-byte file or the engine reads it as a valid archive without
     * entries and without a comment. A damaged file, one that is no archive at all, and an
     * empty archive holding a comment stay; the add then reports the engine's result (or adds
     * to the commented archive).
     */
    void EmptyArchiveDelete();
    /// The closing steps of an add (message for code, completion box in multi-disk mode,
    /// gauges, finish text, listing, summary), without the final EnableControls(true).
    /// reportCode false: code was reported already (the entry-by-entry drive add).
    void addTail(int code, AddKind kind, bool reportCode = true);
    void Add_directory();
    void MNUAddDirectory_Click();
    void AddHardDrive();
    /// FileSpecList of a whole folder (AddFolderPath, the sub-folder choice, IncludeFolderName).
    QString folderSpecList();
    void Newfilee_Click();
    void NewZip_Button_Click();
    /// Shows the new-archive dialog modally (no always-on-top bracket), wired to this window.
    void showNewZipDialog();
    void select_all();
    /// 0 = delete, 1 = extract, 2 = view. A view extracts the entry into the program's work
    /// folder in the temporary folder (core::WorkFolder) and opens it only when that extraction
    /// made it; when nothing was made and no result box was shown, a box says so.
    void ProcessSelectedItems(int mode);
    void Extract();
    void MNUDelete_Click();
    void MNUExtract_Click();
    void MNUSelect_all_Click();
    void Extract_Button_Click();
    void ListView1_Click();
    void ListView1_MouseUp(int button);
    void ListView1_DblClick();
    void ListView1_KeyDown(int keyCode);
    /// The menu state that follows the selection (a click on the list, or keys): while the
    /// archive has entries, Delete is enabled exactly when rows are selected outside multi-disk
    /// mode, and Select all is enabled.
    void followSelection();
    /// The file specification lines of the selected rows; lastName gets N of the last one.
    QString selectedSpecList(QString *lastName) const;
    /// The entry names of the selected rows, in row order, exactly as the listing gave them:
    /// what Delete, Extract and View hand the engine (ZipEngine::EntryNames), so that each acts
    /// on exactly the rows the user picked.
    QStringList selectedEntryNames() const;
    void DropHandler_Timer();
    void HandleDroppedFiles();
    void AddCommandLineFiles();

    // Archive-wide commands: install, test, fix, date, information, multi-disk and the comment
    // (MainformInstall.cpp, MainformUtilities.cpp)
    /**
     * Install, from the tool button and from the menu: locks the window, clears the temporary
     * folder (the program's work folder there), extracts the whole archive with its folders into
     * a fresh install folder of the work folder (core::NewInstallFolder), makes that folder current and starts setup.exe found there, or
     * install.exe when there is no setup.exe. A failed extraction is reported and starts
     * nothing; skipped entries (40) ask first. The engine keeps UseStoredPaths on, TargetFolder
     * on the install folder and FileSpecList "*.*".
     */
    void Install_Button_Click();
    void MNUInstall_Click();
    /// Tests an archive chosen in the archive file dialog; the open archive is listed again.
    void Test_Click();
    /**
     * Repairs an archive chosen in the archive file dialog. The damaged original is first
     * copied beside it under a free name (name.bak, name.bak1 ...); when that copy cannot be
     * made nothing is repaired. The open archive is listed again.
     */
    void FixArchive(bool aggressive);
    void FixNorm_Click();
    void fixagg_Click();
    /// Gives the open archive file the time of its newest entry.
    void MNUupddate_Click();
    /// The box with the open archive's name, entry count and listed sizes.
    void Picture1_DblClick();
    /// Switches multi-disk mode: the engine's mode, the icon and the menu check only.
    void MNUmultidisk_m_Click();
    /// Switches multi-disk mode from the icon: also the four menu items that depend on it.
    void Multi_icon_Click();
    /// Shows the comment editor for the open archive, the window locked meanwhile (storing the
    /// comment raises progress events); the archive is not listed again.
    void MNUZIPComment_Click();
    /// The text of the information box (Picture1_DblClick).
    QString archiveInformationText() const;

    // ---- What's This help, hover texts, pop-up menus and help ------------------------------
    /// The hover text of each tool button, by code 1 to 5 (index 0 unused).
    static const char *const ToolButtonHoverText[6];
    /**
     * The What's This test at the top of a click handler: in What's This mode (pointer 14)
     * shows the control's help topic (topic 0: the control's own HelpContextID; none: no help)
     * beside the control, leaves the mode and returns true: the handler then ends. Otherwise
     * returns false and the handler does its work.
     */
    bool WhatsThisClicked(QWidget *control, int topic = 0);
    void WhatsThis_Click();
    void Form_Click();
    void Form_MouseDown(int button, const QPoint &globalPos);
    void SSFrame1_Click();
    void StatusPanel_Click();
    void Frame1_Click();
    void Encrypting_Click();
    void Picture1_Click();
    /// A right-button release on a control with a What's This id: WhatsThisTarget = id and the
    /// "What's This ?" pop-up at globalPos; other buttons do nothing.
    void WhatsThisMouseUp(int button, int id, const QPoint &globalPos);
    void Multi_icon_MouseUp(int button, const QPoint &globalPos);
    void Picture1_MouseUp(int button, const QPoint &globalPos);
    void Whatsthism_Click();
    void MNUwhatsthis_Click();
    void MNUfwhatsthis_Click();
    /// The mouse-move handler of tool button code (1 to 5): the deeper bevel and its hover text.
    void ToolButton_MouseMove(int code);
    /// Every tool button but the one with code whose bevel is 2 gets bevel 1; a code outside
    /// 1 to 5 resets all five.
    void ResetBevels(int code);
    /// The tool button with code 1 to 5; null for any other code.
    form_runtime::ThreeDButton *toolButton(int code) const;
    void contents_Click();
    void HelpSearch_Click();
    /**
     * Opens menu as a pop-up at globalPos and returns when it has closed; true when it opened.
     * No pop-up opens while the window is busy (ControlsEnabled false): its items would start
     * a second operation on the running engine or change its switches mid-way.
     */
    bool PopupMenu(QMenu *menu, const QPoint &globalPos);

    // ---- Steps of the selection, folder and help commands ------------------------------
    /// Hides the file and the total gauge (ShowFileProgress(0), ShowTotalProgress(0)).
    void hideGauges();
    /// Asks whether the selected entries (selected of them) are to be deleted; true for Yes.
    bool confirmDeleteSelected(int selected);
    /// The common end of delete and extract: code's message, gauges, listing, summary.
    void finishSelectedCommand(int code, const QString &word);
    /// The view of the selected entry name ("" for a folder row), ending with the window idle.
    void viewSelectedEntry(const QString &name);
    /// Extracts name into folder (the work folder) and opens what this extraction made.
    void extractAndOpen(const QString &name, const QString &folder);
    /// Adds the folder (or drive) the add-folder dialog chose, with its sub-folder choice in
    /// IncludeDirectories for the time of the add.
    void addChosenFolder();
    /// Shows status in the status bar and packs the FileSpecList set; returns PackFiles' code.
    int packWithStatus(const QString &status);
    /// The steps of connectHelp: the controls' clicks and right-button releases in What's
    /// This mode, the tool buttons' hover look, the menu items locked while the window is busy.
    void connectWhatsThisClicks();
    void connectHoverLook();
    void lockMenuItemsWhileBusy();
    /// The start of a tool button's click: the focus leaves the button; in What's This mode the
    /// button's topic is shown and false returned; otherwise pending messages are processed and
    /// true returned (the command runs).
    bool toolButtonStarts(QWidget *button);

protected:
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void connectHelp();
    void connectEngine();
    void numericSortClick(QPushButton *button, int column);
    void textSortClick(int column);
    void rearrange(SortPlan &plan, int n, bool large);
    void listingPump(bool force);
    void applyPathColumnWidth();
    void layoutSortButtons();
    void setMultiDiskLook(bool on);
    void installApplication();
    void showAnimationFrame(int frame);
    void processPendingMessages();
    void endProgram(int code);
    /// One box with the number of files the engine skipped as up to date since the command
    /// began (none: no box); the count starts again.
    void reportUpToDateSkips();

    // The window built and loaded, and an archive opened, in named steps (Mainform.cpp).
    void buildToolColumn(QWidget *client);
    void buildEntryList(QWidget *client);
    void buildGaugesAndStatus(QWidget *client);
    void startTimers();
    void connectControls();
    void buildFileMenu(QMenuBar *bar);
    void buildOperationsMenu(QMenuBar *bar);
    void buildOptionsMenu(QMenuBar *bar);
    void buildUtilitiesMenu(QMenuBar *bar);
    void buildHelpMenus(QMenuBar *bar);
    void connectMenus();
    /// The load step's first part: the height, drops, the window's state, locked.
    void prepareForLoad();
    /// Options, history, the window's place, the engine's options, the work folder.
    void loadSettings();
    /// The archive the command line names, or else the one open when the program last ended.
    void openStartArchive();
    /// The command line's archive; one in a temporary folder may first be copied to ZIPFolder.
    void openCommandLineArchive();
    /// The archive open when the program last ended, when UseLastFile and it is still there.
    void openLastArchive();
    /// The load step's last part: unlocked, still picture, no splash, the default folder.
    void finishLoad();
    /// Makes path the engine's archive, the title its name, and lists it.
    void openArchive(const QString &path);
    /// After the New command: the archive made joins the history, the window is unlocked.
    void finishNewArchive();

    bool m_loaded = false;
    bool m_ended = false;
    bool m_sorting = false;
    int m_pointer = 0;
    int m_pathColumnTwips = 840;
    QElapsedTimer m_pumpClock;
    /// Set while an engine progress event is handled: see processPendingMessages().
    bool m_inEngineEvent = false;
    /// Files skipped as up to date by the running command's engine calls.
    int m_upToDateSkips = 0;
    int m_engineEventsInARow = 0;
    QElapsedTimer m_messageClock;
};
