#pragma once

#include "form_runtime/DialogSupport.h"

#include <array>

namespace core {
struct ProgramOptionsType;
}

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabBar;

/**
 * The options dialog "Brannoway Options": four pages under a tab strip that edit every option
 * of core::ZipDeclare.ProgramOptions but the window position.
 *
 * Every change of a control is written into its option at once (the dialog keeps no copy).
 * The buttons decide what becomes of the edits:
 * - Save writes [Options] and [Kestrova] of BRANWY.INI (core::SaveOptions), applies the options
 *   to the engine and closes; when a key cannot be written it says so, and the options stay in
 *   effect for this run.
 * - Don't Save, and the close box, apply the options without writing and close.
 * - Cancel and Esc read the settings file again (LoadOptions), apply and close.
 * - Set Defaults asks first, then puts the defaults into the options and the controls and
 *   creates the default folders that are missing; nothing is written or applied.
 *
 * Save, Don't Save and the close box first check what would otherwise fail later, and stay on
 * the page concerned with a message when it does: encryption on with an empty password, a
 * password longer than 80 characters, a temporary folder that may not be used
 * (core::isProtectedFolder). A temporary folder picked with "Change location..." is
 * refused in the same way; any other folder is taken as it is, since the programs delete only
 * their own work folders there (core/WorkFolder.h).
 *
 * However the dialog ends, the main window's padlock then shows whether encryption is on.
 * Every step reports a run-time error through ReportError and goes on.
 *
 * Control arrays are named with their index: "OptionsContainers(0)" ... "(3)", "UseLast(0)",
 * "UseLast(1)". Use: `NewOptions dialog(mainWindow); dialog.exec();`.
 */
class NewOptions : public form_runtime::FormDialog {
    Q_OBJECT
public:
    explicit NewOptions(QWidget *parent = nullptr);
    ~NewOptions() override;

    /// The longest password the dialog takes, in characters.
    static constexpr int PasswordLimit = 80;

    QTabBar *TabStrip1 = nullptr;
    QWidget *OptionsContainers[4] = {};
    QPushButton *Save = nullptr;
    QPushButton *DontSave = nullptr;
    QPushButton *SetDefaults = nullptr;
    QPushButton *Cancel = nullptr;

    // General
    QGroupBox *Frame1 = nullptr;
    QLabel *Label1 = nullptr;
    QScrollBar *RatioScroll = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *CompressLabel = nullptr;
    QGroupBox *Frame2 = nullptr;
    QCheckBox *TempFileCheck = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *TempFileLocationText = nullptr;
    QPushButton *Browse = nullptr;
    QGroupBox *Frame3 = nullptr;
    QLabel *Label4 = nullptr;
    QRadioButton *UseLast[2] = {};

    // Add Whole Folder / Encryption
    QGroupBox *Frame7 = nullptr;
    QCheckBox *IncludeDirsCheck = nullptr;
    QCheckBox *IncludeHiddenCheck = nullptr;
    QCheckBox *IncludeFolderCheck = nullptr;
    QGroupBox *Frame8 = nullptr;
    QCheckBox *Encrypt = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *PasswordText = nullptr;
    QLabel *Label6 = nullptr;

    // Drovanel
    QLabel *Label7 = nullptr;
    QGroupBox *Frame5 = nullptr;
    QRadioButton *RunBW = nullptr;
    QRadioButton *DecompressToFolder = nullptr;
    QRadioButton *ZIPPrompt = nullptr;
    QCheckBox *ZIPCopy = nullptr;
    QLineEdit *ZIPFolder = nullptr;
    QPushButton *ZIPBrowse = nullptr;
    QGroupBox *Frame6 = nullptr;
    QRadioButton *RUNinTempFolder = nullptr;
    QRadioButton *EXEPrompt = nullptr;
    QCheckBox *EXECopy = nullptr;
    QLineEdit *EXEFolder = nullptr;
    QPushButton *EXEBrowse = nullptr;
    QCheckBox *Rename = nullptr;

    // Default Folders
    QGroupBox *Frame4 = nullptr;
    QLabel *Label9 = nullptr;
    QLineEdit *DefaultFolder = nullptr;
    QPushButton *Change1 = nullptr;
    QLabel *Label8 = nullptr;
    QLineEdit *ExtractFolder = nullptr;
    QPushButton *Change2 = nullptr;

    void Form_Load();
    /// Shows page index (0-3) and hides the others; any other index does nothing.
    void SetVisible(int index);
    /// Fills every control from the options.
    void SetControls();
    void TabStrip1_Click();
    void RatioScroll_Change();
    void PasswordText_Change();
    void Browse_Click();
    void ZIPBrowse_Click();
    void EXEBrowse_Click();
    void Change1_Click();
    void Change2_Click();
    void ZIPCopy_Click();
    void EXECopy_Click();
    void Save_Click();
    void DontSave_Click();
    void Cancel_Click();
    void SetDefaults_Click();

protected:
    void Form_Unload() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildGeneralPage(QWidget *page);
    void buildFolderPage(QWidget *page);
    void buildDrovanelPage(QWidget *page);
    void buildDefaultFoldersPage(QWidget *page);
    void connectControls();
    /// An option button of frame, in group, that stands for mode.
    QRadioButton *modeButton(QButtonGroup *group, QWidget *frame, const char *name, int top,
                             const QString &caption, const QString &mode);
    struct CopyRowNames {
        const char *check;
        const char *folder;
        const char *change;
    };
    /// The "Move to:" row of a download frame: the check box, its folder box and "Change...".
    void addCopyRow(QWidget *frame, int top, const CopyRowNames &names, QCheckBox *&check,
                    QLineEdit *&folder, QPushButton *&change);
    /// Sets the scroll bar to level (the nearest end for a level outside 0-9) and names the
    /// level, without changing the option.
    void showLevel(int level);
    /// Picks a folder with prompt; returns it, or "" when the pick was cancelled (BrowseCancelled).
    QString pickFolder(const QString &prompt);
    /// True when the options may leave the dialog (Save, Don't Save, close box); otherwise the
    /// user was told why and the page concerned is shown.
    bool readyToLeave();
    /// The option buttons of a download mode and the option they set.
    struct ModeGroup {
        QButtonGroup *group;
        QString core::ProgramOptionsType::*mode;
    };
    std::array<ModeGroup, 2> modeGroups() const;
    /// Enables a download frame's folder box and its "Change..." button, or disables both.
    static void enableCopyRow(QLineEdit *folder, QPushButton *change, bool on);
    /// Puts a modes' option buttons in line with mode; an unknown mode selects none of them.
    static void selectMode(QButtonGroup *group, const QString &mode);

    QButtonGroup *m_useLastGroup = nullptr;
    QButtonGroup *m_zipModeGroup = nullptr;
    QButtonGroup *m_exeModeGroup = nullptr;
    bool m_closing = false;
};
