/*
 * Builds the help window and the topic pop-up over a QHelpEngine that the caller owns. The window
 * borrows the engine's contents, index and search widgets and puts them in tabs beside a
 * HelpBrowser, which fetches "qthelp" pages from the engine. Its destructor gives those widgets
 * back to the engine so they outlive it. The engine reads its contents and keyword index
 * asynchronously, so requests that arrive early are held in m_wantsHome and m_pendingKeyword,
 * replayed by contentsRead() and indexRead(), and ready() is emitted once both are read. The
 * pop-up shows a topic's rich text and turns a link click into linkActivated, then closes.
 */
#include "form_runtime/HelpWindow.h"

#include "form_runtime/MsgBox.h"
#include "platform/Shell.h"

#include <QAction>
#include <QApplication>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <functional>
#include <utility>

namespace form_runtime {

namespace {

// The scheme of pages inside a help collection: HelpBrowser reads only these from the engine and
// hands other absolute links to the shell.
const QString HelpScheme = QStringLiteral("qthelp");
// Also compared, ignoring case, with each page's title in syncContents, so the first page does not
// repeat the window's name.
const QString WindowName = QStringLiteral("Brannoway Help");

// Item views that open an entry on one click, as the search results do, and not once more on a
// double click (Enter opens it too).
class SingleClickStyle : public QProxyStyle {
public:
    // On the style the application uses (not only the desktop's default one).
    SingleClickStyle() : QProxyStyle(QApplication::style()->name()) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        // Only this hint changes; every other hint goes to the proxied application style.
        if (hint == SH_ItemView_ActivateItemOnSingleClick) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

void openOnOneClick(QAbstractItemView *view) {
    // Contents and Index belong to the engine and can be placed in one window after another, so an
    // existing SingleClickStyle child means the view is already set up; without the check each new
    // window would stack another proxy style on it.
    if (!view->findChild<SingleClickStyle *>(QString(), Qt::FindDirectChildrenOnly)) {
        auto *style = new SingleClickStyle;
        style->setParent(view); // the engine's views outlive a window
        view->setStyle(style);
    }
}

} // namespace

// ---- HelpBrowser ----------------------------------------------------------------------------

HelpBrowser::HelpBrowser(QHelpEngine *engine, QWidget *parent)
    : QTextBrowser(parent), m_engine(engine) {
    // Links are handled by the anchorClicked handler below instead of by QTextBrowser, so that
    // addresses outside the help file go to the shell.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        // Help pages and relative links (which point into the current help page's collection) go
        // through setSource and so enter the Back/Forward history.
        if (link.scheme() == HelpScheme || link.isRelative()) {
            setSource(link);
        } else if (platform::ShellExecuteA(0, QStringLiteral("open"), link.toString(), {}, {},
                                           platform::SW_SHOWNORMAL) <= 32) {
            // A shell result of 32 or less means failure, as with ShellExecute on Windows; the
            // user then gets a message box naming the address.
            MsgBox(QStringLiteral("The address %1 could not be opened.").arg(link.toString()),
                   vb::vbOKOnly | vb::vbExclamation);
        }
    });
}

// Pages, and the images and style sheets they use, are read from the help collection through
// fileData; any other scheme falls back to QTextBrowser's own lookup.
QVariant HelpBrowser::loadResource(int type, const QUrl &name) {
    if (name.scheme() == HelpScheme) {
        return m_engine->fileData(name);
    }
    return QTextBrowser::loadResource(type, name);
}

// ---- HelpWindow -----------------------------------------------------------------------------

HelpWindow::HelpWindow(QHelpEngine *engine, QWidget *parent)
    : QMainWindow(parent, Qt::Window), m_engine(engine) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(WindowName);
    // Closing only hides the window, so the next request finds it with its tabs and history
    // intact.
    setAttribute(Qt::WA_DeleteOnClose, false);

    Page = new HelpBrowser(engine, this);
    Page->setObjectName(QStringLiteral("Page"));

    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));

    // Engine-owned widget; the destructor unparents it before this window's children are deleted.
    Contents = engine->contentWidget();
    Contents->setObjectName(QStringLiteral("Contents"));
    openOnOneClick(Contents);
    Tabs->addTab(Contents, QStringLiteral("Contents"));
    addIndexTab();
    addSearchTab();

    auto *splitter = new QSplitter(this);
    splitter->addWidget(Tabs);
    splitter->addWidget(Page);
    // Extra width on resize goes to the page; the tabs keep their starting 260 pixels.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 520});
    setCentralWidget(splitter);

    // These steps use the widgets made above (the tool bar needs Page; connectLists needs all four
    // lists and the keyword box), so they must follow the tabs.
    addNavigationBar();
    connectLists();
    followEngineModels();

    resize(800, 560);
}

void HelpWindow::addIndexTab() {
    // The tab page is found again later through Keyword->parentWidget() in showIndex.
    auto *indexPage = new QWidget;
    auto *indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(4, 4, 4, 4);
    auto *keywordLabel = new QLabel(
        QStringLiteral("&Type the first few letters of the word you're looking for:"), indexPage);
    keywordLabel->setWordWrap(true);
    indexLayout->addWidget(keywordLabel);
    Keyword = new QLineEdit(indexPage);
    Keyword->setObjectName(QStringLiteral("Keyword"));
    keywordLabel->setBuddy(Keyword);
    Keyword->setClearButtonEnabled(true);
    indexLayout->addWidget(Keyword);
    Index = m_engine->indexWidget();
    Index->setObjectName(QStringLiteral("Index"));
    openOnOneClick(Index);
    indexLayout->addWidget(Index);
    Tabs->addTab(indexPage, QStringLiteral("Index"));
    // Lets the arrow and page keys typed in the keyword box move through the index (see
    // eventFilter).
    Keyword->installEventFilter(this);
}

void HelpWindow::addSearchTab() {
    auto *searchPage = new QWidget;
    auto *searchLayout = new QVBoxLayout(searchPage);
    searchLayout->setContentsMargins(4, 4, 4, 4);
    SearchQuery = m_engine->searchEngine()->queryWidget();
    SearchQuery->setObjectName(QStringLiteral("SearchQuery"));
    SearchResults = m_engine->searchEngine()->resultWidget();
    SearchResults->setObjectName(QStringLiteral("SearchResults"));
    // Hidden until setSearchUnavailable gets a non-empty reason.
    SearchProblem = new QLabel(searchPage);
    SearchProblem->setObjectName(QStringLiteral("SearchProblem"));
    SearchProblem->setWordWrap(true);
    SearchProblem->hide();
    searchLayout->addWidget(SearchQuery);
    searchLayout->addWidget(SearchProblem);
    searchLayout->addWidget(SearchResults, 1);
    Tabs->addTab(searchPage, QStringLiteral("Search"));
}

void HelpWindow::addNavigationBar() {
    auto *tools = addToolBar(QStringLiteral("Navigation"));
    tools->setObjectName(QStringLiteral("Navigation"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Back and Forward start disabled and are then enabled and disabled by the browser's
    // backwardAvailable and forwardAvailable signals.
    BackAction = tools->addAction(style()->standardIcon(QStyle::SP_ArrowBack),
                                  QStringLiteral("&Back"), Page, &QTextBrowser::backward);
    BackAction->setShortcut(QKeySequence::Back);
    BackAction->setEnabled(false);
    ForwardAction = tools->addAction(style()->standardIcon(QStyle::SP_ArrowForward),
                                     QStringLiteral("&Forward"), Page, &QTextBrowser::forward);
    ForwardAction->setShortcut(QKeySequence::Forward);
    ForwardAction->setEnabled(false);
    ContentsAction =
        tools->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("&Contents"),
                         this, [this] { showContents(); });
    connect(Page, &QTextBrowser::backwardAvailable, BackAction, &QAction::setEnabled);
    connect(Page, &QTextBrowser::forwardAvailable, ForwardAction, &QAction::setEnabled);
    // Each page change selects its entry in the contents tree and retitles the window.
    connect(Page, &QTextBrowser::sourceChanged, this, &HelpWindow::syncContents);
}

void HelpWindow::connectLists() {
    connect(Contents, &QHelpContentWidget::linkActivated, this, &HelpWindow::showPage);
    connect(Keyword, &QLineEdit::textChanged, Index,
            [this](const QString &text) { Index->filterIndices(text); });
    // Enter opens the index's current entry, which emits documentActivated (one topic) or
    // documentsActivated (several), handled below.
    connect(Keyword, &QLineEdit::returnPressed, Index, &QHelpIndexWidget::activateCurrentItem);
    connect(Index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink &document, const QString &) { showPage(document.url); });
    connect(
        Index, &QHelpIndexWidget::documentsActivated, this,
        [this](const QList<QHelpLink> &documents, const QString &) { offerDocuments(documents); });
    // The query runs on the engine's search engine; SearchResults lists the hits and reports a
    // chosen one through requestShowLink.
    connect(SearchQuery, &QHelpSearchQueryWidget::search, this,
            [this] { m_engine->searchEngine()->search(SearchQuery->searchInput()); });
    connect(SearchResults, &QHelpSearchResultWidget::requestShowLink, this, &HelpWindow::showPage);
}

void HelpWindow::followEngineModels() {
    // The window builds the search index when it opens: no search until it is there
    // (setSearchUnavailable() tells when it is).
    SearchQuery->setEnabled(false);
    // The query widget is the engine's and may outlive this window: the slot uses it alone.
    connect(m_engine->searchEngine(), &QHelpSearchEngine::indexingStarted, SearchQuery,
            [query = SearchQuery] { query->setEnabled(false); });

    auto *contentModel = m_engine->contentModel();
    connect(contentModel, &QHelpContentModel::contentsCreated, this, &HelpWindow::contentsRead);
    auto *indexModel = m_engine->indexModel();
    connect(indexModel, &QHelpIndexModel::indexCreated, this, &HelpWindow::indexRead);
    // An engine that finished reading before this window was built sends no contentsCreated or
    // indexCreated, so readiness is taken from the models now; a model still being built, or with
    // no rows, counts as not ready.
    m_contentsReady = !contentModel->isCreatingContents() && contentModel->rowCount() > 0;
    m_indexReady = !indexModel->isCreatingIndex() && indexModel->rowCount() > 0;
}

HelpWindow::~HelpWindow() {
    // The engine owns its widgets: give them back before this window deletes its children.
    for (QWidget *widget :
         {static_cast<QWidget *>(Contents), static_cast<QWidget *>(Index),
          static_cast<QWidget *>(SearchQuery), static_cast<QWidget *>(SearchResults)}) {
        // Without a parent these widgets are not deleted with the window's children and can be
        // placed in the next window.
        widget->setParent(nullptr);
    }
}

bool HelpWindow::eventFilter(QObject *watched, QEvent *event) {
    // Up, Down, Page Up and Page Down in the keyword box move through the index.
    if (watched == Keyword && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The event goes to Index at once; returning true keeps the keyword box from also
            // moving its cursor.
            QCoreApplication::sendEvent(Index, event);
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void HelpWindow::contentsRead() {
    m_contentsReady = true;
    // A showContents() that came before the contents were read is carried out now.
    if (m_wantsHome) {
        m_wantsHome = false;
        showContents();
    }
    if (isReady()) {
        // Emitted by whichever of contentsRead and indexRead finds both halves read.
        Q_EMIT ready();
    }
}

void HelpWindow::indexRead() {
    m_indexReady = true;
    if (!m_pendingKeyword.isNull()) {
        // exchange clears the pending keyword before filtering, so it is applied once; a null
        // string means nothing is pending.
        const QString keyword = std::exchange(m_pendingKeyword, QString());
        Index->filterIndices(keyword);
    }
    if (isReady()) {
        Q_EMIT ready();
    }
}

QUrl HelpWindow::homePage() const {
    const QHelpContentModel *model = m_engine->contentModel();
    // Before the contents are read the model has no rows, and showContents defers the page.
    if (model->rowCount() == 0) {
        return {};
    }
    // The home page is the first top-level entry of the contents tree.
    const QHelpContentItem *first = model->contentItemAt(model->index(0, 0));
    return first ? first->url() : QUrl();
}

void HelpWindow::showContents() {
    Tabs->setCurrentWidget(Contents);
    const QUrl home = homePage();
    if (home.isEmpty()) {
        m_wantsHome = true; // shown when the contents have been read
        return;
    }
    showPage(home);
    Contents->setFocus();
}

void HelpWindow::showIndex(const QString &keyword) {
    // The Index tab is found through the page that holds the keyword box.
    Tabs->setCurrentIndex(Tabs->indexOf(Keyword->parentWidget()));
    Keyword->setText(keyword);
    // Filtering an index not yet read would act on an empty model, so the keyword waits for
    // indexRead.
    if (!m_indexReady) {
        m_pendingKeyword = keyword;
    } else {
        Index->filterIndices(keyword);
    }
    // Selecting the text lets the user's next typing replace the keyword.
    Keyword->selectAll();
    Keyword->setFocus();
}

bool HelpWindow::showKeyword(const QString &keyword) {
    // The index is shown first, so even with no matching keyword the user sees it narrowed to the
    // nearest entries.
    showIndex(keyword);
    const QList<QHelpLink> documents = m_engine->documentsForKeyword(keyword);
    if (documents.isEmpty()) {
        return false;
    }
    // One topic is shown at once; several are offered in a menu.
    if (documents.size() == 1) {
        showPage(documents.first().url);
    } else {
        offerDocuments(documents);
    }
    return true;
}

void HelpWindow::showSearch() {
    // SearchQuery's parent is the Search tab's page, set when addSearchTab laid it out.
    Tabs->setCurrentIndex(Tabs->indexOf(SearchQuery->parentWidget()));
    SearchQuery->setFocus();
}

void HelpWindow::setSearchUnavailable(const QString &why) {
    SearchProblem->setText(why);
    SearchProblem->setVisible(!why.isEmpty());
    // An empty reason means the search works: the label hides and the query box is enabled.
    SearchQuery->setEnabled(why.isEmpty());
}

void HelpWindow::showPage(const QUrl &page) {
    if (page.isEmpty()) {
        return;
    }
    // Asking for the page already shown reloads it, so it is read again from the engine.
    if (Page->source() == page) {
        Page->reload();
    } else {
        Page->setSource(page);
    }
}

void HelpWindow::syncContents(const QUrl &page) {
    // A page not in the contents tree gives an invalid index, and the current selection stays as
    // it was.
    const QModelIndex index = Contents->indexOf(page);
    if (index.isValid()) {
        Contents->setCurrentIndex(index);
    }
    // The window's name, and the page's title unless it is that name (the first page's).
    const QString title = Page->documentTitle().simplified();
    // For example, a page titled "Printing" gives "Brannoway Help - Printing"; an untitled page or
    // one titled "BRANNOWAY HELP" gives just "Brannoway Help".
    setWindowTitle(title.isEmpty() || title.compare(WindowName, Qt::CaseInsensitive) == 0
                       ? WindowName
                       : WindowName + QStringLiteral(" - ") + title);
}

void HelpWindow::offerDocuments(const QList<QHelpLink> &documents) {
    // A keyword of several topics: the topics to choose from, as a menu below the index.
    QMenu chooser(this);
    chooser.setObjectName(QStringLiteral("TopicsFound"));
    for (const QHelpLink &document : documents) {
        const QUrl url = document.url;
        chooser.addAction(document.title, this, [this, url] { showPage(url); });
    }
    // The menu opens at the top-left corner of the index list.
    chooser.exec(Index->mapToGlobal(QPoint(0, 0)));
}

// ---- HelpTopicPopup -------------------------------------------------------------------------

namespace {

// The text of a topic pop-up. A link is followed as a label follows it, on the release of a
// press that began on it, whether or not the pointer was seen moving over it first; once a
// click that began in the text has been released, the pop-up goes (calling dismiss), unless the
// link closed it already. A release without a press here (the press that opened the pop-up)
// does nothing, and any other button closes the pop-up at once.
class PopupText : public QLabel {
public:
    PopupText(QWidget *parent, std::function<void()> dismiss)
        : QLabel(parent), m_dismiss(std::move(dismiss)) {
        setMouseTracking(true); // the pointer turns into a hand over a link
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // Any button but the left closes the pop-up at once without reaching QLabel.
        if (event->button() != Qt::LeftButton) {
            event->accept();
            m_dismiss();
            return;
        }
        // Marks a press that began here, so the release of the press that opened the pop-up is
        // ignored.
        m_pressed = true;
        QLabel::mousePressEvent(event);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // exchange clears the mark, so each release needs a new press.
        if (event->button() != Qt::LeftButton || !std::exchange(m_pressed, false)) {
            return;
        }
        // QLabel emits linkActivated on this release; the pop-up's handler then closes it, and
        // dismiss finds it hidden and does nothing more.
        QLabel::mouseReleaseEvent(event);
        m_dismiss();
    }
    // The context menu is swallowed; the right press has already closed the pop-up.
    void contextMenuEvent(QContextMenuEvent *event) override { event->accept(); }

private:
    std::function<void()> m_dismiss;
    bool m_pressed = false;
};

} // namespace

HelpTopicPopup::HelpTopicPopup(const QString &richText, const QString &styleSheet)
    : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("HelpTopicPopup"));
    // Deleted when closed, which leaves HelpService's QPointer to it null.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    setAutoFillBackground(true);

    // Closing only while visible keeps a link that already closed the pop-up from closing it
    // twice.
    Text = new PopupText(this, [this] {
        if (isVisible()) {
            close();
        }
    });
    Text->setObjectName(QStringLiteral("Text"));
    Text->setTextFormat(Qt::RichText);
    Text->setWordWrap(true);
    Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The help file's style sheet goes in the head, so it styles the topic text the same way as in
    // the window.
    Text->setText(QStringLiteral("<html><head><style>") + styleSheet +
                  QStringLiteral("</style></head><body>") + richText +
                  QStringLiteral("</body></html>"));
    // A fixed width makes word wrap decide the height, which adjustSize in showAt then uses.
    Text->setFixedWidth(360);
    Text->installEventFilter(this);
    connect(Text, &QLabel::linkActivated, this, [this](const QString &link) {
        // The pop-up closes before the signal, so it is gone before the page appears in the help
        // window.
        close();
        Q_EMIT linkActivated(QUrl(link));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addWidget(Text);
}

void HelpTopicPopup::showAt(const QPoint &globalPos) {
    // The mode that asked for this topic is over: Esc, clicks and the link are the pop-up's.
    QWhatsThis::leaveWhatsThisMode();
    // The size must be known before the corner is clamped to the screen.
    adjustSize();
    QPoint corner = globalPos;
    // The screen under the point, or the primary screen when the point is on none.
    if (const QScreen *screen = QGuiApplication::screenAt(globalPos)
                                    ? QGuiApplication::screenAt(globalPos)
                                    : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // QRect's right() is inclusive, hence the +1. On a 1920-pixel screen a 376-wide pop-up
        // asked for at x=1800 moves to min(1800, 1920-376)=1544.
        corner.setX(std::max(area.left(), std::min(corner.x(), area.right() + 1 - width())));
        corner.setY(std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - height())));
    }
    move(corner);
    show();
    // The text takes the focus so Esc and keyboard link navigation reach the pop-up.
    Text->setFocus();
}

void HelpTopicPopup::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void HelpTopicPopup::mousePressEvent(QMouseEvent *event) {
    // A press outside a popup reaches the popup itself: Qt closes it; a press on the pop-up's
    // border closes it too. Presses on the text are the text's.
    QFrame::mousePressEvent(event);
    close();
}

bool HelpTopicPopup::eventFilter(QObject *watched, QEvent *event) {
    // With the focus on Text, its key presses reach this filter first, so Esc closes the pop-up
    // from there.
    if (watched == Text && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace form_runtime
