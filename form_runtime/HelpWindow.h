#pragma once

/// @file
/// The help window and the topic pop-up of the help system (HelpService).

#include <QFrame>
#include <QMainWindow>
#include <QTextBrowser>
#include <QUrl>

class QAction;
class QHelpContentWidget;
class QHelpEngine;
class QHelpIndexWidget;
class QHelpLink;
class QHelpSearchQueryWidget;
class QHelpSearchResultWidget;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace form_runtime {

/// Shows the pages of a help file: links between them, and the files they use, come from the
/// help engine; links to other places (web addresses) go to the shell.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    HelpBrowser(QHelpEngine *engine, QWidget *parent);
    QVariant loadResource(int type, const QUrl &name) override;

private:
    QHelpEngine *m_engine;
};

/**
 * The help window: on the left the tabs "Contents" (the contents tree), "Index" (a keyword box
 * over the keyword index: typing narrows the index to the keywords holding the text and goes to
 * the best of them, Enter shows its topic) and "Search" (full-text search with its results
 * listed); on the right the page, with Back, Forward and Contents on the tool bar. One click on
 * an entry of any of the three lists shows its page. The title is the window's name followed by
 * the page's title, which is left out where it is that name.
 *
 * The engine belongs to the caller and must outlive the window.
 */
class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HelpWindow(QHelpEngine *engine, QWidget *parent = nullptr);
    ~HelpWindow() override;

    QTabWidget *Tabs = nullptr;
    QHelpContentWidget *Contents = nullptr;
    QLineEdit *Keyword = nullptr;
    QHelpIndexWidget *Index = nullptr;
    QHelpSearchQueryWidget *SearchQuery = nullptr;
    QHelpSearchResultWidget *SearchResults = nullptr;
    QLabel *SearchProblem = nullptr; ///< why there is no search; hidden while there is one
    HelpBrowser *Page = nullptr;
    QAction *BackAction = nullptr;
    QAction *ForwardAction = nullptr;
    QAction *ContentsAction = nullptr;

    /// The Contents tab and the first page of the contents (as soon as the contents are read).
    void showContents();
    /// The Index tab with keyword in the keyword box and the index narrowed to it; the keyword
    /// box has the focus.
    void showIndex(const QString &keyword);
    /// The index at the keyword equal to keyword (ignoring case), its topic shown (several:
    /// offered in a list); false when the index has no such keyword.
    bool showKeyword(const QString &keyword);
    /// The Search tab, its query box with the focus.
    void showSearch();
    /// After the search index was built: why there is no search (shown in the Search tab,
    /// whose query box is then greyed), or empty when the search works.
    void setSearchUnavailable(const QString &why);
    /// Shows a page of the help file.
    void showPage(const QUrl &page);
    /// The first page of the contents; empty until the contents are read.
    QUrl homePage() const;
    /// True once the contents and the keyword index have been read.
    bool isReady() const { return m_contentsReady && m_indexReady; }

Q_SIGNALS:
    /// The contents and the keyword index have been read.
    void ready();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The steps of the constructor: the Index and Search tabs, the tool bar with Back,
    /// Forward and Contents, the lists' links to the page, the engine's models and search.
    void addIndexTab();
    void addSearchTab();
    void addNavigationBar();
    void connectLists();
    void followEngineModels();
    void contentsRead();
    void indexRead();
    void offerDocuments(const QList<QHelpLink> &documents);
    void syncContents(const QUrl &page);

    QHelpEngine *m_engine;
    bool m_contentsReady = false;
    bool m_indexReady = false;
    bool m_wantsHome = false;
    QString m_pendingKeyword;
};

/**
 * The pop-up of one topic: rich text on the tool-tip colours, with the help file's style sheet.
 * A click on a link (pressed and released on it) shows its page in the help window; a click
 * elsewhere, inside or outside, or Esc closes it. Showing it ends the What's This mode of the
 * application, as a What's This text does, so that the next key or click reaches the pop-up and
 * the windows beneath it. It deletes itself when closed.
 */
class HelpTopicPopup : public QFrame {
    Q_OBJECT
public:
    HelpTopicPopup(const QString &richText, const QString &styleSheet);
    /// Shows the pop-up with its top-left corner at globalPos, kept on that screen.
    void showAt(const QPoint &globalPos);
    QLabel *Text = nullptr;

Q_SIGNALS:
    void linkActivated(const QUrl &page);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace form_runtime
