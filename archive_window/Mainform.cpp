// The main window: its controls and menus, the load step and the two ways the program ends.
#include "archive_window/Mainform.h"

#include "archive_window/TextHelpers.h"
#include "archive_window/VerticalGauge.h"
#include "core/ArchiveTitle.h"
#include "core/CommandLine.h"
#include "core/CommonDialog.h"
#include "core/OLEDragandDrop.h"
#include "core/ProgramFolder.h"
#include "core/Splash.h"
#include "core/UniError.h"
#include "core/Win32ini.h"
#include "core/WorkFolder.h"
#include "core/ZipDeclare.h"
#include "form_runtime/DialogSupport.h"
#include "form_runtime/Menus.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <cstdlib>

using form_runtime::addControl;
using form_runtime::MenuArray;
using platform::guarded;

namespace {

using Item = MenuArray::Item;
// The index of items that are looked up by name alone, as Menu(name) does; separators use it too.
constexpr int NoIndex = MenuArray::NoIndex;

// Converts the design's twips to pixels; every control position and size below is given in twips.
int px(int twips) {
    return form_runtime::twipsToPixels(twips);
}

// Builds a shortcut from its portable text, such as "Ctrl+N".
QKeySequence key(const char *sequence) {
    return QKeySequence(QLatin1String(sequence));
}

// The hidden "What's This?" item name(index) and its separator nameline(index + 1) at the top
// of menu: they show only when the menu opens as a control's pop-up. Returns the item; line gets
// the separator.
QAction *addHiddenWhatsThis(MenuArray &menus, QMenu *menu, const QString &name, int index,
                            QAction *&line) {
    QAction *item = menus.addItem(menu, Item{.name = name,
                                             .index = index,
                                             .caption = QStringLiteral("What's This?"),
                                             .visible = false});
    // The separator is named after the item plus "line" and takes the next index: "MNUfwhatsthis"
    // at 1410 gives "MNUfwhatsthisline" at 1411.
    line = menus.addItem(menu, Item{.name = name + QStringLiteral("line"),
                                    .index = index + 1,
                                    .caption = QStringLiteral("-"),
                                    .visible = false});
    return item;
}

// A line of the splash's status, painted before the load step goes on.
void showLoadStatus(const QString &text) {
    core::Splash::setStatusText(text);
    // Without processing events here, the splash would be painted only once the load step returns.
    form_runtime::DoEvents();
}

// The window as designed: 7620 x 6495 twips from outer edge to outer edge. The window
// manager draws the caption and the borders, so the Qt window (menu bar and client area) is
// the design size less a caption of 270 twips and borders of 45 twips on every side.
constexpr int FormWidth = 7620;
constexpr int FormHeight = 6495;
// The constructor uses this shorter height: the Qt window is 7620 - 90 = 7530 twips wide and 5835
// - 90 - 270 = 5475 twips high. After the load step, FormHeight gives 6495 - 360 = 6135 twips.
constexpr int DesignHeight = 5835;
constexpr int BorderTwips = 45;
constexpr int CaptionTwips = 270;

// Pictures are read from the compiled resource registered by Q_INIT_RESOURCE(window).
QPixmap windowPicture(const QString &name) {
    return QPixmap(QStringLiteral(":/window/images/") + name);
}

} // namespace

// A single function object held for the whole program and returned by reference, so a caller can
// assign another ender. By default it closes every window, then leaves the event loop with the
// code, or the process if no loop runs yet.
std::function<void(int)> &Mainform::programEnder() {
    static std::function<void(int)> ender = [](int code) {
        QApplication::closeAllWindows();
        // QCoreApplication::exit does nothing when no event loop runs, which is why the other
        // branch calls std::exit.
        if (QThread::currentThread()->loopLevel() > 0) {
            QCoreApplication::exit(code);
        } else {
            // No event loop runs yet (a rejected command line during start-up): end at once.
            std::exit(code);
        }
    };
    return ender;
}

Mainform::Mainform(QWidget *parent) : QMainWindow(parent) {
    // The resource must be registered before windowPicture() reads from it; resourceIcon()
    // registers it again on its own.
    Q_INIT_RESOURCE(window);
    setObjectName(QStringLiteral("Mainform"));
    setWindowTitle(QStringLiteral("Brannoway"));
    setWindowIcon(windowPicture(QStringLiteral("brannoway.png")));
    // fixed single border, no maximise button
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    MainXz = new ZipEngine(this);
    // ZipDeclare holds the engine, this window and the dialogs for the core code; the destructor
    // clears only the pointers that still point here.
    core::ZipDeclare.MainXz = MainXz;
    core::ZipDeclare.Mainform = this;
    form_runtime::setDefaultMainWindow(this);
    SelectZipDialog = new core::CommonDialog(this);
    SelectZipDialog->setObjectName(QStringLiteral("SelectZipDialog"));
    SelectZipDialog->DefaultExt = QStringLiteral("zip");
    SelectZipDialog->Filter = QStringLiteral("Zip Files (*.zip)|*.zip");
    SelectFilesDialog = new core::CommonDialog(this);
    SelectFilesDialog->setObjectName(QStringLiteral("SelectFilesDialog"));
    SelectFilesDialog->Filter = QStringLiteral("All Files *.*|*.*");
    core::ZipDeclare.SelectZipDialog = SelectZipDialog;
    core::ZipDeclare.SelectFilesDialog = SelectFilesDialog;
    // Loads 44 animation frames with two-digit names: f = 7 reads "frame07.png", stored at index
    // 6.
    for (int f = 1; f <= 44; ++f) {
        ImageList1.append(
            windowPicture(QStringLiteral("frame%1.png").arg(f, 2, 10, QLatin1Char('0'))));
    }
    buildControls();
    // Encrypting is created by buildControls(), so it can be registered only after that call.
    core::ZipDeclare.Encrypting = Encrypting;
    buildMenus();
    // Engine signals are connected after the menus and controls exist, because their handlers use
    // both.
    connectEngine();
    connectArchiveCommands();
    // The command line is only parsed here; Form_Load() acts on it when the window is first shown.
    CommandLine = core::commandLineFromArguments(core::programArguments());
    // Design size; the load step sets the height.
    setFixedSize(px(FormWidth - 2 * BorderTwips),
                 px(DesignHeight - 2 * BorderTwips - CaptionTwips));
}

Mainform::~Mainform() {
    // Each global is cleared only if it still points at this window's object, so a pointer set by
    // another owner since then is left alone.
    if (core::ZipDeclare.MainXz == MainXz) {
        core::ZipDeclare.MainXz = nullptr;
    }
    if (core::ZipDeclare.Mainform == this) {
        core::ZipDeclare.Mainform = nullptr;
    }
    if (core::ZipDeclare.Encrypting == Encrypting) {
        core::ZipDeclare.Encrypting = nullptr;
    }
    // The two dialogs are registered together, so one check clears both.
    if (core::ZipDeclare.SelectZipDialog == SelectZipDialog) {
        core::ZipDeclare.SelectZipDialog = nullptr;
        core::ZipDeclare.SelectFilesDialog = nullptr;
    }
}

// Icon ids name the files directly: 102 reads "icon102.png".
QPixmap Mainform::resourceIcon(int id) {
    Q_INIT_RESOURCE(window);
    return windowPicture(QStringLiteral("icon%1.png").arg(id));
}

void Mainform::buildControls() {
    // The window's controls use a small sans-serif face of 8.25 points, as designed.
    QFont face = font();
    face.setPointSizeF(8.25);
    setFont(face);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // The tool column, the entry list and then the gauges and status are built in this order
    // before anything is wired up.
    buildToolColumn(client);
    buildEntryList(client);
    buildGaugesAndStatus(client);
    // Command1 lies inside SSFrame1's area; sent to the bottom of the stacking order, it is
    // covered by the frame's filled background.
    Command1->lower();
    startTimers();
    // The signal connections name controls from all three build steps, so they come last.
    connectControls();
}

void Mainform::buildToolColumn(QWidget *client) {
    // Command1 stands behind SSFrame1 and only takes the focus away from clicked buttons.
    Command1 = addControl<QPushButton>(client, "Command1", {1050, 120, 300, 300}, 0);

    // A strip 30 twips high across the top, its picture stretched to fill it.
    Indent = addControl<QLabel>(client, "Indent", {0, 0, 7515, 30}, 0);
    Indent->setPixmap(windowPicture(QStringLiteral("indent.png")));
    Indent->setScaledContents(true);

    // A sunken square as wide as the tool buttons below it.
    Picture1 = addControl<QLabel>(client, "Picture1", {60, 90, 855, 855}, 89);
    Picture1->setAlignment(Qt::AlignCenter);
    Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    struct Tool {
        form_runtime::ThreeDButton **button;
        const char *name;
        const char *picture;
        const char *tip;
        int topic;
    };
    // Each entry holds the address of the member to fill, so the loop stores every created button
    // in its own field.
    const Tool tools[] = {
        {&Open_button, "Open_button", "open.png", "Open a ZIP File", 6},
        {&Extract_Button, "Extract_Button", "extract.png", "Extract Selection/All Files", 7},
        {&NewZip_button, "NewZip_button", "newzip.png", "Create a New ZIP File", 8},
        {&AddFile_button, "AddFile_button", "addfile.png", "Add Files to this ZIP File", 9},
        {&Install_Button, "Install_Button", "install.png",
         "Install the Application contained in this ZIP File", 10},
    };
    constexpr int ToolHeight = 795;
    // The buttons stack from 990 twips in steps of 795: Open at 990, Extract 1785, NewZip 2580,
    // AddFile 3375 and Install 4170, ending at 4965.
    int top = 990;
    for (const Tool &t : tools) {
        auto *b = addControl<form_runtime::ThreeDButton>(client, t.name, {60, top, 855, ToolHeight},
                                                         t.topic);
        b->setIcon(QIcon(windowPicture(QLatin1String(t.picture))));
        // A 720-twip icon inside an 855-twip button leaves a margin on each side.
        b->setIconSize(QSize(px(720), px(720)));
        b->setToolTip(QLatin1String(t.tip));
        // TabFocus lets keyboard users reach the button while a click does not move the focus to
        // it.
        b->setFocusPolicy(Qt::TabFocus);
        top += ToolHeight;
        *t.button = b;
    }
}

void Mainform::buildEntryList(QWidget *client) {
    // The frame holds the sort buttons and the list; its filled background keeps Command1 out of
    // sight.
    SSFrame1 = addControl<QGroupBox>(client, "SSFrame1", {990, 60, 6000, 4905}, 0);
    SSFrame1->setAutoFillBackground(true); // hides Command1 behind it

    struct SortButton {
        QPushButton **button;
        const char *name;
        const char *caption;
        const char *tip;
        int width;
        int topic;
    };
    const SortButton sorts[] = {
        {&Filename, "Filename", "Filename", "Sort by Filename", 2100, 1},
        {&Size, "Size", "Size", "Sort by Size", 1020, 2},
        {&Packed, "Packed", "Packed", "Sort by packed Size", 1020, 3},
        {&Percent, "Percent", "%", "Sort by Percent Packed", 540, 4},
        {&Path, "Path", "Path", "Sort by Pathname", 1140, 5},
    };
    // The buttons sit side by side from 90 twips: Filename at 90, Size at 2190, Packed at 3210,
    // Percent at 4230 and Path at 4770, ending at 5910, the list's right edge.
    int left = 90;
    for (const SortButton &s : sorts) {
        auto *b = addControl<QPushButton>(SSFrame1, s.name, {left, 150, s.width, 300}, s.topic,
                                          QLatin1String(s.caption));
        b->setToolTip(QLatin1String(s.tip));
        b->setFocusPolicy(Qt::TabFocus);
        left += s.width;
        *s.button = b;
    }

    // The model is owned by the window, not by the view that shows it.
    ListView1Items = new EntryListModel(this);
    ListView1 = addControl<QTreeView>(SSFrame1, "ListView1", {90, 450, 5820, 4365}, 11);
    ListView1->setModel(ListView1Items);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    // Several rows can be selected at once, and a selection always covers whole rows.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The sort buttons above the list are its column headers.
    ListView1->header()->setVisible(false);
    ListView1->header()->setStretchLastSection(false);
    // Fixed column widths keep the columns under their sort buttons; layoutSortButtons() reads
    // these widths.
    ListView1->header()->setSectionResizeMode(QHeaderView::Fixed);
    // The first four widths match their sort buttons; the Path column is 840 twips, narrower than
    // its 1140-twip button.
    const int widths[5] = {2100, 1020, 1020, 540, 840};
    for (int c = 0; c < 5; ++c) {
        ListView1->setColumnWidth(c, px(widths[c]));
    }
}

void Mainform::buildGaugesAndStatus(QWidget *client) {
    WhatsThis =
        addControl<QPushButton>(client, "WhatsThis", {7215, 90, 255, 255}, 0, QStringLiteral("?"));
    WhatsThis->setToolTip(QStringLiteral("Click for \"What's This\" Help"));
    QFont bold = WhatsThis->font();
    bold.setBold(true);
    WhatsThis->setFont(bold);
    WhatsThis->setFocusPolicy(Qt::TabFocus);

    // Shows the encryption state; the constructor hands it to ZipDeclare.
    Encrypting = addControl<QLabel>(client, "Encrypting", {7020, 420, 480, 480}, 13);
    Encrypting->setAlignment(Qt::AlignCenter);

    // Two vertical gauges stand side by side, ProgBar at 7065 and TotalProgBar at 7290 twips; both
    // start hidden.
    ProgBar = addControl<VerticalGauge>(client, "ProgBar", {7065, 1020, 195, 3945}, 0);
    ProgBar->setForeColor(QColor(0x00, 0x00, 0x80));
    ProgBar->hide();
    TotalProgBar = addControl<VerticalGauge>(client, "TotalProgBar", {7290, 1020, 195, 3945}, 0);
    TotalProgBar->setForeColor(QColor(0x00, 0x80, 0x00));
    TotalProgBar->hide();

    // The status frame sits just below SSFrame1, whose bottom is at 60 + 4905 = 4965 twips.
    Frame1 = addControl<QGroupBox>(client, "Frame1", {990, 5010, 5490, 720}, 12);
    StatusPanel = addControl<QLabel>(Frame1, "StatusPanel", {90, 165, 5310, 435}, 12);
    StatusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Plain text, so that archive names containing markup characters are shown as they are.
    StatusPanel->setTextFormat(Qt::PlainText);
    StatusPanel->setIndent(px(60));
    // A condensed face where there is one, so that a whole summary line fits.
    QFont condensed = StatusPanel->font();
    condensed.setStretch(QFont::SemiCondensed);
    // The current family follows as a fallback, for systems without the condensed face.
    condensed.setFamilies({QStringLiteral("DejaVu Sans Condensed"), condensed.family()});
    StatusPanel->setFont(condensed);

    // Hidden until shown; its click goes to Cancel_Click().
    Cancel = addControl<QPushButton>(client, "Cancel", {6570, 5250, 900, 420}, 999,
                                     QStringLiteral("Cancel"));
    Cancel->hide();

    // Its picture is set by setMultiDiskLook().
    Multi_icon = addControl<QLabel>(client, "Multi_icon", {247, 5160, 480, 480}, 14);
    Multi_icon->setToolTip(QStringLiteral("Toggle Multi-Disk Mode"));
    Multi_icon->setAlignment(Qt::AlignCenter);
}

void Mainform::startTimers() {
    // The drop timer ticks every 10 ms; the load step relies on it to add files named on the
    // command line.
    DropHandler = new QTimer(this);
    DropHandler->setObjectName(QStringLiteral("DropHandler"));
    DropHandler->setInterval(10);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    // Timer1_Timer runs every 100 ms for as long as the window exists.
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    Timer1->start();
    DropHandler->start();
}

void Mainform::connectControls() {
    // TotalProgBar_Change runs on every value the total gauge takes.
    connect(TotalProgBar, &VerticalGauge::valueChanged, this, [this] { TotalProgBar_Change(); });
    connect(Cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });
    connect(Open_button, &QToolButton::clicked, this, [this] { Open_button_Click(); });
    connect(Size, &QPushButton::clicked, this, [this] { Size_Click(); });
    connect(Packed, &QPushButton::clicked, this, [this] { Packed_Click(); });
    connect(Percent, &QPushButton::clicked, this, [this] { Percent_Click(); });
    connect(Filename, &QPushButton::clicked, this, [this] { FileName_Click(); });
    connect(Path, &QPushButton::clicked, this, [this] { Path_Click(); });
}

void Mainform::layoutSortButtons() {
    // Each sort button stands above its column: the first four as wide as their columns, the
    // Path button as designed.
    QPushButton *const buttons[5] = {Filename, Size, Packed, Percent, Path};
    int left = px(90);
    for (int column = 0; column < 5; ++column) {
        // Example: with the design widths, the buttons start at 90, 2190, 3210, 4230 and 4770
        // twips.
        const int width = column < 4 ? ListView1->columnWidth(column) : px(1140);
        QPushButton *b = buttons[column];
        b->setGeometry(left, b->y(), width, b->height());
        // The next button starts after the column, not after the button, so Path's wider button
        // changes no other position.
        left += ListView1->columnWidth(column);
    }
}

void Mainform::buildMenus() {
    // Holds every menu item by name and index, for Menu() and onClick().
    Menus = new MenuArray(this);
    QMenuBar *bar = menuBar();
    buildFileMenu(bar);
    buildOperationsMenu(bar);
    buildOptionsMenu(bar);
    buildUtilitiesMenu(bar);
    buildHelpMenus(bar);
    // onClick() names items by name and index, so every menu is built first.
    connectMenus();
    connectHelp();
}

void Mainform::buildFileMenu(QMenuBar *bar) {
    // Positional fields are name, index, caption and then shortcut.
    File = Menus->addMenu(bar, Item{QStringLiteral("File"), 0, QStringLiteral("&File")});
    MNUfwhatsthis =
        addHiddenWhatsThis(*Menus, File, QStringLiteral("MNUfwhatsthis"), 1410, MNUfwhatsthisline);
    Newfilee = Menus->addItem(
        File, Item{QStringLiteral("Newfilee"), 1, QStringLiteral("&New ZIP..."), key("Ctrl+N")});
    openf = Menus->addItem(
        File, Item{QStringLiteral("openf"), 2, QStringLiteral("Open ZIP..."), key("Ctrl+O")});
    // BrowseDL shares index 1378 with MNUInstall; their different names tell them apart.
    Menus->addItem(File, Item{QStringLiteral("BrowseDL"), 1378,
                              QStringLiteral("Browse Downloaded Files..."), key("Ctrl+D")});
    closef = Menus->addItem(File, Item{QStringLiteral("closef"), 3, QStringLiteral("&Close ZIP")});
    // The history separator and its four entries start hidden.
    HistoryLine = Menus->addItem(File, Item{.name = QStringLiteral("HistoryLine"),
                                            .index = 100,
                                            .caption = QStringLiteral("-"),
                                            .visible = false});
    for (int k = 1; k <= 4; ++k) {
        // Entry k goes to History[k - 1]: k = 1 gives "History1" at index 101, caption "1",
        // shortcut F5.
        History[k - 1] =
            Menus->addItem(File, Item{.name = QStringLiteral("History%1").arg(k),
                                      .index = 100 + k,
                                      .caption = QString::number(k),
                                      .shortcut = QKeySequence(QStringLiteral("F%1").arg(4 + k)),
                                      .visible = false});
    }
    // Separators that no code looks up take NoIndex.
    Menus->addItem(File, Item{QStringLiteral("line2"), NoIndex, QStringLiteral("-")});
    Menus->addItem(File, Item{QStringLiteral("exit"), 4, QStringLiteral("E&xit")});
}

void Mainform::buildOperationsMenu(QMenuBar *bar) {
    edit = Menus->addMenu(bar, Item{QStringLiteral("edit"), 5, QStringLiteral("&Operations")});
    MNUwhatsthis =
        addHiddenWhatsThis(*Menus, edit, QStringLiteral("MNUwhatsthis"), 1390, MNUwhatsthisline);
    MNUAdd = Menus->addItem(
        edit, Item{QStringLiteral("MNUAdd"), 6, QStringLiteral("A&dd File(s)..."), key("F3")});
    MNUUpdate =
        Menus->addItem(edit, Item{QStringLiteral("MNUUpdate"), 10,
                                  QStringLiteral("Update File(s) in ZIP..."), key("Ctrl+U")});
    MNUAddDirectory =
        Menus->addItem(edit, Item{QStringLiteral("MNUAddDirectory"), 7,
                                  QStringLiteral("Add Whole Folder..."), key("Ctrl+F")});
    MNUExtract = Menus->addItem(edit, Item{QStringLiteral("MNUExtract"), 8,
                                           QStringLiteral("Ext&ract File(s)..."), key("F4")});
    // Starts disabled, as Install_Button does after prepareForLoad().
    MNUInstall = Menus->addItem(edit, Item{.name = QStringLiteral("MNUInstall"),
                                           .index = 1378,
                                           .caption = QStringLiteral("Install the program"),
                                           .enabled = false});
    Menus->addItem(edit, Item{QStringLiteral("line281"), NoIndex, QStringLiteral("-")});
    MNUDelete = Menus->addItem(edit, Item{QStringLiteral("MNUDelete"), 9,
                                          QStringLiteral("Delete File(s) from ZIP"),
                                          QKeySequence(Qt::Key_Delete)});
    // These separators carry indexes 13 and 15; index 15 also names "options" in the Options menu,
    // which its name tells apart.
    Menus->addItem(edit, Item{QStringLiteral("line1"), 13, QStringLiteral("-")});
    MNUupddate = Menus->addItem(
        edit, Item{QStringLiteral("MNUupddate"), 11, QStringLiteral("Update Date in ZIP")});
    Menus->addItem(edit, Item{QStringLiteral("Line4"), 15, QStringLiteral("-")});
    MNUSelect_all = Menus->addItem(edit, Item{QStringLiteral("MNUSelect_all"), 12,
                                              QStringLiteral("Select all"), key("Ctrl+A")});
    MNUZIPComment = Menus->addItem(edit, Item{QStringLiteral("MNUZIPComment"), 5552,
                                              QStringLiteral("View/Edit ZIP File Comment")});
}

void Mainform::buildOptionsMenu(QMenuBar *bar) {
    activities =
        Menus->addMenu(bar, Item{QStringLiteral("activities"), 14, QStringLiteral("Options")});
    Menus->addItem(activities, Item{QStringLiteral("options"), 15, QStringLiteral("Set Options..."),
                                    key("Ctrl+S")});
    Menus->addItem(activities, Item{QStringLiteral("SetupComponents"), 313,
                                    QStringLiteral("Setup Brannoway...")});
    Menus->addItem(activities, Item{QStringLiteral("line10"), NoIndex, QStringLiteral("-")});
    MNUmultidisk_m =
        Menus->addItem(activities, Item{QStringLiteral("MNUmultidisk_m"), 26,
                                        QStringLiteral("Multidisk Mode"), key("Ctrl+M")});
    AlwaysOnTop = Menus->addItem(activities, Item{QStringLiteral("AlwaysOnTop"), 45,
                                                  QStringLiteral("Always on top"), key("Ctrl+T")});
}

void Mainform::buildUtilitiesMenu(QMenuBar *bar) {
    util = Menus->addMenu(bar, Item{QStringLiteral("util"), 17, QStringLiteral("Utilities")});
    test = Menus->addItem(util,
                          Item{QStringLiteral("test"), 18, QStringLiteral("&Test a ZIP File...")});
    // Returns the submenu, which then receives the Normal and Agressive items.
    MNUFix = Menus->addSubMenu(
        util, Item{QStringLiteral("MNUFix"), 19, QStringLiteral("Fix a ZIP File...")});
    Menus->addItem(MNUFix, Item{QStringLiteral("FixNorm"), 20, QStringLiteral("Normal")});
    Menus->addItem(MNUFix, Item{QStringLiteral("fixagg"), 21, QStringLiteral("Agressive")});
    Menus->addItem(util, Item{QStringLiteral("Delete"), 22, QStringLiteral("De&lete Files ...")});
    // Hidden, though connectMenus() gives it a handler.
    Menus->addItem(util, Item{.name = QStringLiteral("CopyBW"),
                              .index = 1367,
                              .caption = QStringLiteral("Copy Brannoway to Disks..."),
                              .visible = false});
}

void Mainform::buildHelpMenus(QMenuBar *bar) {
    Help = Menus->addMenu(bar, Item{QStringLiteral("Help"), 23, QStringLiteral("Help")});
    contents = Menus->addItem(
        Help, Item{QStringLiteral("contents"), 24, QStringLiteral("Contents"), key("F1")});
    HelpSearch = Menus->addItem(
        Help, Item{QStringLiteral("HelpSearch"), 957, QStringLiteral("Search for Help on...")});
    // The walk-through submenu starts hidden, so its two items show only once it is made visible.
    QMenu *walk = Menus->addSubMenu(Help, Item{.name = QStringLiteral("WlkThroughs"),
                                               .index = 499,
                                               .caption = QStringLiteral("Walk Throughs"),
                                               .visible = false});
    Menus->addItem(walk, Item{QStringLiteral("WLKDecomp"), 500,
                              QStringLiteral("De-Compressing the contents of a ZIP File")});
    Menus->addItem(walk, Item{QStringLiteral("WLKCompress"), 501,
                              QStringLiteral("Compressing files into a ZIP File")});
    Menus->addItem(Help, Item{QStringLiteral("Indent1312"), NoIndex, QStringLiteral("-")});
    Menus->addItem(Help, Item{QStringLiteral("about"), 123, QStringLiteral("&About Brannoway...")});

    // A hidden top-level menu holding the "What's This ?" item.
    Whatthism = Menus->addMenu(bar, Item{.name = QStringLiteral("Whatthism"),
                                         .index = 1398,
                                         .caption = QStringLiteral("What"),
                                         .visible = false});
    Whatsthism = Menus->addItem(
        Whatthism, Item{QStringLiteral("Whatsthism"), 6545, QStringLiteral("What's This ?")});
}

void Mainform::connectMenus() {
    // Handlers receive the clicked item's index; most ignore it.
    Menus->onClick(QStringLiteral("openf"), 2, [this](int) { openf_Click(); });
    Menus->onClick(QStringLiteral("BrowseDL"), 1378, [this](int) { BrowseDL_Click(); });
    Menus->onClick(QStringLiteral("SetupComponents"), 313,
                   [this](int) { SetupComponents_Click(); });
    Menus->onClick(QStringLiteral("CopyBW"), 1367, [this](int) { CopyBW_Click(); });
    Menus->onClick(QStringLiteral("closef"), 3, [this](int) { closef_Click(); });
    Menus->onClick(QStringLiteral("exit"), 4, [this](int) { exit_Click(); });
    for (int k = 1; k <= 4; ++k) {
        Menus->onClick(QStringLiteral("History%1").arg(k), 100 + k,
                       [this](int index) { History_Click(index - 100); });
    }
    Menus->onClick(QStringLiteral("AlwaysOnTop"), 45,
                   [this](int index) { AlwaysOnTop_Click(index); });
    Menus->onClick(QStringLiteral("options"), 15, [this](int) { Options_Click(); });
    Menus->onClick(QStringLiteral("about"), 123, [this](int) { about_Click(); });
}

QAction *Mainform::Menu(const QString &name, int index) const {
    return Menus->item(name, index);
}

QAction *Mainform::Menu(const QString &name) const {
    // Reaches items that were registered with NoIndex.
    return Menus->item(name, MenuArray::NoIndex);
}

void Mainform::connectEngine() {
    // Of the Listing signal's thirteen values, only the name, size, packed size and ratio are
    // passed on.
    connect(MainXz, &ZipEngine::Listing, this,
            [this](const QString &Filename, qint64 Size, qint64 PSize, qint64, int, quint32,
                   quint32, int Ratio, int, const QString &, bool, int,
                   const QString &) { MainXz_Listing(Filename, Size, PSize, Ratio); });
    // Of Status, only the file name and the completion are passed on.
    connect(MainXz, &ZipEngine::Status, this,
            [this](const QString &Filename, qint64, qint64, qint64, int, quint32, quint32, int,
                   int Completion, const QString &, bool, int,
                   const QString &) { MainXz_Status(Filename, Completion); });
    connect(MainXz, &ZipEngine::GlobalStatus, this,
            [this](qint64, qint64, int, qint64, qint64, int CompletionBytes) {
                mainxz_GlobalStatus(CompletionBytes);
            });
    connect(MainXz, &ZipEngine::Newdisk, this,
            [this](int DiskNumber) { MainXz_Newdisk(DiskNumber); });
    connect(MainXz, &ZipEngine::SkippingFile, this,
            [this](const QString &Filename, int Reason) { MainXz_SkippingFile(Filename, Reason); });
    connect(MainXz, &ZipEngine::PwdQuery, this,
            [this](const QString &Filename, QString &Password, int &Cmd) {
                MainXz_PwdQuery(Filename, Password, Cmd);
            });
}

void Mainform::setVisible(bool visible) {
    // The load step runs once, on the first show. m_loaded is set before Form_Load(), so a show
    // requested while loading does not start a second load.
    if (visible && !m_loaded) {
        m_loaded = true;
        Form_Load();
        // If the load step ended the program, the window is never shown.
        if (m_ended) {
            return;
        }
    }
    QMainWindow::setVisible(visible);
}

void Mainform::processPendingMessages() {
    // A method sends one progress event or more per entry: deleting 25,000 entries sends
    // 75,000, and repainting the window for each took most of the time. After the first few
    // hundred events of a run, messages are processed (input, timers, the repaint) once every
    // few milliseconds; the progress bars and status text still take every value.
    constexpr int kEventsAlwaysServed = 256;
    constexpr qint64 kEventMessageMs = 15;
    // Inside an engine event, from the 257th in a row onward, a pass within 15 ms of the last one
    // returns without processing. Calls outside engine events reset the count, so they always
    // process.
    if (m_inEngineEvent) {
        if (++m_engineEventsInARow > kEventsAlwaysServed && m_messageClock.isValid() &&
            !m_messageClock.hasExpired(kEventMessageMs)) {
            return;
        }
    } else {
        m_engineEventsInARow = 0;
    }
    form_runtime::DoEvents();
    // The clock restarts only after a real pass, so the 15 ms run from the last time messages were
    // served.
    m_messageClock.start();
}

void Mainform::endProgram(int code) {
    // Set first, so that setVisible() and closeEvent() see that the program is ending.
    m_ended = true;
    core::DragAcceptFiles(this, false);
    programEnder()(code);
}

void Mainform::setMultiDiskLook(bool on) {
    // Icon 102 shows multi-disk mode on, icon 101 off; the menu check follows the same state.
    Multi_icon->setPixmap(resourceIcon(on ? 102 : 101));
    MNUmultidisk_m->setChecked(on);
}

void Mainform::Form_Load() {
    // Also set here, for a call that does not come through setVisible().
    m_loaded = true;
    prepareForLoad();
    loadSettings();
    // Handling the command line may end the program; the load then stops before opening anything.
    guarded([&] { ProcessCommandLine(); });
    if (m_ended) {
        return;
    }
    openStartArchive();
    finishLoad();
}

void Mainform::prepareForLoad() {
    auto &zd = core::ZipDeclare;
    // The window takes its full designed height.
    setFixedHeight(px(FormHeight - 2 * BorderTwips - CaptionTwips));
    // Dropped files are posted to the window.
    core::DragAcceptFiles(this, true);
    SortColumn = 0;
    zd.ListingCounter = 0;
    zd.AddingEntryByEntry = false;
    Install_Button->setEnabled(false);
    zd.SetupFound = false;
    StatusText = QStringLiteral("Ready");
    StatusPanel->setText(StatusText);
    // Controls stay disabled while loading, except the list.
    EnableControls(false);
    ListView1->setEnabled(true);
}

void Mainform::loadSettings() {
    const auto &options = core::ZipDeclare.ProgramOptions;
    // Options are read before anything uses them; `options` is a reference, so it sees the loaded
    // values.
    guarded([&] { core::LoadOptions(); });
    LoadFileHistory();
    // The window's place, in twips.
    move(px(options.Xpos), form_runtime::twipsToPixelsY(options.Ypos));
    core::ApplyZipOptions();
    // The program's own work folder in the temporary folder, made before anything goes there.
    core::OpenWorkFolder(QString::fromUtf16(core::BrannowayProgramName));
    // The multi-disk icon and menu check start from the engine's mode.
    setMultiDiskLook(MainXz->MultiVolumeMode());
    core::ShowEncryptionState();
}

void Mainform::openStartArchive() {
    if (!CommandLineArchive.isEmpty()) {
        // A nonzero result is the error that ShowZipError reports.
        if (const int problem = archivePathProblem(CommandLineArchive)) {
            // An archive named on the command line that is no archive file (missing, a folder,
            // a named pipe): said so, and nothing is opened or extracted.
            core::ShowZipError(problem, QStringLiteral("Opening"));
            // The extract-on-start request is dropped together with the archive.
            ExtractOnStart = false;
            EnableControls(true);
        } else {
            openCommandLineArchive();
        }
        // With an archive named, the temporary folder is not cleared and the last archive is not
        // opened.
        return;
    }
    guarded([&] { core::ClearTempFolder(); });
    if (CommandLineFiles.isEmpty()) {
        openLastArchive();
    } else {
        // the drop timer adds the files once the window is idle
        EnableControls(true);
    }
}

void Mainform::openCommandLineArchive() {
    showLoadStatus(QStringLiteral("Loading ") + Shorten(CommandLineArchive) +
                   QStringLiteral("..."));
    QString toOpen = CommandLineArchive;
    // Any folder whose name contains "temp" in any case matches:
    // "C:\Users\x\AppData\Local\Temp\a.zip" does, and so does a folder named "Contemporary".
    if (core::GetFolderPart(CommandLineArchive).toUpper().contains(QLatin1String("TEMP"))) {
        const QString name = core::GetFileNamePart(CommandLineArchive);
        const int answer = form_runtime::MsgBox(
            QStringLiteral("The File ") + name +
                QStringLiteral(" seems to be located in a temporary Folder, this may be beacause "
                               "it's been downloaded by Internet Explorer if this is so it is "
                               "recomended that you copy it to your ZIP Downloads Folder.") +
                QStringLiteral("\r\r") +
                QStringLiteral("Brannoway can do this for you, do you want Brannoway to "
                               "copy it over?"),
            vb::vbYesNo, QStringLiteral("Brannoway"));
        if (answer == vb::vbYes) {
            showLoadStatus(QStringLiteral("Copying ") + Shorten(CommandLineArchive) +
                           QStringLiteral("..."));
            // The copy keeps the file's name and goes into the ZIP downloads folder from the
            // options.
            const QString copy = core::InFolder(core::ZipDeclare.ProgramOptions.ZIPFolder, name);
            guarded([&] { platform::FileCopy(CommandLineArchive, copy); });
            toOpen = copy;
            showLoadStatus(QStringLiteral("Loading ") + Shorten(copy) + QStringLiteral("..."));
        }
    }
    // The history records the path actually opened, which is the copy when one was made.
    UpdateFileHistory(toOpen);
    openArchive(toOpen);
    EnableControls(true);
}

void Mainform::openLastArchive() {
    auto &zd = core::ZipDeclare;
    guarded(
        [&] { core::SetIniSection(QStringLiteral("FileHistory"), QStringLiteral("BRANWY.INI")); });
    guarded([&] {
        zd.LastOpenFileName = core::GetIniString(QStringLiteral("LastOpenFile"), QString());
    });
    const QString last = zd.LastOpenFileName;
    bool exists = false;
    if (!last.isEmpty()) {
        // Dir returns an empty name when nothing is found at that path.
        guarded([&] { exists = !platform::Dir(last, platform::vbNormal).isEmpty(); });
        // What stands there now may be no archive file at all (a named pipe).
        exists = exists && archivePathProblem(last) == 0;
    }
    // The last archive reopens only if it still exists and the UseLastFile option is on.
    if (exists && zd.ProgramOptions.UseLastFile) {
        showLoadStatus(QStringLiteral("Loading ") + Shorten(last) + QStringLiteral("..."));
        UpdateFileHistory(last);
        openArchive(last);
    }
    EnableControls(true);
}

void Mainform::finishLoad() {
    const auto &options = core::ZipDeclare.ProgramOptions;
    EnableControls(true);
    // The first animation frame is shown and the splash is closed once loading is done.
    showAnimationFrame(1);
    core::Splash::Unload();
    // Drive and folder are changed in separate guards, so a failure on the drive still lets the
    // folder change run.
    guarded([&] { platform::ChDrive(options.DefaultDirectory); });
    guarded([&] { platform::ChDir(options.DefaultDirectory); });
}

void Mainform::openArchive(const QString &path) {
    // The engine takes the path before the listing, which reads it.
    MainXz->setArchivePath(path);
    setWindowTitle(core::archiveWindowTitle(path));
    ListZipContents(QStringLiteral("Opening"));
}

void Mainform::closeEvent(QCloseEvent *event) {
    // endProgram() closes every window, which calls this again; the set m_ended makes that close
    // just accept, so Form_Unload() does not run twice.
    if (m_ended) {
        event->accept();
        return;
    }
    event->accept();
    Form_Unload();
}

void Mainform::Form_Unload() {
    auto &zd = core::ZipDeclare;
    guarded(
        [&] { core::SetIniSection(QStringLiteral("FileHistory"), QStringLiteral("BRANWY.INI")); });
    // The engine's archive is saved as the last open file; with none open, the name read at start
    // is written back.
    if (!MainXz->ArchivePath().isEmpty()) {
        guarded(
            [&] { core::WriteIniString(QStringLiteral("LastOpenFile"), MainXz->ArchivePath()); });
    } else {
        // An empty name is written as an empty value (a null one would delete the key).
        const QString last =
            zd.LastOpenFileName.isEmpty() ? QStringLiteral("") : zd.LastOpenFileName;
        guarded([&] { core::WriteIniString(QStringLiteral("LastOpenFile"), last); });
    }
    guarded([&] { core::SetIniSection(QStringLiteral("Options"), QStringLiteral("BRANWY.INI")); });
    // The position is saved in twips, the units loadSettings() reads back.
    guarded([&] {
        core::WriteIniString(QStringLiteral("Xpos"),
                             QString::number(form_runtime::pixelsToTwips(x())));
    });
    guarded([&] {
        core::WriteIniString(QStringLiteral("Ypos"),
                             QString::number(form_runtime::pixelsToTwipsY(y())));
    });
    core::DragAcceptFiles(this, false);
    // Ends the program only after the settings are written.
    endProgram(0);
}

void Mainform::exit_Click() {
    // Exit ends at once: closeEvent() then sees m_ended and skips Form_Unload(), so nothing is
    // written.
    endProgram(0);
}
