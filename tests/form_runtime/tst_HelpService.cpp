// The help system on the program's built help file: topics by number, the help window with
// contents, keyword index and full-text search, the topic pop-up, WinHelp, the shell's help
// handler and the messages for a missing or unreadable file and an unknown topic.
#include "form_runtime/DialogSupport.h"
#include "form_runtime/HelpService.h"
#include "form_runtime/HelpWindow.h"
#include "form_runtime/MsgBox.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResult>
#include <QHelpSearchResultWidget>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QWhatsThis>
#include <QtTest>

using form_runtime::HelpService;
using form_runtime::MsgBoxHook;
namespace winhelp = form_runtime::winhelp;

namespace {

// The Windows-style program folder ends in a backslash, so file names are appended to it directly,
// as in ProgramFolder + "BRANNOWAY.QCH".
const QString ProgramFolder = QStringLiteral("C:\\BRANWY\\");
// Every help call in the tests takes this path, and the expected message texts hold it verbatim,
// so its spelling must stay as it is.
const QString HelpFile = QStringLiteral("C:\\BRANWY\\BRANNOWAY.HLP");

// ProgramFolder and HelpFile are Windows paths, so every QFile and QDir call in the tests goes
// through this mapping onto the host file system.
QString hostOf(const QString &windowsPath) {
    return platform::toHostPath(windowsPath);
}

// Puts the help file the programs carry into a folder of the test's prefix.
void putHelpFile(const QString &folder) {
    // mkpath also succeeds when the folder already exists, so init can call this before every test
    // and every data row.
    QVERIFY(QDir().mkpath(hostOf(folder)));
    // Both the .HLP file and its .QCH documentation file are put in place;
    // missingOrUnreadableFileIsNamed damages each of them separately.
    for (const char *name : {"BRANNOWAY.HLP", "BRANNOWAY.QCH"}) {
        const QString target = hostOf(folder + QLatin1String(name));
        // QFile::copy does not overwrite an existing target, so a file left by an earlier test,
        // possibly damaged, is removed first.
        if (QFile::exists(target)) {
            QFile old(target);
            QVERIFY2(old.remove(), qPrintable(target + QStringLiteral(": ") + old.errorString()));
        }
        // The sources come from the Qt resource system under ":/help/".
        QFile source(QStringLiteral(":/help/") + QLatin1String(name));
        QVERIFY2(source.copy(target),
                 qPrintable(target + QStringLiteral(": ") + source.errorString()));
        // A copy taken from a Qt resource is read-only; making it owner-writable lets the next
        // init remove it and lets tests rewrite, cut or touch it.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    }
}

// Reads a page by its qthelp URL straight from the loaded help engine and decodes it as UTF-8, so
// the help file must be loaded before this is called.
QString pageText(const QUrl &page) {
    return QString::fromUtf8(HelpService::instance().engine()->fileData(page));
}

// The text of the first element tag of a page ("h1", "h2", "p"), tags removed.
QString firstElement(const QString &html, const QString &tag) {
    // %1 appears twice, so the closing tag matches the opening one; the non-greedy group with
    // DotMatchesEverything takes the first element even when it spans lines.
    const QRegularExpression re(QStringLiteral("<%1[^>]*>(.*?)</%1>").arg(tag),
                                QRegularExpression::DotMatchesEverythingOption);
    // When nothing matches, captured(1) is empty, so the result is an empty string; the tests use
    // that to check that an element exists.
    QString text = re.match(html).captured(1);
    // Inner tags such as links are stripped and whitespace is collapsed, so the text compares with
    // the plain text of a rendered QTextDocument after simplified().
    return text.remove(QRegularExpression(QStringLiteral("<[^>]*>"))).simplified();
}

// A word of a page's body that its title and heading do not hold: the longest one.
QString bodyWord(const QString &html) {
    // The heading is lower-cased once, so the containment check in the loop ignores case.
    const QString heading = firstElement(html, QStringLiteral("h1")).toLower();
    QString body = html;
    // The head, which holds the page title, is removed greedily across lines, so title words never
    // become candidates.
    body.remove(QRegularExpression(QStringLiteral("<head>.*</head>"),
                                   QRegularExpression::DotMatchesEverythingOption));
    // This pattern has no DotMatchesEverything, so it removes only a heading written on one line;
    // the heading check in the loop still excludes heading words.
    body.remove(QRegularExpression(QStringLiteral("<h1>.*?</h1>")));
    body.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    QString best;
    // Only runs of ASCII letters count as words, so digits and punctuation split them.
    for (const auto &match : QRegularExpression(QStringLiteral("[A-Za-z]+")).globalMatch(body)) {
        const QString word = match.captured(0);
        // The comparison is strictly greater, so of several longest words the first one wins.
        // contains() tests substrings, so a word that lies inside the heading text, such as "lock"
        // under a heading holding "padlock", is skipped as well.
        if (word.size() > best.size() && !heading.contains(word.toLower())) {
            best = word;
        }
    }
    // The result is empty when the body has no letters outside the heading;
    // fullTextSearchFindsABodyWord demands at least six letters.
    return best;
}

// The point of label (in its own coordinates) over the middle of the link to href, found in the
// label's own text layout; a null point when the label draws no such link.
QPoint linkPoint(const QLabel *label, const QString &href) {
    // The label's rich text is laid out in a QTextDocument child; a label without one yields a
    // null point.
    const QTextDocument *document = label->findChild<QTextDocument *>();
    if (!document) {
        return {};
    }
    // Walks every fragment of every block; the first fragment whose anchor equals href decides the
    // result.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() != href) {
                continue;
            }
            // This is the offset, within the block, of the fragment's middle character. Example: a
            // fragment at document position 40 with length 8, in a block starting at 30, gives 40
            // - 30 + 4 = 14.
            const int at = fragment.position() - block.position() + fragment.length() / 2;
            // The layout line that holds that character supplies its x through cursorToX and its
            // vertical middle, so a link wrapped over several lines is hit on the line of its
            // middle.
            const QTextLine line = block.layout()->lineForTextPosition(at);
            const QPointF inBlock(line.cursorToX(at), line.y() + line.height() / 2);
            // Adding the block's top left in the document layout turns block coordinates into
            // document coordinates.
            const QPointF inDocument =
                document->documentLayout()->blockBoundingRect(block).topLeft() + inBlock;
            // A hit test confirms that the layout reports the same anchor at that point; otherwise
            // the point is null, so the test fails on isNull instead of clicking beside the link.
            if (document->documentLayout()->anchorAt(inDocument) != href) {
                return {};
            }
            // The text is drawn from the top left of the label's contents.
            return label->contentsRect().topLeft() + inDocument.toPoint();
        }
    }
    // No fragment carries href.
    return {};
}

} // namespace

// Each test, and each data row, starts from freshly copied help files (init) and ends with neither
// pop-up nor window (cleanup), while the HelpService singleton lives on between tests.
class TestHelpService : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void topicsByNumber_data();
    void topicsByNumber();
    void twoSpellingsOpenOneFile();
    void missingOrUnreadableFileIsNamed_data();
    void missingOrUnreadableFileIsNamed();
    void unknownTopicIsNamed();

    void popupShowsHeadingAndFirstPart();
    void popupClosesOnClickOrEsc_data();
    void popupClosesOnClickOrEsc();
    void popupLinkOpensThePage_data();
    void popupLinkOpensThePage();
    void whatsThisModeEndsWithThePopup_data();
    void whatsThisModeEndsWithThePopup();

    void contentsShowTheFirstPage();
    void backAndForward();
    void oneClickOpensAnEntry_data();
    void oneClickOpensAnEntry();
    void webLinkThatCannotBeOpenedIsNamed();
    void partialKeywordGoesToTheIndex();
    void keywordFindsItsTopic();
    void fullTextSearchFindsABodyWord();
    void unwritableSearchIndexIsTold();
    void windowDuringAModalDialogIsUsable_data();
    void windowDuringAModalDialogIsUsable();

    void shellOpensTheHelpWindow();
    void shellFailureIsReportedOnce_data();
    void shellFailureIsReportedOnce();
    void dialogTopicsGoToThePopup();
};

void TestHelpService::initTestCase() {
    // The service is installed once for all tests; the lambda yields HelpFile whenever it is
    // called.
    form_runtime::installHelpService([] { return HelpFile; });
}

void TestHelpService::init() {
    // This runs before every data row as well, so damage done by one row never reaches the next.
    putHelpFile(ProgramFolder);
}

void TestHelpService::cleanup() {
    HelpService &help = HelpService::instance();
    // The pop-up is closed first; the checks below then require unload to have dropped both the
    // pop-up and the window.
    if (help.popup()) {
        help.popup()->close();
    }
    help.unload(); // the next test puts a fresh help file in place
    QVERIFY(!help.popup());
    QVERIFY(!help.window());
}

void TestHelpService::topicsByNumber_data() {
    // These are topic numbers as the program's forms pass them, and each must resolve to a page
    // that has a heading and a paragraph.
    QTest::addColumn<int>("topic");
    QTest::newRow("main window") << 12;
    QTest::newRow("File menu pop-up") << 89;
    QTest::newRow("dialog") << 73;
    QTest::newRow("every Cancel") << 999;
}

void TestHelpService::topicsByNumber() {
    QFETCH(int, topic);
    HelpService &help = HelpService::instance();
    // On failure, errorText puts the reason into the test log.
    QVERIFY2(help.load(HelpFile), qPrintable(help.errorText()));
    const QUrl url = help.topicUrl(topic);
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("qthelp"));
    // pageText reads through the engine, so a non-empty heading also shows that the URL resolves
    // to stored page data.
    QVERIFY(!firstElement(pageText(url), QStringLiteral("h1")).isEmpty());
    QVERIFY(!firstElement(pageText(url), QStringLiteral("p")).isEmpty());
}

void TestHelpService::twoSpellingsOpenOneFile() {
    HelpService &help = HelpService::instance();
    // The engine pointer from this first load is kept for comparison after the second load.
    QVERIFY(help.load(HelpFile));
    QHelpEngine *engine = help.engine();
    // The same file spelled in lower case must give the same engine back, so the spelling is not
    // taken as a different file.
    QVERIFY(help.load(QStringLiteral("C:\\branwy\\brannoway.hlp")));
    QCOMPARE(help.engine(), engine);

    // The file changed on disk: opened again.
    QFile file(hostOf(HelpFile));
    // setFileTime works on an open file, so the file is opened first, without changing its
    // contents.
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Five seconds ahead makes the modification time differ clearly from the one seen at the first
    // load, even where the file system stores coarse times.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                             QFileDevice::FileModificationTime));
    file.close();
    // After the change on disk, loading must still succeed and give working topic numbers; whether
    // the engine object is a new one is not checked.
    QVERIFY(help.load(HelpFile));
    QVERIFY(help.topicUrl(12).isValid());
}

void TestHelpService::missingOrUnreadableFileIsNamed_data() {
    // The damage code picks a branch in the test below; message is the text that every box must
    // show.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    const QString missing =
        QStringLiteral("The help file C:\\BRANWY\\BRANNOWAY.HLP cannot be found.");
    const QString unreadable = QStringLiteral("The help file C:\\BRANWY\\BRANNOWAY.HLP cannot be "
                                              "read. It is damaged or is no help file.");
    QTest::newRow("missing") << "delete" << missing;
    QTest::newRow("not a help file") << "text" << unreadable;
    QTest::newRow("empty") << "empty" << unreadable;
    // In this row and the three after it, the .HLP file is whole but the .QCH file it names is
    // not, and the service still reports the help file as unreadable.
    QTest::newRow("documentation file missing") << "no documentation" << unreadable;
    QTest::newRow("documentation file not one") << "documentation text" << unreadable;
    QTest::newRow("documentation file cut short") << "documentation cut" << unreadable;
    QTest::newRow("documentation file overwritten in the middle")
        << "documentation holed" << unreadable;
    // Removing the whole folder gives the missing-file message, not the unreadable one.
    QTest::newRow("folder missing") << "no folder" << missing;
}

void TestHelpService::missingOrUnreadableFileIsNamed() {
    QFETCH(QString, damage);
    QFETCH(QString, message);
    const QString host = hostOf(HelpFile);
    if (damage == QLatin1String("delete")) {
        QVERIFY(QFile::remove(host));
    } else if (damage == QLatin1String("text") || damage == QLatin1String("empty")) {
        // The help file is removed and recreated, so the new file holds only what is written next.
        QVERIFY(QFile::remove(host));
        QFile file(host);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The "empty" row writes zero bytes, which leaves a file of size zero.
        file.write(damage == QLatin1String("text") ? "not a help file\n" : "");
    } else if (damage == QLatin1String("no documentation")) {
        QVERIFY(QFile::remove(hostOf(ProgramFolder + QStringLiteral("BRANNOWAY.QCH"))));
    } else if (damage.startsWith(QLatin1String("documentation "))) {
        // The help file is whole; the documentation file it names is damaged.
        QFile file(hostOf(ProgramFolder + QStringLiteral("BRANNOWAY.QCH")));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The size is taken before any change; the cut and holed branches work from it.
        const qint64 size = file.size();
        if (damage == QLatin1String("documentation text")) {
            // The file is truncated to zero and then written, so only the line of text remains.
            QVERIFY(file.resize(0));
            file.write("not a documentation file\n");
        } else if (damage == QLatin1String("documentation cut")) {
            // This halves the file: a 10000-byte file keeps its first 5000 bytes.
            QVERIFY(file.resize(size / 2));
        } else {
            // This overwrites the middle half and keeps the size: for 10000 bytes, bytes 2500 to
            // 7499 get the fill byte.
            QVERIFY(file.seek(size / 4));
            file.write(QByteArray(int(size / 2), '\xA5'));
        }
    } else {
        // This is the remaining "no folder" row; the help file and its documentation go with the
        // folder.
        QVERIFY(QDir(hostOf(ProgramFolder)).removeRecursively());
    }
    // QFileInfo::size is 0 for a missing file, so the final comparison also shows that no file was
    // created where the help file belongs.
    const qint64 sizeBefore = QFileInfo(host).size();

    // Three answers are queued, one for each failing call below.
    MsgBoxHook hook;
    hook.answer(vb::vbOK);
    hook.answer(vb::vbOK);
    hook.answer(vb::vbOK);
    // Each of three routes (the keyword index, a topic pop-up and the contents) must fail on its
    // own and show its own box.
    QVERIFY(!form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_PARTIALKEY, QString()));
    QVERIFY(!form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_CONTEXTPOPUP, 12));
    QVERIFY(!HelpService::instance().showContents(HelpFile));
    // Exactly three boxes means that each failure is reported once, and that every box shows the
    // same text with the exclamation icon.
    QCOMPARE(hook.boxes().size(), 3);
    for (const auto &box : hook.boxes()) {
        QCOMPARE(box.text, message);
        QCOMPARE(box.icon(), vb::vbExclamation);
    }
    // A failed load leaves no help window behind.
    QVERIFY(!HelpService::instance().window());
    // Nothing was created or changed in the place of the help file.
    QCOMPARE(QFileInfo(host).size(), sizeBefore);
}

void TestHelpService::unknownTopicIsNamed() {
    // Two answers are queued for the two expected boxes.
    MsgBoxHook hook;
    hook.answer(vb::vbOK);
    hook.answer(vb::vbOK);
    // Neither 4711 nor 0 is a topic of the file; the first number goes the pop-up route and the
    // second the window route, and each must name its number.
    QVERIFY(!form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_CONTEXTPOPUP, 4711));
    QVERIFY(!form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_CONTEXT, 0));
    QCOMPARE(hook.boxes().value(0).text,
             QStringLiteral("The help file C:\\BRANWY\\BRANNOWAY.HLP has no topic number 4711."));
    QCOMPARE(hook.boxes().value(1).text,
             QStringLiteral("The help file C:\\BRANWY\\BRANNOWAY.HLP has no topic number 0."));
    // An unknown topic leaves no pop-up behind.
    QVERIFY(!HelpService::instance().popup());
}

void TestHelpService::popupShowsHeadingAndFirstPart() {
    HelpService &help = HelpService::instance();
    // The point is in screen coordinates; the check below expects the pop-up frame's top left
    // exactly there.
    QVERIFY(help.showTopicPopup(HelpFile, 2, QPoint(100, 120)));
    form_runtime::HelpTopicPopup *popup = help.popup();
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    // The pop-up is Qt's active popup widget, so it takes the input until it closes.
    QCOMPARE(QApplication::activePopupWidget(), popup);
    QCOMPARE(popup->frameGeometry().topLeft(), QPoint(100, 120));
    const QString page = pageText(help.topicUrl(2));
    const QString heading = firstElement(page, QStringLiteral("h1"));
    const QString subheading = firstElement(page, QStringLiteral("h2"));
    QVERIFY(!subheading.isEmpty()); // the page has more than its first part
    QTextDocument shown;
    // Rendering the label's rich text through a QTextDocument gives the text as the user reads it,
    // comparable with the simplified text from firstElement.
    shown.setHtml(popup->Text->text());
    const QString text = shown.toPlainText().simplified();
    QVERIFY(text.startsWith(heading));
    QVERIFY(text.contains(firstElement(page, QStringLiteral("p"))));
    // Only the part before the first sub-heading, and a link to the whole topic.
    QVERIFY(!text.contains(subheading));
    // The excerpt ends with the "More..." link to the whole topic.
    QVERIFY(text.endsWith(QLatin1String("More...")));
    // Links point into the help file.
    QVERIFY(popup->Text->text().contains(QLatin1String("href=\"qthelp://")));
    // No relative link such as "name.html" may remain, because relative page links must already be
    // turned into qthelp addresses.
    QVERIFY(
        !popup->Text->text().contains(QRegularExpression(QStringLiteral("href=\"[a-z-]+\\.html"))));

    // A second pop-up replaces the first.
    QVERIFY(help.showTopicPopup(HelpFile, 12, QPoint(50, 50)));
    // The first pop-up may close asynchronously, so the test waits until it is no longer visible.
    QTRY_VERIFY(!popup || !popup->isVisible());
    QVERIFY(help.popup());
    // The current pop-up now shows topic 12, as its heading in the label proves.
    QVERIFY(help.popup()->Text->text().contains(
        firstElement(pageText(help.topicUrl(12)), QStringLiteral("h1"))));
}

void TestHelpService::popupClosesOnClickOrEsc_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("click inside") << "inside";
    QTest::newRow("click outside") << "outside";
}

void TestHelpService::popupClosesOnClickOrEsc() {
    QFETCH(QString, how);
    // A visible window beneath gives the pop-up a place on screen and gives the outside press
    // somewhere to land.
    QWidget beneath;
    beneath.resize(400, 300);
    beneath.show();
    QVERIFY(QTest::qWaitForWindowExposed(&beneath));
    HelpService &help = HelpService::instance();
    // showTopicPopup takes screen coordinates, hence mapToGlobal.
    QVERIFY(help.showTopicPopup(HelpFile, 13, beneath.mapToGlobal(QPoint(10, 10))));
    // A QPointer goes null when the pop-up is deleted, so the wait below checks that it is
    // destroyed, not only hidden.
    QPointer<form_runtime::HelpTopicPopup> popup = help.popup();
    QVERIFY(popup && popup->isVisible());
    if (how == QLatin1String("esc")) {
        QTest::keyClick(popup->Text, Qt::Key_Escape);
    } else if (how == QLatin1String("inside")) {
        // The point (2, 2) lies in the label's top left corner.
        QTest::mouseClick(popup->Text, Qt::LeftButton, {}, QPoint(2, 2));
    } else {
        // Qt hands a press outside a popup to the popup, which closes.
        QTest::mousePress(popup, Qt::LeftButton, {}, QPoint(-50, -50));
    }
    // The pop-up must be deleted, and the check after it shows that the service no longer holds
    // it.
    QTRY_VERIFY(!popup);
    QVERIFY(!help.popup());
}

void TestHelpService::popupLinkOpensThePage_data() {
    QTest::addColumn<QString>("how");
    // opens tells whether the help window is expected to show the topic afterwards.
    QTest::addColumn<bool>("opens");
    QTest::newRow("click on the link") << "click" << true;
    QTest::newRow("pointer over the link, then click") << "move, click" << true;
    QTest::newRow("Tab, then Enter") << "keys" << true;
    // The press is on the link and the release elsewhere; a link is followed only on a release
    // over it, so nothing opens.
    QTest::newRow("pressed on the link, released off it") << "drag off" << false;
}

void TestHelpService::popupLinkOpensThePage() {
    QFETCH(QString, how);
    QFETCH(bool, opens);
    HelpService &help = HelpService::instance();
    QVERIFY(help.showTopicPopup(HelpFile, 2, QPoint(100, 100)));
    QPointer<form_runtime::HelpTopicPopup> popup = help.popup();
    // Waiting for the pop-up to be exposed means the label's text is laid out, so linkPoint
    // measures real positions.
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    const QUrl topic = help.topicUrl(2);
    // "More..." leads to the whole topic.
    const QPoint more = linkPoint(popup->Text, topic.toString());
    QVERIFY(!more.isNull());
    if (how == QLatin1String("click")) {
        // The press on the link leaves the pop-up up: the release follows the link.
        QTest::mousePress(popup->Text, Qt::LeftButton, {}, more);
        QVERIFY(popup && popup->isVisible());
        QTest::mouseRelease(popup->Text, Qt::LeftButton, {}, more);
    } else if (how == QLatin1String("move, click")) {
        // The pointer moves onto the link first, as a user hovering over it would, and then
        // clicks.
        QTest::mouseMove(popup->Text, more);
        QTest::mouseClick(popup->Text, Qt::LeftButton, {}, more);
    } else if (how == QLatin1String("keys")) {
        // The first part of topic 2 has no link of its own: Tab reaches "More...".
        QTest::keyClick(popup->Text, Qt::Key_Tab);
        // Return on the focused link follows it.
        QTest::keyClick(popup->Text, Qt::Key_Return);
    } else {
        QTest::mousePress(popup->Text, Qt::LeftButton, {}, more);
        // The release at (2, 2) is off the link.
        QTest::mouseRelease(popup->Text, Qt::LeftButton, {}, QPoint(2, 2));
    }
    // In every row the pop-up ends up deleted, whether or not a page opens.
    QTRY_VERIFY(!popup);
    if (!opens) {
        QVERIFY(!help.window());
        return;
    }
    QVERIFY(help.window());
    QVERIFY(help.window()->isVisible());
    // The window shows the whole page at the topic's address, and its text contains "How to use
    // it".
    QCOMPARE(help.window()->Page->source(), topic);
    QVERIFY(help.window()->Page->toPlainText().contains(QLatin1String("How to use it")));
}

void TestHelpService::whatsThisModeEndsWithThePopup_data() {
    // Each row names what follows the pop-up that a What's This click has opened.
    QTest::addColumn<QString>("then");
    QTest::newRow("Esc once closes the pop-up") << "esc";
    QTest::newRow("a click closes it, the check box takes the next") << "check box";
    QTest::newRow("the link opens the help window") << "link";
}

void TestHelpService::whatsThisModeEndsWithThePopup() {
    // The title bar's "?" of a dialog, then a click on a control.
    QFETCH(QString, then);
    QDialog dialog;
    dialog.resize(420, 300);
    auto *edit = new QLineEdit(&dialog);
    edit->setGeometry(10, 10, 200, 24);
    // Each control carries a help topic number; routeWhatsThis on the dialog sends What's This
    // clicks on those controls to the topic pop-up, as the checks below expect.
    form_runtime::setHelpContextID(edit, 2);
    auto *box = new QCheckBox(QStringLiteral("Include sub-folders"), &dialog);
    box->setGeometry(10, 250, 200, 24);
    form_runtime::setHelpContextID(box, 12);
    form_runtime::routeWhatsThis(&dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // What's This mode is entered in code, as the title bar's "?" would enter it.
    QWhatsThis::enterWhatsThisMode();
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, 5));
    HelpService &help = HelpService::instance();
    QPointer<form_runtime::HelpTopicPopup> popup = help.popup();
    QVERIFY(popup && popup->isVisible());
    // What's This mode has ended by the time the pop-up shows.
    QVERIFY(!QWhatsThis::inWhatsThisMode());
    QVERIFY(QTest::qWaitForWindowExposed(popup));

    if (then == QLatin1String("esc")) {
        // The key goes to whatever widget holds focus; a single Esc must close the pop-up and must
        // open no window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!popup);
        QVERIFY(!help.window());
    } else if (then == QLatin1String("check box")) {
        // A click on the dialog's window, as the window system delivers it while a pop-up is
        // up: the pop-up takes the press and closes (where the platform grabs the pointer, it
        // then hands the press on to the window beneath, through its event queue).
        QVERIFY(!popup->geometry().contains(box->mapToGlobal(QPoint(5, 5))));
        // Events go to the dialog's QWindow, so the point is in dialog coordinates.
        const QPoint onBox = box->mapTo(&dialog, QPoint(5, 5));
        QTest::mousePress(dialog.windowHandle(), Qt::LeftButton, {}, onBox);
        // Events are processed between press and release, so the pop-up handles the press and
        // closes before the release arrives, as in a real click.
        QCoreApplication::processEvents();
        QTest::mouseRelease(dialog.windowHandle(), Qt::LeftButton, {}, onBox);
        QTRY_VERIFY(!popup);
        QVERIFY(!help.popup()); // the click showed no topic of the check box
        // The dialog is out of the mode: the check box takes its clicks.
        const bool before = box->isChecked();
        // A second, ordinary click must toggle the check box, which proves that the dialog has
        // left What's This mode.
        QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, onBox);
        QCOMPARE(box->isChecked(), !before);
        QVERIFY(!help.popup());
    } else {
        // This clicks the "More..." link that leads to the whole of topic 2.
        QTest::mouseClick(popup->Text, Qt::LeftButton, {},
                          linkPoint(popup->Text, help.topicUrl(2).toString()));
        QTRY_VERIFY(!popup);
        QVERIFY(help.window() && help.window()->isVisible());
        QCOMPARE(help.window()->Page->source(), help.topicUrl(2));
    }
}

void TestHelpService::contentsShowTheFirstPage() {
    HelpService &help = HelpService::instance();
    QVERIFY(help.showContents(HelpFile));
    form_runtime::HelpWindow *window = help.window();
    QVERIFY(window && window->isVisible());
    // The window fills its contents and index after it shows, so the test waits until it reports
    // ready.
    QTRY_VERIFY(window->isReady());
    QCOMPARE(window->Tabs->currentWidget(), window->Contents);
    // The home page is set asynchronously as well.
    QTRY_VERIFY(!window->Page->source().isEmpty());
    QCOMPARE(window->Page->source(), window->homePage());
    QVERIFY(!window->Page->toPlainText().trimmed().isEmpty());
    // The contents tree holds the topics, more than the few top sections.
    QVERIFY(window->Contents->model()->rowCount() >= 5);
    // The first page is titled as the window is named: the name shows once.
    QCOMPARE(window->Page->documentTitle(), QStringLiteral("Brannoway Help"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Brannoway Help"));
    // The search index built meanwhile notes itself in the help file: the same window shows the
    // next topic.
    QTRY_VERIFY_WITH_TIMEOUT(!help.isIndexing(), 20000);
    QVERIFY(help.showTopic(HelpFile, 13));
    QCOMPARE(help.window(), window);
    QCOMPARE(window->Page->source(), help.topicUrl(13));
    QCOMPARE(window->windowTitle(), QStringLiteral("Brannoway Help - The padlock"));
    // The topic went into the same window's history after the home page, so Back is enabled.
    QVERIFY(window->BackAction->isEnabled());
}

void TestHelpService::backAndForward() {
    HelpService &help = HelpService::instance();
    QVERIFY(help.showTopic(HelpFile, 12));
    form_runtime::HelpWindow *window = help.window();
    const QUrl first = help.topicUrl(12);
    QCOMPARE(window->Page->source(), first);
    // The window is new, because cleanup unloaded the previous one, so it has no history yet.
    QVERIFY(!window->BackAction->isEnabled());
    // A link of the page leads on.
    QVERIFY(help.showTopic(HelpFile, 13));
    const QUrl second = help.topicUrl(13);
    QCOMPARE(window->Page->source(), second);
    QVERIFY(window->BackAction->isEnabled());
    // Back returns to the first topic and enables Forward, which leads to the second topic again.
    window->BackAction->trigger();
    QCOMPARE(window->Page->source(), first);
    QVERIFY(window->ForwardAction->isEnabled());
    window->ForwardAction->trigger();
    QCOMPARE(window->Page->source(), second);
    // Following a link inside the page.
    const QString html = window->Page->toHtml();
    // anchorClicked is emitted with a relative URL, as the browser would on a click; the window
    // resolves it against the current page, which keeps the file name.
    Q_EMIT window->Page->anchorClicked(QUrl(QStringLiteral("encryption.html")));
    QCOMPARE(window->Page->source().fileName(), QStringLiteral("encryption.html"));
    // The shown document must really change, not just its address.
    QVERIFY(window->Page->toHtml() != html);
}

void TestHelpService::oneClickOpensAnEntry_data() {
    QTest::addColumn<QString>("list");
    QTest::newRow("contents") << "contents";
    QTest::newRow("index") << "index";
}

void TestHelpService::oneClickOpensAnEntry() {
    QFETCH(QString, list);
    HelpService &help = HelpService::instance();
    QVERIFY(help.showContents(HelpFile));
    form_runtime::HelpWindow *window = help.window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(window->isReady());
    QTRY_COMPARE(window->Page->source(), window->homePage());

    QAbstractItemView *view = nullptr;
    QModelIndex entry;
    QUrl page;
    if (list == QLatin1String("contents")) {
        view = window->Contents;
        // The second section: another page than the one shown.
        entry = view->model()->index(1, 0);
        // The expected address comes from the engine's content model at the same index.
        page = help.engine()->contentModel()->contentItemAt(entry)->url();
    } else {
        // The Index tab is the parent of the keyword field.
        window->Tabs->setCurrentWidget(window->Keyword->parentWidget());
        view = window->Index;
        // A keyword of one topic, far enough down the index to need scrolling.
        for (int row = view->model()->rowCount() - 1; row >= 0 && page.isEmpty(); --row) {
            entry = view->model()->index(row, 0);
            const QList<QHelpLink> links =
                help.engine()->documentsForKeyword(entry.data().toString());
            if (links.size() == 1 && links.first().url != window->homePage()) {
                page = links.first().url;
            }
        }
    }
    QVERIFY(entry.isValid());
    QVERIFY(!page.isEmpty());
    QVERIFY(page != window->Page->source());
    // Scrolling first keeps the entry's visualRect inside the viewport, so the click lands on it.
    view->scrollTo(entry);
    // A single click must open the entry and make it the view's current index.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(entry).center());
    QTRY_COMPARE(window->Page->source(), page);
    QCOMPARE(view->currentIndex(), entry);

    // A double click (press, release, press, release, as the window system sends it) shows it
    // as well, as one step of the history.
    window->BackAction->trigger();
    QVERIFY(window->Page->source() != page);
    view->scrollTo(entry);
    // The double click goes through the window handle in window coordinates, so it arrives the way
    // the window system sends one.
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {},
                       view->viewport()->mapTo(window, view->visualRect(entry).center()));
    QTRY_COMPARE(window->Page->source(), page);
    window->BackAction->trigger();
    // A single Back reaches the home page, which shows that the double click added only one
    // history step.
    QCOMPARE(window->Page->source(), window->homePage());
}

// A link out of the help goes to the desktop; when it cannot be opened, the address is named.
void TestHelpService::webLinkThatCannotBeOpenedIsNamed() {
    HelpService &help = HelpService::instance();
    QVERIFY(help.showTopic(HelpFile, 12));
    form_runtime::HelpWindow *window = help.window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QString address = QStringLiteral("https://www.example.com/help");
    // The page is replaced by one holding only a link out of the help.
    window->Page->setHtml(QStringLiteral("<p><a href=\"%1\">the home page</a></p>").arg(address));
    QStringList opened;
    // The handler records each target and returns false, which makes opening fail.
    platform::setOpenHandler([&](const QString &target) {
        opened << target;
        return false;
    });
    form_runtime::MsgBoxHook boxes;
    boxes.answer(vb::vbOK);
    // Position 3 falls inside the link text, so the click point below hits the link.
    QTextCursor inLink(window->Page->document());
    inLink.setPosition(3);
    QTest::mouseClick(window->Page->viewport(), Qt::LeftButton, {},
                      window->Page->cursorRect(inLink).center());
    // The handler captures the local list by reference, so it is cleared before the function
    // returns.
    platform::setOpenHandler({});
    // Exactly one attempt to open the address is made, and exactly one box names the address.
    QCOMPARE(opened, QStringList{address});
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].text, "The address " + address + " could not be opened.");
}

void TestHelpService::partialKeywordGoesToTheIndex() {
    HelpService &help = HelpService::instance();
    // HELP_PARTIALKEY with an empty string must open the window on the Index tab with an empty
    // keyword field.
    QVERIFY(form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_PARTIALKEY, QString()));
    form_runtime::HelpWindow *window = help.window();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->Tabs->currentWidget(), window->Keyword->parentWidget());
    QCOMPARE(window->Keyword->text(), QString());
    QTRY_VERIFY(window->isReady());
    // The index must hold more than 50 keywords once the window is ready.
    QVERIFY(window->Index->model()->rowCount() > 50);

    // Typing the start of a keyword goes to it; Enter shows its topic.
    // The keyword of topic 13 is among them.
    QString keyword;
    // The loop looks for a keyword whose only document is topic 13; the test fails below when none
    // is found.
    for (int row = 0; row < window->Index->model()->rowCount(); ++row) {
        const QString name = window->Index->model()->index(row, 0).data().toString();
        const QList<QHelpLink> links = help.engine()->documentsForKeyword(name);
        if (links.size() == 1 && links.first().url == help.topicUrl(13)) {
            keyword = name;
            break;
        }
    }
    QVERIFY(!keyword.isEmpty());
    // Typing the keyword into the field must select its entry in the index.
    QTest::keyClicks(window->Keyword, keyword);
    QTRY_VERIFY(window->Index->currentIndex().isValid());
    QCOMPARE(window->Index->currentIndex().data().toString(), keyword);
    QTest::keyClick(window->Keyword, Qt::Key_Return);
    QTRY_COMPARE(window->Page->source(), help.topicUrl(13));
}

void TestHelpService::keywordFindsItsTopic() {
    HelpService &help = HelpService::instance();
    QVERIFY(help.load(HelpFile));
    // The keyword of the context topic 13 is also an index keyword.
    const QString keyword = firstElement(pageText(help.topicUrl(13)), QStringLiteral("h1"));
    QString indexKeyword;
    // Both "padlock" and the heading are tried; when both have exactly one document, the later
    // one, the heading, wins.
    for (const QString &name : {QStringLiteral("padlock"), keyword}) {
        if (help.engine()->documentsForKeyword(name).size() == 1) {
            indexKeyword = name;
        }
    }
    QVERIFY(!indexKeyword.isEmpty());
    // HELP_KEY with an exact keyword opens the window on that keyword's topic.
    QVERIFY(form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_KEY, indexKeyword));
    QCOMPARE(help.window()->Page->source(), help.topicUrl(13));

    MsgBoxHook hook;
    hook.answer(vb::vbOK);
    // An unknown keyword fails, and the box names the keyword.
    QVERIFY(!form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_KEY,
                                   QStringLiteral("no such keyword xyzzy")));
    QVERIFY(hook.boxes().value(0).text.contains(QLatin1String("no such keyword xyzzy")));
}

void TestHelpService::fullTextSearchFindsABodyWord() {
    HelpService &help = HelpService::instance();
    QVERIFY(help.showContents(HelpFile));
    QHelpSearchEngine *search = help.engine()->searchEngine();
    form_runtime::HelpWindow *window = help.window();
    // The query field must not be enabled while the index is still being built.
    QVERIFY(!window->SearchQuery->isEnabled() || !help.isIndexing());
    QTRY_VERIFY_WITH_TIMEOUT(!help.isIndexing(), 20000);
    QVERIFY(window->SearchQuery->isEnabled());
    QVERIFY(window->SearchProblem->isHidden());
    // Once the index is built, the error text is empty.
    QCOMPARE(help.searchErrorText(), QString());
    // A word of the body of a page, not of its title.
    const QUrl target = help.topicUrl(14);
    const QString word = bodyWord(pageText(target));
    // At least six letters keeps short words that many pages share out of the search.
    QVERIFY(word.size() >= 6);
    // The spy is set up before search() is called, so the finish signal cannot be missed.
    QSignalSpy searched(search, &QHelpSearchEngine::searchingFinished);
    search->search(word);
    QTRY_VERIFY_WITH_TIMEOUT(searched.count() > 0, 20000);
    QVERIFY(search->searchResultCount() > 0);
    QStringList pages;
    // The file names of all results are collected, and the failure message lists them beside the
    // word.
    for (const QHelpSearchResult &result : search->searchResults(0, search->searchResultCount())) {
        pages << result.url().fileName();
    }
    QVERIFY2(pages.contains(target.fileName()),
             qPrintable(word + QStringLiteral(": ") + pages.join(u' ')));

    // The Search tab lists the results and shows the one chosen.
    window->showSearch();
    QCOMPARE(window->Tabs->currentWidget(), window->SearchQuery->parentWidget());
    // Emitting requestShowLink acts as the choice of a result; the window must show that page.
    Q_EMIT window->SearchResults->requestShowLink(help.topicUrl(14));
    QCOMPARE(window->Page->source(), help.topicUrl(14));
}

void TestHelpService::unwritableSearchIndexIsTold() {
    // Where the index goes, beside the help file, a file stands: nothing can be written there,
    // as in a program folder that cannot be written.
    QFile blocker(hostOf(ProgramFolder + QStringLiteral(".BRANNOWAY.HLP")));
    // removeRecursively returns true when no such folder exists, and it clears a folder left by an
    // earlier run.
    QVERIFY(QDir(blocker.fileName()).removeRecursively());
    // An empty file now stands where the index folder belongs.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    HelpService &help = HelpService::instance();
    QVERIFY(help.showContents(HelpFile));
    form_runtime::HelpWindow *window = help.window();
    QTRY_VERIFY_WITH_TIMEOUT(!help.isIndexing(), 20000);
    const QString why =
        QStringLiteral("The search index of the help file C:\\BRANWY\\BRANNOWAY.HLP could not be "
                       "built: the folder C:\\BRANWY\\.BRANNOWAY.HLP cannot be written. Contents "
                       "and Index work; Search does not.");
    // The message names both the help file and the folder that cannot be written.
    QCOMPARE(help.searchErrorText(), why);
    window->showSearch();
    QVERIFY(window->SearchProblem->isVisible());
    QCOMPARE(window->SearchProblem->text(), why);
    QVERIFY(!window->SearchQuery->isEnabled());
    // The rest of the help works.
    QVERIFY(help.showTopic(HelpFile, 13));
    QCOMPARE(window->Page->source(), help.topicUrl(13));
    // The blocking file is still in place, so the service did not remove it.
    QVERIFY(QFileInfo(blocker.fileName()).isFile());
}

void TestHelpService::windowDuringAModalDialogIsUsable_data() {
    QTest::addColumn<QString>("before");
    // The rows differ in the state of the help window before the dialog runs.
    QTest::newRow("no help window yet") << "none";
    QTest::newRow("help window open") << "open";
    QTest::newRow("help window closed") << "closed";
}

void TestHelpService::windowDuringAModalDialogIsUsable() {
    // A topic's pop-up over a running dialog, and its link clicked as the window system
    // delivers the click.
    QFETCH(QString, before);
    HelpService &help = HelpService::instance();
    if (before != QLatin1String("none")) {
        QVERIFY(help.showContents(HelpFile));
        QVERIFY(QTest::qWaitForWindowExposed(help.window()));
        if (before == QLatin1String("closed")) {
            // Closed by the window manager (its close button).
            QCloseEvent close;
            // The close event goes to the QWindow, as the window manager's close button sends it.
            QCoreApplication::sendEvent(help.window()->windowHandle(), &close);
            QVERIFY(!help.window()->isVisible());
        }
    }
    QDialog dialog;
    // exec() below blocks, so all checks run in a zero-time timer inside the dialog's own event
    // loop.
    dialog.setModal(true);
    bool checked = false;
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(help.showTopicPopup(HelpFile, 2, dialog.mapToGlobal(QPoint(10, 10))));
        QPointer<form_runtime::HelpTopicPopup> popup = help.popup();
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        const QPoint more = linkPoint(popup->Text, help.topicUrl(2).toString());
        // The click goes to the pop-up's own window, in pop-up coordinates mapped from the label.
        QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {},
                          popup->Text->mapTo(popup, more));
        QTRY_VERIFY(!popup);
        // The window belongs to the running dialog, so the dialog does not block it.
        QVERIFY(help.window());
        QCOMPARE(help.window()->parentWidget(), &dialog);
        // Either no modal widget is active or it is the dialog itself; the help window is not
        // blocked as another modal widget.
        QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &dialog);
        QVERIFY(QTest::qWaitForWindowExposed(help.window()));
        QCOMPARE(help.window()->Page->source(), help.topicUrl(2));
        // This is set only when the lambda runs to its end; a failing check inside returns early
        // and leaves it false.
        checked = true;
        // reject() ends exec().
        dialog.reject();
    });
    dialog.exec();
    QVERIFY(checked);
}

void TestHelpService::shellOpensTheHelpWindow() {
    // The bare name in lower case reaches the same file.
    const long result = platform::ShellExecuteA(0, QString(), QStringLiteral("brannoway.hlp"),
                                                QString(), ProgramFolder, platform::SW_SHOWNORMAL);
    // As with Windows ShellExecute, a result above 32 means success.
    QVERIFY(result > 32);
    HelpService &help = HelpService::instance();
    QVERIFY(help.window() && help.window()->isVisible());
    // Canonical host paths compare the opened file with the help file whatever the spelling.
    QCOMPARE(QFileInfo(help.engine()->collectionFile()).canonicalFilePath(),
             QFileInfo(hostOf(HelpFile)).canonicalFilePath());
    QTRY_COMPARE(help.window()->Page->source(), help.window()->homePage());
}

void TestHelpService::shellFailureIsReportedOnce_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "delete"
                             << "The help file C:\\BRANWY\\BRANNOWAY.HLP cannot be found.";
    QTest::newRow("not a help file")
        << "text"
        << "The help file C:\\BRANWY\\BRANNOWAY.HLP cannot be read. It is damaged or is no help "
           "file.";
}

void TestHelpService::shellFailureIsReportedOnce() {
    QFETCH(QString, damage);
    QFETCH(QString, message);
    const QString host = hostOf(HelpFile);
    // Both rows remove the help file; the text row then writes four bytes in its place.
    QVERIFY(QFile::remove(host));
    if (damage == QLatin1String("text")) {
        QFile file(host);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("text");
    }
    MsgBoxHook hook;
    hook.answer(vb::vbOK);
    const long result = platform::ShellExecuteA(0, QString(), QStringLiteral("brannoway.hlp"),
                                                QString(), ProgramFolder, platform::SW_SHOWNORMAL);
    // A result of 32 or less means failure.
    QVERIFY(result <= 32);
    QVERIFY(!form_runtime::reportHelpShellResult(result, HelpFile));
    // reportHelpShellResult shows the box for the failed result and returns false; exactly one box
    // means the shell call itself showed none.
    QCOMPARE(hook.boxes().size(), 1);
    QCOMPARE(hook.boxes().first().text, message);
}

void TestHelpService::dialogTopicsGoToThePopup() {
    // A control's topic in a dialog ("?" in the title bar, then the control).
    QDialog dialog;
    auto *edit = new QLineEdit(&dialog);
    // Topic 74 belongs to the edit control.
    form_runtime::setHelpContextID(edit, 74);
    form_runtime::routeWhatsThis(&dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // A What's This help event is sent straight to the control, with local and global positions,
    // as the mode delivers it after a click.
    QHelpEvent event(QEvent::WhatsThis, QPoint(1, 1), edit->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(edit, &event);
    HelpService &help = HelpService::instance();
    QVERIFY(help.popup());
    // The pop-up shows topic 74, as its heading in the label proves.
    QVERIFY(help.popup()->Text->text().contains(
        firstElement(pageText(help.topicUrl(74)), QStringLiteral("h1"))));
}

QTEST_MAIN(TestHelpService)
#include "tst_HelpService.moc"
