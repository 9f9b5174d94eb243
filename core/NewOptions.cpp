// The options dialog: four pages of controls bound to the live options, and the four buttons
// that save, apply, reload or reset them.
#include "core/NewOptions.h"

#include "core/APIFolderBrowse.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "platform/Guard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>

#include <algorithm>
#include <array>

using core::ZipDeclare;
using form_runtime::addControl;
using platform::guarded;

namespace {

// Every handler and lambda below reads and writes the live options through this reference, so an
// edit takes effect in ZipDeclare.ProgramOptions as soon as a control changes, and the Cancel
// button can only undo it by reading the settings file again.
auto &options() {
    return ZipDeclare.ProgramOptions;
}

using Options = core::ProgramOptionsType;

// The controls that stand for one option each, beside the settings table: SetControls shows
// the option in its control, and a change of the control writes the option at once.

// A check box and its flag: a click sets the flag.
struct FlagBox {
    QCheckBox *NewOptions::*box;
    bool Options::*flag;
};
// SetControls copies each flag into its box and connectControls ties each box's clicked signal to
// its flag, so one row here binds a new check box both ways. Qt emits clicked only for user
// clicks, not for setChecked, so filling the boxes never writes back.
const FlagBox FlagBoxes[] = {
    {&NewOptions::TempFileCheck, &Options::TemporaryFile},
    {&NewOptions::IncludeDirsCheck, &Options::IncludeDirectories},
    {&NewOptions::IncludeHiddenCheck, &Options::IncludeHidden},
    {&NewOptions::IncludeFolderCheck, &Options::IncludeFolderName},
    {&NewOptions::Encrypt, &Options::EncryptFiles},
    {&NewOptions::Rename, &Options::RenameOption},
};

// How a folder box's text goes back into its option.
enum class Edit {
    None,    // the box only shows the option (its "Change..." button sets both)
    AsIs,    // every change of the text is the option
    Trimmed, // every change of the text, without blanks at its ends, is the option
};

// A folder box and its option.
struct FolderBox {
    // The box is a pointer to a member of the dialog and the folder is a pointer to a member of
    // the options, so the same row serves every dialog and the one options object.
    QLineEdit *NewOptions::*box;
    QString Options::*folder;
    Edit edit;
};
// SetControls sets all five texts; only the rows that are not Edit::None get a textChanged
// connection. textChanged also fires on setText, so filling these boxes writes their options back,
// and the Trimmed row then stores the folder without blanks at its ends.
const FolderBox FolderBoxes[] = {
    {&NewOptions::TempFileLocationText, &Options::TempDir, Edit::Trimmed},
    {&NewOptions::DefaultFolder, &Options::DefaultDirectory, Edit::AsIs},
    {&NewOptions::ExtractFolder, &Options::DefaultExtractDirectory, Edit::AsIs},
    {&NewOptions::ZIPFolder, &Options::ZIPFolder, Edit::None},
    {&NewOptions::EXEFolder, &Options::EXEFolder, Edit::None},
};

// One tab's caption and its tooltip.
struct Tab {
    const char *caption;
    const char *hover;
};
// Indexed like OptionsContainers and the tab strip's tabs: SetVisible relies on tab index and page
// index being the same number.
constexpr Tab Tabs[4] = {
    {"General", "General options"},
    {"Add Whole Folder / Encryption",
     "Options for when adding whole Folders / Encryption with Password"},
    {"Drovanel", "Options for the Drovanel"},
    {"Default Folders", "Set the Default Folders"},
};

// The pages readyToLeave turns to when one of its checks fails.
constexpr int GeneralPage = 0;
constexpr int EncryptionPage = 1;

// The names of the compression levels 0 to 9.
QString levelName(int level) {
    // Levels at or below 0 are named as 0, and levels at or above 9 as 9. For example, 5 falls
    // through to the medium name, and 12 gets the slowest name.
    if (level <= 0) {
        return QStringLiteral("Storing Only");
    }
    if (level == 1) {
        return QStringLiteral("Fastest Speed/Lowest Compression");
    }
    if (level >= 9) {
        return QStringLiteral("Slowest Speed/Highest Compression");
    }
    return QStringLiteral("Medium Speed/Medium Compression");
}

// A text box drawn grey, as the dialog's folder boxes are.
QLineEdit *greyBox(QWidget *parent, const char *name, const QRect &twips, bool readOnly) {
    // Giving Base the Window colour draws the box in the dialog's background colour. readOnly
    // decides whether the user may type in it.
    auto *box = addControl<QLineEdit>(parent, name, twips, 0);
    box->setReadOnly(readOnly);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    box->setPalette(palette);
    return box;
}

// The button the user presses is not used; the box only informs.
void message(const QString &text) {
    form_runtime::MsgBox(text, vb::vbOKOnly | vb::vbExclamation);
}

// Shared by Browse_Click, which refuses a new pick, and readyToLeave, which refuses a folder
// already in the options.
QString refusedTempFolderText(const QString &folder) {
    return QStringLiteral("The folder ") + folder +
           QStringLiteral(" cannot be the temporary folder. It must not be a drive's root "
                          "folder, a Windows folder, the program folder or a folder in it, your "
                          "home folder, a work folder of the programs or one of the other "
                          "folders set in the options.");
}

} // namespace

// The controls are built first, then connected, then filled by Form_Load. Because of that order,
// the textChanged connections already fire while SetControls fills the boxes, but the clicked ones
// do not.
NewOptions::NewOptions(QWidget *parent) : FormDialog(parent) {
    setObjectName(QStringLiteral("NewOptions"));
    setWindowFlags(form_runtime::dialogFlags(false));
    setWindowTitle(QStringLiteral("Brannoway Options"));
    setModal(true);

    // Rectangles are given in twips as left, top, width and height.
    TabStrip1 = addControl<QTabBar>(this, "TabStrip1", {120, 120, 7560, 375}, 0);
    TabStrip1->setExpanding(false);
    TabStrip1->setDrawBase(false);
    // One tab for each entry of Tabs, with its tooltip.
    for (int i = 0; i < 4; ++i) {
        TabStrip1->addTab(QLatin1String(Tabs[i].caption));
        TabStrip1->setTabToolTip(i, QLatin1String(Tabs[i].hover));
    }
    // The tab strip's client area, in which the pages lie.
    auto *client = addControl<QFrame>(this, "TabStrip1Client", {120, 480, 7560, 4020}, 0);
    // Lowered below its siblings so the pages and the tab strip are drawn over this frame.
    client->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    client->lower();

    for (int i = 0; i < 4; ++i) {
        // All four pages take the same rectangle; SetVisible shows one and hides the rest. The
        // names carry the index, as in "OptionsContainers(2)".
        const QByteArray name = "OptionsContainers(" + QByteArray::number(i) + ')';
        OptionsContainers[i] =
            addControl<QWidget>(this, name.constData(), {180, 540, 7440, 3900}, 0);
    }
    // The pages must be built in the order of Tabs, because the tab index selects the page.
    buildGeneralPage(OptionsContainers[0]);
    buildFolderPage(OptionsContainers[1]);
    buildDrovanelPage(OptionsContainers[2]);
    buildDefaultFoldersPage(OptionsContainers[3]);

    Save = addControl<QPushButton>(this, "Save", {120, 4620, 1695, 405}, 0, QStringLiteral("Save"));
    // Save is the default button, and the other three lose auto-default, so Enter keeps pressing
    // Save even while one of them has focus.
    Save->setDefault(true);
    DontSave = addControl<QPushButton>(this, "DontSave", {2075, 4620, 1695, 405}, 0,
                                       QStringLiteral("Don't Save"));
    SetDefaults = addControl<QPushButton>(this, "SetDefaults", {4030, 4620, 1695, 405}, 0,
                                          QStringLiteral("Set Defaults"));
    Cancel = addControl<QPushButton>(this, "Cancel", {5985, 4620, 1695, 405}, 0,
                                     QStringLiteral("Cancel"));
    for (QPushButton *b : {DontSave, SetDefaults, Cancel}) {
        b->setAutoDefault(false);
    }
    // The header gives Esc the same effect as Cancel: reload, apply and close.
    setCancelButton(Cancel);
    // Sets the dialog's size from twips.
    form_runtime::fixTwipsSize(this, 7800, 5145);

    connectControls();
    Form_Load();
}

NewOptions::~NewOptions() = default;

void NewOptions::buildGeneralPage(QWidget *page) {
    Frame1 = addControl<QGroupBox>(page, "Frame1", {60, 0, 7320, 1215}, 0,
                                   QStringLiteral("ZIP File Compression Ratio"));
    Label1 =
        addControl<QLabel>(Frame1, "Label1", {180, 360, 780, 255}, 0, QStringLiteral("Lowest"));
    RatioScroll =
        addControl<QScrollBar>(Frame1, "RatioScroll", {960, 345, 5400, 285}, 0, Qt::Horizontal);
    // Levels 0 to 9, with a page step of 1, so clicking the trough moves one level.
    RatioScroll->setRange(0, 9);
    RatioScroll->setPageStep(1);
    Label2 =
        addControl<QLabel>(Frame1, "Label2", {6480, 360, 780, 255}, 0, QStringLiteral("Highest"));
    CompressLabel = addControl<QLabel>(Frame1, "CompressLabel", {180, 780, 6960, 255}, 0);
    CompressLabel->setAlignment(Qt::AlignCenter);

    Frame2 = addControl<QGroupBox>(page, "Frame2", {60, 1320, 7320, 1500}, 0,
                                   QStringLiteral("Temporary Folder"));
    TempFileCheck = addControl<QCheckBox>(Frame2, "TempFileCheck", {180, 330, 3600, 285}, 0,
                                          QStringLiteral("Use a Temporary File"));
    Label3 = addControl<QLabel>(Frame2, "Label3", {180, 720, 3000, 255}, 0,
                                QStringLiteral("Using This Location:"));
    // Read-only: only Browse_Click and SetControls put text in this box.
    TempFileLocationText = greyBox(Frame2, "TempFileLocationText", {180, 990, 5040, 315}, true);
    Browse = addControl<QPushButton>(Frame2, "Browse", {5340, 960, 1800, 375}, 0,
                                     QStringLiteral("Change location..."));
    Browse->setAutoDefault(false);

    Frame3 = addControl<QGroupBox>(page, "Frame3", {60, 2925, 7320, 855}, 0);
    Label4 = addControl<QLabel>(Frame3, "Label4", {180, 300, 1980, 255}, 0,
                                QStringLiteral("When Loading Open:"));
    UseLast[0] = addControl<QRadioButton>(Frame3, "UseLast(0)", {2280, 285, 1980, 285}, 0,
                                          QStringLiteral("Last File Used"));
    UseLast[1] = addControl<QRadioButton>(Frame3, "UseLast(1)", {4380, 285, 1800, 285}, 0,
                                          QStringLiteral("Nothing"));
    // The group only keeps the two buttons exclusive. Their clicks are handled button by button in
    // connectControls.
    m_useLastGroup = new QButtonGroup(this);
    m_useLastGroup->addButton(UseLast[0], 0);
    m_useLastGroup->addButton(UseLast[1], 1);
}

void NewOptions::buildFolderPage(QWidget *page) {
    Frame7 = addControl<QGroupBox>(page, "Frame7", {60, 0, 7320, 1395}, 0,
                                   QStringLiteral("When Adding Whole Folders"));
    IncludeDirsCheck = addControl<QCheckBox>(Frame7, "IncludeDirsCheck", {180, 315, 5000, 285}, 0,
                                             QStringLiteral("Include Sub-Folders"));
    IncludeHiddenCheck = addControl<QCheckBox>(Frame7, "IncludeHiddenCheck", {180, 645, 5000, 285},
                                               0, QStringLiteral("Include Hidden Files"));
    IncludeFolderCheck =
        addControl<QCheckBox>(Frame7, "IncludeFolderCheck", {180, 975, 6000, 285}, 0,
                              QStringLiteral("Include the name of the Folder in the ZIP file"));

    Frame8 = addControl<QGroupBox>(page, "Frame8", {60, 1500, 7320, 2280}, 0,
                                   QStringLiteral("When Adding any Files"));
    Encrypt = addControl<QCheckBox>(Frame8, "Encrypt", {180, 330, 6000, 285}, 0,
                                    QStringLiteral("Encrypt/Decrypt all files with a Password"));
    Label5 = addControl<QLabel>(Frame8, "Label5", {180, 810, 1800, 255}, 0,
                                QStringLiteral("Password to use:"));
    PasswordText = addControl<QLineEdit>(Frame8, "PasswordText", {2040, 780, 5100, 315}, 0);
    // Typed characters are masked.
    PasswordText->setEchoMode(QLineEdit::Password);
    Label6 = addControl<QLabel>(
        Frame8, "Label6", {180, 1275, 6960, 780}, 0,
        QStringLiteral("Note: Encryption works best if password is at least 8 charicters, but "
                       "it must not be more than 80 charicters."));
    // The note gives the same 80-character limit as PasswordLimit, which readyToLeave enforces.
    Label6->setWordWrap(true);
    Label6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void NewOptions::buildDrovanelPage(QWidget *page) {
    Label7 = addControl<QLabel>(page, "Label7", {60, 0, 7320, 285}, 0, QStringLiteral("Drovanel"));
    QFont bold = Label7->font();
    bold.setBold(true);
    Label7->setFont(bold);

    Frame5 = addControl<QGroupBox>(page, "Frame5", {60, 300, 7320, 1680}, 0,
                                   QStringLiteral("For ZIP Files:"));
    // A mode group holds buttons tagged by modeButton with their mode string. That string is what
    // a click stores and what selectMode matches.
    m_zipModeGroup = new QButtonGroup(this);
    RunBW = modeButton(m_zipModeGroup, Frame5, "RunBW", 270,
                       QStringLiteral("Run Brannoway with the ZIP file opened"),
                       QStringLiteral("Runbrannoway"));
    DecompressToFolder = modeButton(m_zipModeGroup, Frame5, "DecompressToFolder", 555,
                                    QStringLiteral("Decompress contents or Install if possible"),
                                    QStringLiteral("Decompress"));
    ZIPPrompt = modeButton(m_zipModeGroup, Frame5, "ZIPPrompt", 840,
                           QStringLiteral("Prompt for action"), QStringLiteral("Prompt"));
    // Fills ZIPCopy, ZIPFolder and ZIPBrowse through the references it is given.
    addCopyRow(Frame5, 1200, {"ZIPCopy", "ZIPFolder", "ZIPBrowse"}, ZIPCopy, ZIPFolder, ZIPBrowse);

    Frame6 = addControl<QGroupBox>(page, "Frame6", {60, 2070, 7320, 1395}, 0,
                                   QStringLiteral("For Self-Extracting EXE Files:"));
    m_exeModeGroup = new QButtonGroup(this);
    RUNinTempFolder =
        modeButton(m_exeModeGroup, Frame6, "RUNinTempFolder", 270,
                   QStringLiteral("Run it in the Temporary Folder"), QStringLiteral("Run"));
    EXEPrompt = modeButton(m_exeModeGroup, Frame6, "EXEPrompt", 555,
                           QStringLiteral("Prompt for action"), QStringLiteral("Prompt"));
    addCopyRow(Frame6, 915, {"EXECopy", "EXEFolder", "EXEBrowse"}, EXECopy, EXEFolder, EXEBrowse);

    Rename = addControl<QCheckBox>(page, "Rename", {180, 3540, 6000, 285}, 0,
                                   QStringLiteral("Prompt for a new name when moving Files"));
}

QRadioButton *NewOptions::modeButton(QButtonGroup *group, QWidget *frame, const char *name, int top,
                                     const QString &caption, const QString &mode) {
    // The button is added to the group without an id. It is found again by its "mode" property.
    auto *button = addControl<QRadioButton>(frame, name, {180, top, 6000, 270}, 0, caption);
    button->setProperty("mode", mode);
    group->addButton(button);
    return button;
}

void NewOptions::addCopyRow(QWidget *frame, int top, const CopyRowNames &names, QCheckBox *&check,
                            QLineEdit *&folder, QPushButton *&change) {
    // The check box sits 15 twips lower and the button 30 twips higher than the box, so the row
    // lines up. The folder box is read-only, so only "Change..." sets it.
    check = addControl<QCheckBox>(frame, names.check, {180, top + 15, 1140, 285}, 0,
                                  QStringLiteral("Move to:"));
    folder = greyBox(frame, names.folder, {1380, top, 4560, 315}, true);
    change = addControl<QPushButton>(frame, names.change, {6060, top - 30, 1080, 375}, 0,
                                     QStringLiteral("Change..."));
    change->setAutoDefault(false);
}

void NewOptions::buildDefaultFoldersPage(QWidget *page) {
    Frame4 = addControl<QGroupBox>(page, "Frame4", {60, 0, 7320, 2040}, 0,
                                   QStringLiteral("Default Folders"));
    Label9 = addControl<QLabel>(Frame4, "Label9", {180, 360, 6000, 255}, 0,
                                QStringLiteral("Default Folder for ZIP files: "));
    // Unlike the other folder boxes, the two default folder boxes can be typed in. Each change
    // goes to the option through the AsIs rows.
    DefaultFolder = greyBox(Frame4, "DefaultFolder", {180, 630, 5760, 315}, false);
    Change1 = addControl<QPushButton>(Frame4, "Change1", {6060, 600, 1080, 375}, 0,
                                      QStringLiteral("Change..."));
    Label8 = addControl<QLabel>(Frame4, "Label8", {180, 1170, 6000, 255}, 0,
                                QStringLiteral("Default Folder to Extract files to:"));
    ExtractFolder = greyBox(Frame4, "ExtractFolder", {180, 1440, 5760, 315}, false);
    Change2 = addControl<QPushButton>(Frame4, "Change2", {6060, 1410, 1080, 375}, 0,
                                      QStringLiteral("Change..."));
    for (QPushButton *b : {Change1, Change2}) {
        b->setAutoDefault(false);
    }
}

void NewOptions::connectControls() {
    connect(TabStrip1, &QTabBar::currentChanged, this, &NewOptions::TabStrip1_Click);
    connect(RatioScroll, &QScrollBar::valueChanged, this, &NewOptions::RatioScroll_Change);
    for (const FlagBox &row : FlagBoxes) {
        // The lambda captures only the member pointer, so it stays valid for as long as the dialog
        // lives.
        connect(this->*row.box, &QCheckBox::clicked, this,
                [flag = row.flag](bool on) { options().*flag = on; });
    }
    for (const FolderBox &row : FolderBoxes) {
        // Edit::None rows get no connection: their option is set only by their "Change..."
        // handler.
        if (row.edit != Edit::None) {
            connect(this->*row.box, &QLineEdit::textChanged, this, [row](const QString &text) {
                options().*row.folder = row.edit == Edit::Trimmed ? text.trimmed() : text;
            });
        }
    }
    connect(UseLast[0], &QRadioButton::clicked, this, [] { options().UseLastFile = true; });
    connect(UseLast[1], &QRadioButton::clicked, this, [] { options().UseLastFile = false; });
    // Each button of a group writes its own mode string into the option paired with that group.
    for (const auto &[group, mode] : modeGroups()) {
        for (QAbstractButton *b : group->buttons()) {
            connect(b, &QAbstractButton::clicked, this,
                    [b, mode] { options().*mode = b->property("mode").toString(); });
        }
    }

    // Runs for typed text and for setText alike, so the text SetControls puts in the box is
    // stored, trimmed, as the password.
    connect(PasswordText, &QLineEdit::textChanged, this, &NewOptions::PasswordText_Change);
    // What the user types replaces a stored password that could not be read.
    connect(PasswordText, &QLineEdit::textEdited, this,
            [] { ZipDeclare.PasswordUnreadable = false; });
    // Once the user has left the box it shows the password as it is taken.
    connect(PasswordText, &QLineEdit::editingFinished, this, [this] {
        // Shows what PasswordText_Change stored. For example, "  abc " is stored as "abc", and the
        // box shows "abc" once the user leaves it.
        if (PasswordText->text() != options().Password) {
            PasswordText->setText(options().Password);
        }
    });

    connect(ZIPCopy, &QCheckBox::clicked, this, &NewOptions::ZIPCopy_Click);
    connect(EXECopy, &QCheckBox::clicked, this, &NewOptions::EXECopy_Click);
    connect(Browse, &QPushButton::clicked, this, &NewOptions::Browse_Click);
    connect(ZIPBrowse, &QPushButton::clicked, this, &NewOptions::ZIPBrowse_Click);
    connect(EXEBrowse, &QPushButton::clicked, this, &NewOptions::EXEBrowse_Click);
    connect(Change1, &QPushButton::clicked, this, &NewOptions::Change1_Click);
    connect(Change2, &QPushButton::clicked, this, &NewOptions::Change2_Click);
    connect(Save, &QPushButton::clicked, this, &NewOptions::Save_Click);
    connect(DontSave, &QPushButton::clicked, this, &NewOptions::DontSave_Click);
    connect(SetDefaults, &QPushButton::clicked, this, &NewOptions::SetDefaults_Click);
    connect(Cancel, &QPushButton::clicked, this, &NewOptions::Cancel_Click);
}

std::array<NewOptions::ModeGroup, 2> NewOptions::modeGroups() const {
    // Both connectControls and SetControls go through this pairing, so the option a click writes
    // and the option a selection reflects are always the same one.
    return {{{m_zipModeGroup, &Options::ModeForZIP}, {m_exeModeGroup, &Options::ModeForEXE}}};
}

void NewOptions::Form_Load() {
    // The tab strip starts on its first tab, so the first page is shown to match it.
    SetVisible(GeneralPage);
    form_runtime::centreOnScreen(this);
    SetControls();
}

// Indexes outside 0-3 are ignored, such as the -1 that a tab bar with no tabs reports.
void NewOptions::SetVisible(int index) {
    if (index < 0 || index > 3) {
        return;
    }
    // The chosen page is shown and raised before the others are hidden.
    OptionsContainers[index]->setVisible(true);
    OptionsContainers[index]->raise();
    for (int i = 0; i < 4; ++i) {
        if (i != index) {
            OptionsContainers[i]->setVisible(false);
        }
    }
}

void NewOptions::TabStrip1_Click() {
    // Reads currentIndex rather than the index the signal carries. Focus goes back to Save so
    // Enter still saves.
    SetVisible(TabStrip1->currentIndex());
    Save->setFocus();
}

void NewOptions::showLevel(int level) {
    // Without the blocker, setting a clamped value would call RatioScroll_Change and store it. For
    // example, a ratio of 12 sets the bar to 9 and shows the slowest name, but the option stays
    // 12.
    const QSignalBlocker quiet(RatioScroll);
    RatioScroll->setValue(std::clamp(level, RatioScroll->minimum(), RatioScroll->maximum()));
    CompressLabel->setText(levelName(RatioScroll->value()));
}

void NewOptions::selectMode(QButtonGroup *group, const QString &mode) {
    QAbstractButton *match = nullptr;
    for (QAbstractButton *b : group->buttons()) {
        // If several buttons carry the same mode, the last one found is selected.
        if (b->property("mode").toString() == mode) {
            match = b;
        }
    }
    if (match) {
        match->setChecked(true);
        return;
    }
    // An exclusive group never lets its last button go: open it up to clear them all.
    group->setExclusive(false);
    for (QAbstractButton *b : group->buttons()) {
        b->setChecked(false);
    }
    group->setExclusive(true);
}

void NewOptions::SetControls() {
    const auto &o = options();
    // A level outside 0-9 (written by hand) shows at the nearest end and stays as it is until
    // the bar is moved.
    showLevel(o.CompressionRatio);
    for (const FlagBox &row : FlagBoxes) {
        (this->*row.box)->setChecked(o.*row.flag);
    }
    for (const FolderBox &row : FolderBoxes) {
        (this->*row.box)->setText(o.*row.folder);
    }
    Browse->setEnabled(true);
    // UseLastFile true selects "Last File Used" and false selects "Nothing". The group clears the
    // other button, and neither clicked handler runs.
    UseLast[o.UseLastFile ? 0 : 1]->setChecked(true);
    // Also centres after Set Defaults, which calls this method again.
    form_runtime::centreOnScreen(this);
    for (const auto &[group, mode] : modeGroups()) {
        selectMode(group, o.*mode);
    }
    ZIPCopy->setChecked(o.CopyZIP);
    EXECopy->setChecked(o.CopyEXE);
    // The folder box and "Change..." of a copy row are enabled only while its "Move to:" box is
    // checked.
    enableCopyRow(ZIPFolder, ZIPBrowse, o.CopyZIP);
    enableCopyRow(EXEFolder, EXEBrowse, o.CopyEXE);
    // Through PasswordText_Change, this also stores the trimmed password back into the options.
    PasswordText->setText(o.Password.trimmed());
}

void NewOptions::RatioScroll_Change() {
    // Reached only by moves of the bar itself, because showLevel blocks the signal. The value is 0
    // to 9, so the qint16 cast never truncates it.
    CompressLabel->setText(levelName(RatioScroll->value()));
    options().CompressionRatio = qint16(RatioScroll->value());
}

void NewOptions::PasswordText_Change() {
    // The box keeps what is typed (a blank between two words, the caret); the password is the
    // text without blanks at either end.
    options().Password = PasswordText->text().trimmed();
}

QString NewOptions::pickFolder(const QString &prompt) {
    // The result and the cancel flag live in ZipDeclare and are reset first. If the call inside
    // guarded fails, the result stays empty and the pick counts as cancelled.
    ZipDeclare.BrowseCancelled = false;
    ZipDeclare.BrowseResult.clear();
    guarded([&] { ZipDeclare.BrowseResult = core::PickFolder(this, prompt); });
    if (ZipDeclare.BrowseResult.isEmpty()) {
        ZipDeclare.BrowseCancelled = true;
    }
    return ZipDeclare.BrowseResult;
}

void NewOptions::Browse_Click() {
    const QString folder =
        pickFolder(QStringLiteral("Select the New location for the Temporary Folder"));
    // An empty result means the pick was cancelled or failed; the box and the option are left
    // unchanged.
    if (folder.isEmpty()) {
        return;
    }
    // A refused folder is reported, and both the box and TempDir are left as they were.
    if (core::isProtectedFolder(folder)) {
        message(refusedTempFolderText(folder));
        return;
    }
    TempFileLocationText->setText(folder);
    options().TempDir = folder;
}

void NewOptions::ZIPBrowse_Click() {
    const QString folder = pickFolder(
        QStringLiteral("Select the Folder to which you wish to move the ZIP files you Download"));
    // A cancelled pick leaves the ZIP folder as it was. The same holds for the three handlers
    // below.
    if (!folder.isEmpty()) {
        ZIPFolder->setText(folder);
        options().ZIPFolder = folder;
    }
}

void NewOptions::EXEBrowse_Click() {
    const QString folder = pickFolder(QStringLiteral(
        "Select the Folder to which you wish to move the Self-Extracting EXE files you Download"));
    if (!folder.isEmpty()) {
        EXEFolder->setText(folder);
        options().EXEFolder = folder;
    }
}

void NewOptions::Change1_Click() {
    const QString folder = pickFolder(QStringLiteral("Select the New Folder for your ZIP files"));
    if (!folder.isEmpty()) {
        DefaultFolder->setText(folder);
        options().DefaultDirectory = folder;
    }
}

void NewOptions::Change2_Click() {
    const QString folder =
        pickFolder(QStringLiteral("Select the New default location for Un-Zipping Files"));
    if (!folder.isEmpty()) {
        ExtractFolder->setText(folder);
        options().DefaultExtractDirectory = folder;
    }
}

// Also used by SetControls so the enabled state follows the stored flags.
void NewOptions::enableCopyRow(QLineEdit *folder, QPushButton *change, bool on) {
    folder->setEnabled(on);
    change->setEnabled(on);
}

void NewOptions::ZIPCopy_Click() {
    // clicked comes after the state changes, so isChecked already gives the new value.
    options().CopyZIP = ZIPCopy->isChecked();
    enableCopyRow(ZIPFolder, ZIPBrowse, options().CopyZIP);
}

void NewOptions::EXECopy_Click() {
    options().CopyEXE = EXECopy->isChecked();
    enableCopyRow(EXEFolder, EXEBrowse, options().CopyEXE);
}

bool NewOptions::readyToLeave() {
    const auto &o = options();
    // Setting a new tab index emits currentChanged, and TabStrip1_Click then shows the page. When
    // the tab is already current, no signal comes, so the page is shown directly. The caller sets
    // focus afterwards, overriding the focus that TabStrip1_Click gives to Save.
    auto showPage = [this](int page) {
        if (TabStrip1->currentIndex() != page) {
            TabStrip1->setCurrentIndex(page);
        } else {
            SetVisible(page);
        }
    };
    // The checks run in this order, and the first one that fails picks the page, the message and
    // the control that gets focus.
    if (core::isProtectedFolder(o.TempDir)) {
        showPage(GeneralPage);
        message(refusedTempFolderText(o.TempDir));
        Browse->setFocus();
        return false;
    }
    // Password holds the trimmed text, so a password made only of blanks counts as empty here.
    if (o.EncryptFiles && o.Password.isEmpty()) {
        showPage(EncryptionPage);
        message(QStringLiteral("Encryption is on, but no password is set. Type the password to "
                               "use, or clear \"Encrypt/Decrypt all files with a Password\"."));
        PasswordText->setFocus();
        return false;
    }
    // toUcs4 counts code points, so a character outside the Basic Multilingual Plane counts once.
    // For example, 81 characters are refused and 80 pass.
    if (o.Password.toUcs4().size() > PasswordLimit) {
        showPage(EncryptionPage);
        message(QStringLiteral("The password must not be more than 80 characters long."));
        PasswordText->setFocus();
        return false;
    }
    return true;
}

void NewOptions::Save_Click() {
    if (!readyToLeave()) {
        return;
    }
    // The options are applied even when writing fails. They then stay in effect for this run, as
    // the message says.
    const bool written = core::SaveOptions();
    core::ApplyZipOptions();
    if (!written) {
        message(QStringLiteral("The options could not all be written to the settings file "
                               "BRANWY.INI. They are in effect until Brannoway is closed."));
    }
    // Form_Unload sets m_closing, so a close event that comes after this skips the checks.
    Unload();
}

void NewOptions::DontSave_Click() {
    // Don't Save runs the same checks as Save but writes nothing.
    if (!readyToLeave()) {
        return;
    }
    core::ApplyZipOptions();
    Unload();
}

void NewOptions::Cancel_Click() {
    // No checks are run: reading the settings file again throws away every edit the dialog has
    // made.
    core::LoadOptions();
    core::ApplyZipOptions();
    Unload();
}

void NewOptions::SetDefaults_Click() {
    const int answer = form_runtime::MsgBox(
        QStringLiteral("This will set all options back to their original default values are "
                       "you sure you want to do this?"),
        vb::vbYesNo);
    // Only Yes goes on; No leaves both the options and the controls unchanged.
    if (answer != vb::vbYes) {
        return;
    }
    core::SetDefaultOptions();
    // Refilling the controls also stores the trimmed password and the folder texts back into the
    // options, through their text signals.
    SetControls();
}

void NewOptions::closeEvent(QCloseEvent *event) {
    // The close box keeps the edits and puts them into effect, as Don't Save does.
    if (!m_closing) {
        if (!readyToLeave()) {
            // Ignoring the event keeps the dialog open on the page readyToLeave chose.
            event->ignore();
            return;
        }
        // Set before applying, so a close that arrives again while the options are applied passes
        // straight through.
        m_closing = true;
        core::ApplyZipOptions();
    }
    FormDialog::closeEvent(event);
}

void NewOptions::Form_Unload() {
    // Marks the dialog as closing for closeEvent. The call below then lets the main window show
    // whether encryption is on.
    m_closing = true;
    core::ShowEncryptionState();
}
