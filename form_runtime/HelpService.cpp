/*
 * Shows Qt Help collection files as the program's help. The single HelpService opens one help file
 * at a time in a QHelpEngine and shows its contents, index or numbered topics in one HelpWindow.
 * For a topic pop-up it shows an excerpt of the topic page in a HelpTopicPopup instead. Each
 * request goes through withFile(), which reuses the same unchanged file or loads it, and reports a
 * failure in a message box. Loading another or changed file first runs unload(), which closes the
 * window and pop-up and waits for the search indexer. WinHelp maps WinHelp commands onto these
 * calls, and installHelpService routes the platform's help handler and the topic viewer here.
 */
#include "form_runtime/HelpService.h"

#include "form_runtime/DialogSupport.h"
#include "form_runtime/HelpWindow.h"
#include "form_runtime/MsgBox.h"
#include "platform/RuntimeError.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResultWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace form_runtime {

namespace {

// Set by installHelpService and read through helpServiceInstalled().
bool &installed() {
    static bool flag = false;
    return flag;
}

// The part of a page's body between its first heading and its first sub-heading (the whole
// body after the heading when it has none), and whether more follows.
struct Excerpt {
    QString heading;
    QString text;
    bool more = false;
};

// Takes the body, or the whole text when there is no body tag. The first h1 becomes the heading,
// and the text is cut at the first h2 to h6. Without an h1, the page title is the heading and the
// text starts at the top of the body. Example: "<body><h1>Open</h1><p>a</p><h2>See</h2></body>"
// gives heading "Open", text "<p>a</p>" and more true.
Excerpt excerptOf(const QString &html) {
    static const QRegularExpression bodyRe(QStringLiteral("<body[^>]*>(.*)</body>"),
                                           QRegularExpression::CaseInsensitiveOption |
                                               QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression headingRe(QStringLiteral("<h1[^>]*>(.*?)</h1>"),
                                              QRegularExpression::CaseInsensitiveOption |
                                                  QRegularExpression::DotMatchesEverythingOption);
    // The following blank or ">" keeps a tag name that merely begins with h2 to h6 from counting.
    static const QRegularExpression subheadingRe(QStringLiteral("<h[2-6][\\s>]"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression titleRe(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    Excerpt excerpt;
    const QRegularExpressionMatch body = bodyRe.match(html);
    QString rest = body.hasMatch() ? body.captured(1) : html;
    const QRegularExpressionMatch heading = headingRe.match(rest);
    if (heading.hasMatch()) {
        excerpt.heading = heading.captured(1).trimmed();
        rest = rest.mid(heading.capturedEnd());
    } else if (const QRegularExpressionMatch title = titleRe.match(html); title.hasMatch()) {
        excerpt.heading = title.captured(1).trimmed();
    }
    const QRegularExpressionMatch sub = subheadingRe.match(rest);
    if (sub.hasMatch()) {
        excerpt.text = rest.left(sub.capturedStart()).trimmed();
        excerpt.more = true;
    } else {
        excerpt.text = rest.trimmed();
    }
    return excerpt;
}

// Makes the links of an excerpt absolute, against the page it comes from.
QString absoluteLinks(const QString &text, const QUrl &page) {
    // Only double-quoted href values are rewritten, and the text between matches is copied
    // unchanged. Each value is resolved against page and HTML-escaped, so a relative link becomes
    // a full URL that showPage can open.
    static const QRegularExpression hrefRe(QStringLiteral("href\\s*=\\s*\"([^\"]*)\""),
                                           QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype from = 0;
    for (auto it = hrefRe.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += text.mid(from, m.capturedStart(1) - from);
        result += page.resolved(QUrl(m.captured(1))).toString().toHtmlEscaped();
        from = m.capturedEnd(1);
    }
    return result + text.mid(from);
}

// True when the documentation file of ns is that documentation and each of its files can be
// read: a damaged one shows empty pages otherwise.
bool documentationReadable(QHelpEngine &engine, const QString &ns) {
    const QString file = engine.documentationFileName(ns);
    // A file whose namespace differs from ns counts as unreadable, as does a namespace with no
    // files.
    if (!QFileInfo(file).isReadable() || QHelpEngineCore::namespaceName(file) != ns) {
        return false;
    }
    const QList<QUrl> files = engine.files(ns, QString());
    return !files.isEmpty() && std::all_of(files.cbegin(), files.cend(), [&](const QUrl &url) {
        return !engine.fileData(url).isEmpty();
    });
}

QString unreadableText(const QString &helpFile) {
    return QStringLiteral("The help file %1 cannot be read. It is damaged or is no help file.")
        .arg(helpFile);
}

} // namespace

// The identifier a page must be registered under for a topic number: 42 gives "topic-42". topicUrl
// looks pages up by it.
QString topicIdentifier(int topic) {
    return QStringLiteral("topic-%1").arg(topic);
}

HelpService &HelpService::instance() {
    static HelpService *service = new HelpService; // lives as long as the program
    return *service;
}

HelpService::HelpService() {
    // The help file is closed before the program's last steps (its search thread among them).
    if (QCoreApplication::instance()) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &HelpService::unload);
    }
}

HelpService::~HelpService() = default;

// The source is asked on every helpFile() call, so the help file may change after installation.
void HelpService::setHelpFileSource(std::function<QString()> source) {
    m_helpFileSource = std::move(source);
}

QString HelpService::helpFile() const {
    return m_helpFileSource ? m_helpFileSource() : QString();
}

HelpWindow *HelpService::window() const {
    return m_window;
}

HelpTopicPopup *HelpService::popup() const {
    return m_popup;
}

QHelpEngine *HelpService::engine() const {
    return m_engine.get();
}

// Returns true with the file open in m_engine, or false with m_error set; it shows no message
// itself. A toHostPath error leaves hostPath empty, which is reported as not found.
bool HelpService::load(const QString &helpFile) {
    m_error.clear();
    const QString notFound =
        helpFile.isEmpty() ? QStringLiteral("There is no help file.")
                           : QStringLiteral("The help file %1 cannot be found.").arg(helpFile);
    QString hostPath;
    try {
        hostPath = helpFile.isEmpty() ? QString() : platform::toHostPath(helpFile);
    } catch (const platform::RuntimeError &) {
        // a drive that is not ready, a bad name: no file there
    }
    const QFileInfo info(hostPath);
    if (hostPath.isEmpty() || !info.isFile()) {
        m_error = notFound;
        return false;
    }
    const QString canonical = info.canonicalFilePath();
    const qint64 time = info.lastModified().toMSecsSinceEpoch();
    // The search index is built in a thread of its own, which notes in the help file what it
    // has indexed: the file changes then, but not its help.
    if (m_engine && canonical == m_hostPath &&
        (m_indexing || (info.size() == m_fileSize && time == m_fileTime))) {
        return true;
    }
    // A new file, or the file changed: close the old one with everything shown from it.
    unload();

    // From here on a failure leaves nothing loaded: unload() has run, and m_engine is set only
    // after every check has passed.
    const QString unreadable = unreadableText(helpFile);
    if (!info.isReadable()) {
        m_error = unreadable;
        return false;
    }
    auto engine = std::make_unique<QHelpEngine>(canonical);
    engine->setReadOnly(true); // the help file is never written; only its search index is
    // setupData failing, or no registered documentation, means the file is no usable collection.
    if (!engine->setupData() || engine->registeredDocumentations().isEmpty()) {
        m_error = unreadable;
        return false;
    }
    for (const QString &ns : engine->registeredDocumentations()) {
        if (!documentationReadable(*engine, ns)) {
            m_error = unreadable;
            return false;
        }
    }
    // The signals are connected only for the engine that is kept: indexingStarted sets m_indexing,
    // and indexBuilt clears it.
    m_engine = std::move(engine);
    connect(m_engine->searchEngine(), &QHelpSearchEngine::indexingStarted, this,
            [this] { m_indexing = true; });
    connect(m_engine->searchEngine(), &QHelpSearchEngine::indexingFinished, this,
            &HelpService::indexBuilt);
    m_hostPath = canonical;
    // m_fileName keeps the Windows name as asked, for messages; m_hostPath is the canonical host
    // path the next load() compares.
    m_fileName = helpFile;
    m_fileSize = info.size();
    m_fileTime = time;
    return true;
}

// The index folder sits beside the collection under a dot name: "/help/app.qhc" gives
// "/help/.app.qhc". It is empty when nothing is loaded.
QString HelpService::indexFolder() const {
    if (!m_engine) {
        return {};
    }
    const QFileInfo collection(m_hostPath);
    return collection.absolutePath() + QStringLiteral("/.") + collection.fileName();
}

void HelpService::indexBuilt() {
    m_indexing = false;
    // What the indexer noted in the help file is not a change of the file.
    const QFileInfo info(m_hostPath);
    m_fileSize = info.size();
    m_fileTime = info.lastModified().toMSecsSinceEpoch();
    // The indexer tells no failure: an index that is not on the disk could not be written.
    const QFileInfo index(indexFolder() + QStringLiteral("/fts"));
    m_searchError.clear();
    if (!index.isFile() || index.size() == 0) {
        // The same folder in Windows spelling for the message: m_fileName "C:\HELP\APP.QHC" with
        // host name "app.qhc" gives "C:\HELP\.app.qhc".
        const QString folder = m_fileName.left(m_fileName.lastIndexOf(QLatin1Char('\\')) + 1) +
                               QLatin1Char('.') + QFileInfo(m_hostPath).fileName();
        m_searchError = QStringLiteral("The search index of the help file %1 could not be built: "
                                       "the folder %2 cannot be written. Contents and Index "
                                       "work; Search does not.")
                            .arg(m_fileName, folder);
    }
    // An open window is told right away.
    if (m_window) {
        m_window->setSearchUnavailable(m_searchError);
    }
}

// Closes the window and pop-up first, since they show pages of this engine, then waits for the
// indexer and drops the engine. With no engine it stops after the window and pop-up.
void HelpService::unload() {
    delete m_window;
    if (m_popup) {
        m_popup->close();
        delete m_popup;
    }
    if (!m_engine) {
        return;
    }
    QHelpSearchEngine *search = m_engine->searchEngine();
    if (m_indexing) {
        // The indexer reads the help file in a thread of its own: let it stop first.
        QEventLoop wait;
        connect(search, &QHelpSearchEngine::indexingFinished, &wait, &QEventLoop::quit);
        QTimer::singleShot(10000, &wait, &QEventLoop::quit);
        search->cancelIndexing();
        if (m_indexing) {
            wait.exec();
        }
    }
    // The engine's widgets are left to their user.
    delete m_engine->contentWidget();
    delete m_engine->indexWidget();
    delete search->queryWidget();
    delete search->resultWidget();
    m_engine.reset();
    // Clearing m_hostPath keeps the next load() from reusing a file that is no longer open.
    m_hostPath.clear();
    m_indexing = false;
    m_searchError.clear();
}

// Empty when nothing is loaded or no page carries the identifier; with several pages, the first is
// taken.
QUrl HelpService::topicUrl(int topic) const {
    if (!m_engine) {
        return {};
    }
    const QList<QHelpLink> documents = m_engine->documentsForIdentifier(topicIdentifier(topic));
    return documents.isEmpty() ? QUrl() : documents.first().url;
}

// Builds the pop-up's rich text: the heading as a styled paragraph, the excerpt with absolute
// links, and a More... link to the whole page when the excerpt stops at a sub-heading. An empty
// result is reported by showTopicPopup as an unreadable file.
QString HelpService::popupText(const QUrl &page) const {
    if (!m_engine) {
        return {};
    }
    const QByteArray data = m_engine->fileData(page);
    if (data.isEmpty()) {
        return {};
    }
    const Excerpt excerpt = excerptOf(QString::fromUtf8(data));
    QString text;
    if (!excerpt.heading.isEmpty()) {
        // The heading, in a size for a pop-up (a rich-text h1 keeps its own large size).
        text += QStringLiteral("<p style=\"font-size: 11pt; font-weight: bold; color: #000080\">") +
                excerpt.heading + QStringLiteral("</p>");
    }
    text += absoluteLinks(excerpt.text, page);
    if (excerpt.more) {
        text += QStringLiteral("<p><a href=\"%1\">More...</a></p>")
                    .arg(page.toString().toHtmlEscaped());
    }
    return text;
}

// Always returns false, so callers can write return fail(...).
bool HelpService::fail(const QString &text) {
    m_error = text;
    MsgBox(text, vb::vbExclamation);
    return false;
}

// load() shows nothing itself; withFile puts its m_error in a message box when loading fails.
bool HelpService::withFile(const QString &helpFile) {
    return load(helpFile) || fail(m_error);
}

HelpWindow *HelpService::ensureWindow() {
    // A help window opened while a modal dialog runs belongs to that dialog, so that the dialog
    // does not block it; it goes with the dialog.
    QWidget *owner = QApplication::activeModalWidget();
    // An existing window moves to the current modal owner, or to none. Reparenting hides a widget,
    // so a window that was visible is shown again.
    if (m_window && m_window->parentWidget() != owner) {
        const bool wasVisible = m_window->isVisible();
        m_window->setParent(owner, Qt::Window);
        if (wasVisible) {
            m_window->show();
        }
    }
    if (!m_window) {
        // The window is built on the current engine; unload() deletes it, so a later file gets a
        // new window.
        m_window = new HelpWindow(m_engine.get(), owner);
        // First shown in the middle of the screen of the window that asks.
        const QWidget *asking = owner ? owner : QApplication::activeWindow();
        if (const QScreen *screen = asking ? asking->screen() : QGuiApplication::primaryScreen()) {
            QRect place = m_window->frameGeometry();
            place.moveCenter(screen->availableGeometry().center());
            m_window->move(place.topLeft());
        }
        // Set at once, before indexingStarted arrives, so that a load() in between keeps the file
        // open rather than unloading it.
        m_indexing = true;
        m_engine->searchEngine()->reindexDocumentation();
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

bool HelpService::showContents(const QString &helpFile) {
    if (!withFile(helpFile)) {
        return false;
    }
    ensureWindow()->showContents();
    return true;
}

bool HelpService::showIndex(const QString &helpFile, const QString &keyword, bool partial) {
    if (!withFile(helpFile)) {
        return false;
    }
    HelpWindow *window = ensureWindow();
    // partial opens the index at keyword. Otherwise the keyword must lead to a topic, or the
    // failure is shown.
    if (partial) {
        window->showIndex(keyword);
    } else if (!window->showKeyword(keyword)) {
        return fail(QStringLiteral("The help file %1 has no topic for the keyword \"%2\".")
                        .arg(m_fileName, keyword));
    }
    return true;
}

// Shared by showTopic and showTopicPopup; an empty URL means the failure was already shown, or
// that no file could be loaded.
QUrl HelpService::topicPage(const QString &helpFile, int topic) {
    if (!withFile(helpFile)) {
        return {};
    }
    const QUrl page = topicUrl(topic);
    if (page.isEmpty()) {
        fail(QStringLiteral("The help file %1 has no topic number %2.").arg(m_fileName).arg(topic));
    }
    return page;
}

bool HelpService::showTopic(const QString &helpFile, int topic) {
    const QUrl page = topicPage(helpFile, topic);
    if (page.isEmpty()) {
        return false;
    }
    ensureWindow()->showPage(page);
    return true;
}

bool HelpService::showTopicPopup(const QString &helpFile, int topic, const QPoint &globalPos) {
    const QUrl page = topicPage(helpFile, topic);
    if (page.isEmpty()) {
        return false;
    }
    const QString text = popupText(page);
    if (text.isEmpty()) {
        return fail(unreadableText(m_fileName));
    }
    // Only one pop-up is kept: the previous one is closed before m_popup is replaced.
    if (m_popup) {
        m_popup->close();
    }
    // The page's style sheet, looked up as style.css beside the page.
    const QString css = QString::fromUtf8(m_engine->fileData(page.resolved(QUrl("style.css"))));
    m_popup = new HelpTopicPopup(text, css);
    connect(m_popup, &HelpTopicPopup::linkActivated, this, &HelpService::showPage);
    m_popup->showAt(globalPos);
    return true;
}

void HelpService::showPage(const QUrl &page) {
    if (m_engine) {
        ensureWindow()->showPage(page);
    }
}

void HelpService::closeWindow() {
    if (m_window) {
        m_window->close();
    }
}

// ---- WinHelp and installation ---------------------------------------------------------------

bool WinHelp(QWidget *owner, const QString &helpFile, unsigned command, quintptr data) {
    // owner is not used. data is the topic number for HELP_CONTEXT and HELP_CONTEXTPOPUP and is
    // ignored otherwise. HELP_QUIT reports success even with no window open, and an unknown
    // command returns false without a message.
    Q_UNUSED(owner);
    HelpService &help = HelpService::instance();
    switch (command) {
    case winhelp::HELP_QUIT:
        help.closeWindow();
        return true;
    case winhelp::HELP_CONTENTS:
    case winhelp::HELP_FINDER:
        return help.showContents(helpFile);
    case winhelp::HELP_CONTEXT:
        return help.showTopic(helpFile, int(data));
    case winhelp::HELP_CONTEXTPOPUP:
        return help.showTopicPopup(helpFile, int(data), QCursor::pos());
    case winhelp::HELP_KEY:
    case winhelp::HELP_PARTIALKEY:
        // This overload has no keyword, so both keyword commands get an empty one.
        return help.showIndex(helpFile, QString(), command == winhelp::HELP_PARTIALKEY);
    default:
        return false;
    }
}

bool WinHelp(QWidget *owner, const QString &helpFile, unsigned command, const QString &keyword) {
    // Only the two keyword commands are handled here; every other command goes to the numeric
    // overload with data 0.
    if (command == winhelp::HELP_KEY || command == winhelp::HELP_PARTIALKEY) {
        return HelpService::instance().showIndex(helpFile, keyword,
                                                 command == winhelp::HELP_PARTIALKEY);
    }
    return WinHelp(owner, helpFile, command, quintptr(0));
}

void installHelpService(std::function<QString()> helpFile) {
    HelpService &help = HelpService::instance();
    help.setHelpFileSource(std::move(helpFile));
    platform::setHelpHandler([](const QString &hostPath, const QString &) {
        QString file = hostPath;
        try {
            // Turned into a Windows path so that messages name the file as the program does; when
            // that fails, the host path is passed on as it is.
            file = platform::toWindowsPath(QFileInfo(hostPath).absoluteFilePath());
        } catch (const platform::RuntimeError &) {
        }
        return HelpService::instance().showContents(file);
    });
    setHelpTopicViewer([](int topic, const QPoint &globalPos) {
        HelpService &service = HelpService::instance();
        // Topic pop-ups always use the file that the installed source names at the moment of the
        // request.
        service.showTopicPopup(service.helpFile(), topic, globalPos);
    });
    installed() = true;
}

bool helpServiceInstalled() {
    return installed();
}

bool reportHelpShellResult(long result, const QString &helpFile) {
    // Results above 32 are success, as with ShellExecute.
    if (result > 32) {
        return true;
    }
    // The help system reports its own failures; the shell's are reported here.
    if (!(result == platform::se::NoAssociation && helpServiceInstalled())) {
        MsgBox(QStringLiteral("The help file %1 cannot be found.").arg(helpFile),
               vb::vbExclamation);
    }
    return false;
}

QPoint besideControl(const QWidget *control) {
    // A point 2 pixels below the control's bottom-left corner, in global coordinates; without a
    // control, the cursor position.
    return control ? control->mapToGlobal(QPoint(0, control->height() + 2)) : QCursor::pos();
}

} // namespace form_runtime
