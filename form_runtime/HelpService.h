#pragma once

/// @file
/// The program's help system, in the place of the Windows help engine: the help file, its topics
/// by number, the help window (contents, keyword index, full-text search, links, back and
/// forward), the What's This pop-up of a topic, and WinHelp.
///
/// A help file is a Qt help collection (made by qhelpgenerator) with its documentation file
/// beside it, registered by its bare name. Topic number N is the document of the keyword whose
/// identifier is "topic-N".

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QHelpEngine;
class QPoint;
class QWidget;

namespace form_runtime {

class HelpWindow;
class HelpTopicPopup;

/// WinHelp commands, with the values of the Windows API.
namespace winhelp {
constexpr unsigned HELP_CONTEXT = 0x0001;      ///< data: a topic number; shown in the window
constexpr unsigned HELP_QUIT = 0x0002;         ///< closes the help window
constexpr unsigned HELP_CONTENTS = 0x0003;     ///< the contents
constexpr unsigned HELP_CONTEXTPOPUP = 0x0008; ///< data: a topic number; shown as a pop-up
constexpr unsigned HELP_FINDER = 0x000B;       ///< the contents
constexpr unsigned HELP_KEY = 0x0101;          ///< data: a keyword; the index, at that keyword
constexpr unsigned HELP_PARTIALKEY = 0x0105;   ///< data: the start of a keyword, or empty
} // namespace winhelp

/// The identifier of topic number topic in a help file: "topic-" and the number.
QString topicIdentifier(int topic);

/**
 * The help system of the program: one help file open at a time (the last one asked for).
 *
 * Files are named by Windows path, as the program names them, and mapped onto the host; two
 * spellings of one file ("brannoway.hlp" and "BRANNOWAY.HLP", or a symbolic link) open it once,
 * and a file that changed on disk is opened again.
 *
 * The help system reports its own failures, as the Windows help engine does: a help file that
 * is missing, or that is no readable help collection, or whose documentation file is missing or
 * damaged (not that documentation, or a page of it unreadable), gives one message box naming the
 * file; a topic number the file does not hold gives one naming the number. The request then
 * returns false. load() only tells (errorText()). A search index that cannot be built is told in
 * the help window's Search tab (searchErrorText()).
 *
 * Only the user-interface thread may use it.
 */
class HelpService : public QObject {
    Q_OBJECT
public:
    static HelpService &instance();

    /// The program's help file (a Windows path), read at every request that names no file
    /// (the controls' topics): set by installHelpService().
    void setHelpFileSource(std::function<QString()> source);
    /// The program's help file now; empty when none is set.
    QString helpFile() const;

    /// Opens the help window on the contents (its first page).
    bool showContents(const QString &helpFile);
    /// Opens the help window on its keyword index with keyword in the keyword box; the index
    /// shows the first keyword that begins with it (partial = true) or equals it (partial =
    /// false; several documents are offered, none shows the index at the nearest keyword).
    bool showIndex(const QString &helpFile, const QString &keyword, bool partial = true);
    /// Opens the help window on topic number topic.
    bool showTopic(const QString &helpFile, int topic);
    /// Shows topic number topic as a small pop-up at globalPos (its top-left corner, kept on the
    /// screen): the topic's heading and first part, with its links; a click or Esc closes it.
    bool showTopicPopup(const QString &helpFile, int topic, const QPoint &globalPos);
    /// Closes the help window.
    void closeWindow();
    /// Closes the help file: the window, the pop-up and the engine, once the engine's search
    /// index is no longer being written (it reads the help file).
    void unload();

    /// Opens helpFile without telling the user: false when it cannot be
    /// found or read (errorText() then says why, naming the file).
    bool load(const QString &helpFile);
    /// The message of the last failure of load() or of a topic look-up; empty after a success.
    QString errorText() const { return m_error; }
    /// The help engine of the open help file; null when none is open.
    QHelpEngine *engine() const;
    /// The page of topic number topic in the open help file; empty when it holds none.
    QUrl topicUrl(int topic) const;
    /// The text of the pop-up of a topic page (rich text): its heading, its part before the
    /// first sub-heading with the links made absolute, and a link to the whole page when there
    /// is more. Empty when the page cannot be read.
    QString popupText(const QUrl &page) const;

    /// True while the search index of the open help file is being built (the help window
    /// builds it when it opens); searches find nothing meanwhile.
    bool isIndexing() const { return m_indexing; }
    /// Why the last build of the search index failed (its folder beside the help file cannot be
    /// written), naming the file and the folder; empty when it succeeded or has not ended. The
    /// help window's Search tab says it then, and takes no query.
    QString searchErrorText() const { return m_searchError; }

    /// The help window; null until a request opened it (or after the file changed).
    HelpWindow *window() const;
    /// The topic pop-up on the screen now; null when none is shown.
    HelpTopicPopup *popup() const;

    /// Shows a page of the open help file in the help window (links of the pop-ups).
    void showPage(const QUrl &page);

private:
    HelpService();
    ~HelpService() override;

    bool fail(const QString &text);
    /// The page of topic in helpFile; empty (and reported) when the file or the topic is not
    /// there.
    QUrl topicPage(const QString &helpFile, int topic);
    QString nameOf(const QString &helpFile) const;
    HelpWindow *ensureWindow();
    bool withFile(const QString &helpFile);
    /// The host folder of the search index of the open file: "." and its name, beside it.
    QString indexFolder() const;
    void indexBuilt();

    std::function<QString()> m_helpFileSource;
    std::unique_ptr<QHelpEngine> m_engine;
    QString m_hostPath; ///< canonical host path of the open file
    QString m_fileName; ///< the open file as the program names it
    qint64 m_fileSize = -1;
    qint64 m_fileTime = 0;
    QString m_error;
    QString m_searchError;
    QPointer<HelpWindow> m_window;
    QPointer<HelpTopicPopup> m_popup;
    bool m_indexing = false;
};

/**
 * WinHelpA: carries out command on helpFile (a Windows path) and returns true, or reports the
 * failure (see HelpService) and returns false. owner is the window asking (unused: the help
 * window stands on its own). For HELP_CONTEXT and HELP_CONTEXTPOPUP data is the topic number
 * (the pop-up stands beside the mouse pointer); the other commands ignore it.
 */
bool WinHelp(QWidget *owner, const QString &helpFile, unsigned command, quintptr data = 0);
/// WinHelpA with a keyword (HELP_KEY, HELP_PARTIALKEY); other commands as above.
bool WinHelp(QWidget *owner, const QString &helpFile, unsigned command, const QString &keyword);

/**
 * Installs the help system at program start: the platform's help handler (a ".hlp" file opened
 * through the shell opens the help window on its contents) and the dialogs' topic viewer (a
 * control's topic is shown as a pop-up of helpFile(), the Windows path helpFile returns when
 * asked).
 */
void installHelpService(std::function<QString()> helpFile);

/// True once installHelpService() ran.
bool helpServiceInstalled();

/**
 * After the shell was asked to open helpFile (a Windows path) and returned result: a result of
 * 32 or less that the help system did not report itself (the shell found no file, or no help
 * system is installed) gives a message naming the file. Returns true when the shell succeeded.
 */
bool reportHelpShellResult(long result, const QString &helpFile);

/// The point beside a control where its topic pop-up goes: below its bottom-left corner.
QPoint besideControl(const QWidget *control);

} // namespace form_runtime
