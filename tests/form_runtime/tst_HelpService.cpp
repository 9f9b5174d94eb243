// The help system on the program's built help file: topics by number, the help window with
// contents, keyword index and full-text search, the topic pop-up, WinHelp, the shell's help
// handler and the messages for a missing or unreadable file and an unknown topic.
#include "form_runtime/DialogSupport.h"
#include "form_runtime/HelpService.h"
#include "form_runtime/HelpWindow.h"
#include "form_runtime/MsgBox.h"
#include "platform/Shell.h"
#include "platform/WinPath.h"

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
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

using form_runtime::HelpService;
using form_runtime::MsgBoxHook;
namespace winhelp = form_runtime::winhelp;

namespace {

const QString ProgramFolder = QStringLiteral("C:\\BRANWY\\");
const QString HelpFile = QStringLiteral("C:\\BRANWY\\BRANNOWAY.HLP");

QString hostOf(const QString &windowsPath) {
    return platform::toHostPath(windowsPath);
}

// Puts the help file the programs carry into a folder of the test's prefix.
void putHelpFile(const QString &folder) {
    QVERIFY(QDir().mkpath(hostOf(folder)));
    for (const char *name : {"BRANNOWAY.HLP", "BRANNOWAY.QCH"}) {
        const QString target = hostOf(folder + QLatin1String(name));
        if (QFile::exists(target)) {
            QFile old(target);
            QVERIFY2(old.remove(), qPrintable(target + QStringLiteral(": ") + old.errorString()));
        }
        QFile source(QStringLiteral(":/help/") + QLatin1String(name));
        QVERIFY2(source.copy(target),
                 qPrintable(target + QStringLiteral(": ") + source.errorString()));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
    }
}

QString pageText(const QUrl &page) {
    return QString::fromUtf8(HelpService::instance().engine()->fileData(page));
}

// The text of the first element tag of a page ("h1", "h2", "p"), tags removed.
QString firstElement(const QString &html, const QString &tag) {
    const QRegularExpression re(QStringLiteral("<%1[^>]*>(.*?)</%1>").arg(tag),
                                QRegularExpression::DotMatchesEverythingOption);
    QString text = re.match(html).captured(1);
    return text.remove(QRegularExpression(QStringLiteral("<[^>]*>"))).simplified();
}

// A word of a page's body that its title and heading do not hold: the longest one.
QString bodyWord(const QString &html) {
    const QString heading = firstElement(html, QStringLiteral("h1")).toLower();
    QString body = html;
    body.remove(QRegularExpression(QStringLiteral("<head>.*</head>"),
                                   QRegularExpression::DotMatchesEverythingOption));
    body.remove(QRegularExpression(QStringLiteral("<h1>.*?</h1>")));
    body.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    QString best;
    for (const auto &match : QRegularExpression(QStringLiteral("[A-Za-z]+")).globalMatch(body)) {
        const QString word = match.captured(0);
        if (word.size() > best.size() && !heading.contains(word.toLower())) {
            best = word;
        }
    }
    return best;
}

} // namespace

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
    void popupLinkOpensThePage();

    void contentsShowTheFirstPage();
    void backAndForward();
    void webLinkThatCannotBeOpenedIsNamed();
    void partialKeywordGoesToTheIndex();
    void keywordFindsItsTopic();
    void fullTextSearchFindsABodyWord();
    void windowDuringAModalDialogIsUsable();

    void shellOpensTheHelpWindow();
    void shellFailureIsReportedOnce_data();
    void shellFailureIsReportedOnce();
    void dialogTopicsGoToThePopup();
};

void TestHelpService::initTestCase() {
    form_runtime::installHelpService([] { return HelpFile; });
}

void TestHelpService::init() {
    putHelpFile(ProgramFolder);
}

void TestHelpService::cleanup() {
    HelpService &help = HelpService::instance();
    if (help.popup()) {
        help.popup()->close();
    }
    help.unload(); // the next test puts a fresh help file in place
    QVERIFY(!help.popup());
    QVERIFY(!help.window());
}

void TestHelpService::topicsByNumber_data() {
    QTest::addColumn<int>("topic");
    QTest::newRow("main window") << 12;
    QTest::newRow("File menu pop-up") << 89;
    QTest::newRow("dialog") << 73;
    QTest::newRow("every Cancel") << 999;
}

void TestHelpService::topicsByNumber() {
    QFETCH(int, topic);
    HelpService &help = HelpService::instance();
    QVERIFY2(help.load(HelpFile), qPrintable(help.errorText()));
    const QUrl url = help.topicUrl(topic);
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("qthelp"));
    QVERIFY(!firstElement(pageText(url), QStringLiteral("h1")).isEmpty());
    QVERIFY(!firstElement(pageText(url), QStringLiteral("p")).isEmpty());
}

void TestHelpService::twoSpellingsOpenOneFile() {
    HelpService &help = HelpService::instance();
    QVERIFY(help.load(HelpFile));
    QHelpEngine *engine = help.engine();
    QVERIFY(help.load(QStringLiteral("C:\\branwy\\brannoway.hlp")));
    QCOMPARE(help.engine(), engine);

    // The file changed on disk: opened again.
    QFile file(hostOf(HelpFile));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                             QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(help.load(HelpFile));
    QVERIFY(help.topicUrl(12).isValid());
}

void TestHelpService::missingOrUnreadableFileIsNamed_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("message");
    const QString missing =
        QStringLiteral("The help file C:\\BRANWY\\BRANNOWAY.HLP cannot be found.");
    const QString unreadable = QStringLiteral("The help file C:\\BRANWY\\BRANNOWAY.HLP cannot be "
                                              "read. It is damaged or is no help file.");
    QTest::newRow("missing") << "delete" << missing;
    QTest::newRow("not a help file") << "text" << unreadable;
    QTest::newRow("empty") << "empty" << unreadable;
    QTest::newRow("documentation file missing") << "no documentation" << unreadable;
    QTest::newRow("folder missing") << "no folder" << missing;
}

void TestHelpService::missingOrUnreadableFileIsNamed() {
    QFETCH(QString, damage);
    QFETCH(QString, message);
    const QString host = hostOf(HelpFile);
    if (damage == QLatin1String("delete")) {
        QVERIFY(QFile::remove(host));
    } else if (damage == QLatin1String("text") || damage == QLatin1String("empty")) {
        QVERIFY(QFile::remove(host));
        QFile file(host);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damage == QLatin1String("text") ? "not a help file\n" : "");
    } else if (damage == QLatin1String("no documentation")) {
        QVERIFY(QFile::remove(hostOf(ProgramFolder + QStringLiteral("BRANNOWAY.QCH"))));
    } else {
        QVERIFY(QDir(hostOf(ProgramFolder)).removeRecursively());
    }
    const qint64 sizeBefore = QFileInfo(host).size();

    MsgBoxHook hook;
    hook.answer(vb::vbOK);
    hook.answer(vb::vbOK);
    hook.answer(vb::vbOK);
    QVERIFY(!form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_PARTIALKEY, QString()));
    QVERIFY(!form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_CONTEXTPOPUP, 12));
    QVERIFY(!HelpService::instance().showContents(HelpFile));
    QCOMPARE(hook.boxes().size(), 3);
    for (const auto &box : hook.boxes()) {
        QCOMPARE(box.text, message);
        QCOMPARE(box.icon(), vb::vbExclamation);
    }
    QVERIFY(!HelpService::instance().window());
    // Nothing was created or changed in the place of the help file.
    QCOMPARE(QFileInfo(host).size(), sizeBefore);
}

void TestHelpService::unknownTopicIsNamed() {
    MsgBoxHook hook;
    hook.answer(vb::vbOK);
    hook.answer(vb::vbOK);
    QVERIFY(!form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_CONTEXTPOPUP, 4711));
    QVERIFY(!form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_CONTEXT, 0));
    QCOMPARE(hook.boxes().value(0).text,
             QStringLiteral("The help file C:\\BRANWY\\BRANNOWAY.HLP has no topic number 4711."));
    QCOMPARE(hook.boxes().value(1).text,
             QStringLiteral("The help file C:\\BRANWY\\BRANNOWAY.HLP has no topic number 0."));
    QVERIFY(!HelpService::instance().popup());
}

void TestHelpService::popupShowsHeadingAndFirstPart() {
    HelpService &help = HelpService::instance();
    QVERIFY(help.showTopicPopup(HelpFile, 2, QPoint(100, 120)));
    form_runtime::HelpTopicPopup *popup = help.popup();
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), popup);
    QCOMPARE(popup->frameGeometry().topLeft(), QPoint(100, 120));
    const QString page = pageText(help.topicUrl(2));
    const QString heading = firstElement(page, QStringLiteral("h1"));
    const QString subheading = firstElement(page, QStringLiteral("h2"));
    QVERIFY(!subheading.isEmpty()); // the page has more than its first part
    QTextDocument shown;
    shown.setHtml(popup->Text->text());
    const QString text = shown.toPlainText().simplified();
    QVERIFY(text.startsWith(heading));
    QVERIFY(text.contains(firstElement(page, QStringLiteral("p"))));
    // Only the part before the first sub-heading, and a link to the whole topic.
    QVERIFY(!text.contains(subheading));
    QVERIFY(text.endsWith(QLatin1String("More...")));
    // Links point into the help file.
    QVERIFY(popup->Text->text().contains(QLatin1String("href=\"qthelp://")));
    QVERIFY(
        !popup->Text->text().contains(QRegularExpression(QStringLiteral("href=\"[a-z-]+\\.html"))));

    // A second pop-up replaces the first.
    QVERIFY(help.showTopicPopup(HelpFile, 12, QPoint(50, 50)));
    QTRY_VERIFY(!popup || !popup->isVisible());
    QVERIFY(help.popup());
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
    QWidget beneath;
    beneath.resize(400, 300);
    beneath.show();
    QVERIFY(QTest::qWaitForWindowExposed(&beneath));
    HelpService &help = HelpService::instance();
    QVERIFY(help.showTopicPopup(HelpFile, 13, beneath.mapToGlobal(QPoint(10, 10))));
    QPointer<form_runtime::HelpTopicPopup> popup = help.popup();
    QVERIFY(popup && popup->isVisible());
    if (how == QLatin1String("esc")) {
        QTest::keyClick(popup->Text, Qt::Key_Escape);
    } else if (how == QLatin1String("inside")) {
        QTest::mouseClick(popup->Text, Qt::LeftButton, {}, QPoint(2, 2));
    } else {
        // Qt hands a press outside a popup to the popup, which closes.
        QTest::mousePress(popup, Qt::LeftButton, {}, QPoint(-50, -50));
    }
    QTRY_VERIFY(!popup);
    QVERIFY(!help.popup());
}

void TestHelpService::popupLinkOpensThePage() {
    HelpService &help = HelpService::instance();
    QVERIFY(help.showTopicPopup(HelpFile, 2, QPoint(100, 100)));
    QPointer<form_runtime::HelpTopicPopup> popup = help.popup();
    const QUrl topic = help.topicUrl(2);
    Q_EMIT popup->Text->linkActivated(topic.toString());
    QTRY_VERIFY(!popup);
    QVERIFY(help.window());
    QVERIFY(help.window()->isVisible());
    QCOMPARE(help.window()->Page->source(), topic);
    QVERIFY(help.window()->Page->toPlainText().contains(QLatin1String("How to use it")));
}

void TestHelpService::contentsShowTheFirstPage() {
    HelpService &help = HelpService::instance();
    QVERIFY(help.showContents(HelpFile));
    form_runtime::HelpWindow *window = help.window();
    QVERIFY(window && window->isVisible());
    QTRY_VERIFY(window->isReady());
    QCOMPARE(window->Tabs->currentWidget(), window->Contents);
    QTRY_VERIFY(!window->Page->source().isEmpty());
    QCOMPARE(window->Page->source(), window->homePage());
    QVERIFY(!window->Page->toPlainText().trimmed().isEmpty());
    // The contents tree holds the topics, more than the few top sections.
    QVERIFY(window->Contents->model()->rowCount() >= 5);
    QVERIFY(window->windowTitle().startsWith(QLatin1String("Brannoway Help - ")));
}

void TestHelpService::backAndForward() {
    HelpService &help = HelpService::instance();
    QVERIFY(help.showTopic(HelpFile, 12));
    form_runtime::HelpWindow *window = help.window();
    const QUrl first = help.topicUrl(12);
    QCOMPARE(window->Page->source(), first);
    QVERIFY(!window->BackAction->isEnabled());
    // A link of the page leads on.
    QVERIFY(help.showTopic(HelpFile, 13));
    const QUrl second = help.topicUrl(13);
    QCOMPARE(window->Page->source(), second);
    QVERIFY(window->BackAction->isEnabled());
    window->BackAction->trigger();
    QCOMPARE(window->Page->source(), first);
    QVERIFY(window->ForwardAction->isEnabled());
    window->ForwardAction->trigger();
    QCOMPARE(window->Page->source(), second);
    // Following a link inside the page.
    const QString html = window->Page->toHtml();
    Q_EMIT window->Page->anchorClicked(QUrl(QStringLiteral("encryption.html")));
    QCOMPARE(window->Page->source().fileName(), QStringLiteral("encryption.html"));
    QVERIFY(window->Page->toHtml() != html);
}

// A link out of the help goes to the desktop; when it cannot be opened, the address is named.
void TestHelpService::webLinkThatCannotBeOpenedIsNamed() {
    HelpService &help = HelpService::instance();
    QVERIFY(help.showTopic(HelpFile, 12));
    form_runtime::HelpWindow *window = help.window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QString address = QStringLiteral("https://www.example.com/help");
    window->Page->setHtml(QStringLiteral("<p><a href=\"%1\">the home page</a></p>").arg(address));
    QStringList opened;
    platform::setOpenHandler([&](const QString &target) {
        opened << target;
        return false;
    });
    form_runtime::MsgBoxHook boxes;
    boxes.answer(vb::vbOK);
    QTextCursor inLink(window->Page->document());
    inLink.setPosition(3);
    QTest::mouseClick(window->Page->viewport(), Qt::LeftButton, {},
                      window->Page->cursorRect(inLink).center());
    platform::setOpenHandler({});
    QCOMPARE(opened, QStringList{address});
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].text, "The address " + address + " could not be opened.");
}

void TestHelpService::partialKeywordGoesToTheIndex() {
    HelpService &help = HelpService::instance();
    QVERIFY(form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_PARTIALKEY, QString()));
    form_runtime::HelpWindow *window = help.window();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->Tabs->currentWidget(), window->Keyword->parentWidget());
    QCOMPARE(window->Keyword->text(), QString());
    QTRY_VERIFY(window->isReady());
    QVERIFY(window->Index->model()->rowCount() > 50);

    // Typing the start of a keyword goes to it; Enter shows its topic.
    // The keyword of topic 13 is among them.
    QString keyword;
    for (int row = 0; row < window->Index->model()->rowCount(); ++row) {
        const QString name = window->Index->model()->index(row, 0).data().toString();
        const QList<QHelpLink> links = help.engine()->documentsForKeyword(name);
        if (links.size() == 1 && links.first().url == help.topicUrl(13)) {
            keyword = name;
            break;
        }
    }
    QVERIFY(!keyword.isEmpty());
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
    for (const QString &name : {QStringLiteral("padlock"), keyword}) {
        if (help.engine()->documentsForKeyword(name).size() == 1) {
            indexKeyword = name;
        }
    }
    QVERIFY(!indexKeyword.isEmpty());
    QVERIFY(form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_KEY, indexKeyword));
    QCOMPARE(help.window()->Page->source(), help.topicUrl(13));

    MsgBoxHook hook;
    hook.answer(vb::vbOK);
    QVERIFY(!form_runtime::WinHelp(nullptr, HelpFile, winhelp::HELP_KEY,
                                   QStringLiteral("no such keyword xyzzy")));
    QVERIFY(hook.boxes().value(0).text.contains(QLatin1String("no such keyword xyzzy")));
}

void TestHelpService::fullTextSearchFindsABodyWord() {
    HelpService &help = HelpService::instance();
    QVERIFY(help.showContents(HelpFile));
    QHelpSearchEngine *search = help.engine()->searchEngine();
    form_runtime::HelpWindow *window = help.window();
    QVERIFY(!window->SearchQuery->isEnabled() || !help.isIndexing());
    QTRY_VERIFY_WITH_TIMEOUT(!help.isIndexing(), 20000);
    QVERIFY(window->SearchQuery->isEnabled());
    // A word of the body of a page, not of its title.
    const QUrl target = help.topicUrl(14);
    const QString word = bodyWord(pageText(target));
    QVERIFY(word.size() >= 6);
    QSignalSpy searched(search, &QHelpSearchEngine::searchingFinished);
    search->search(word);
    QTRY_VERIFY_WITH_TIMEOUT(searched.count() > 0, 20000);
    QVERIFY(search->searchResultCount() > 0);
    QStringList pages;
    for (const QHelpSearchResult &result : search->searchResults(0, search->searchResultCount())) {
        pages << result.url().fileName();
    }
    QVERIFY2(pages.contains(target.fileName()),
             qPrintable(word + QStringLiteral(": ") + pages.join(u' ')));

    // The Search tab lists the results and shows the one chosen.
    window->showSearch();
    QCOMPARE(window->Tabs->currentWidget(), window->SearchQuery->parentWidget());
    Q_EMIT window->SearchResults->requestShowLink(help.topicUrl(14));
    QCOMPARE(window->Page->source(), help.topicUrl(14));
}

void TestHelpService::windowDuringAModalDialogIsUsable() {
    QDialog dialog;
    dialog.setModal(true);
    bool checked = false;
    QTimer::singleShot(0, &dialog, [&] {
        HelpService &help = HelpService::instance();
        QVERIFY(help.showTopic(HelpFile, 73));
        // The window belongs to the running dialog, so the dialog does not block it.
        QCOMPARE(help.window()->parentWidget(), &dialog);
        QVERIFY(!QApplication::activeModalWidget() || QApplication::activeModalWidget() == &dialog);
        QVERIFY(help.window()->isVisible());
        checked = true;
        dialog.reject();
    });
    dialog.exec();
    QVERIFY(checked);
}

void TestHelpService::shellOpensTheHelpWindow() {
    // The bare name in lower case reaches the same file.
    const long result = platform::ShellExecuteA(0, QString(), QStringLiteral("brannoway.hlp"),
                                                QString(), ProgramFolder, platform::SW_SHOWNORMAL);
    QVERIFY(result > 32);
    HelpService &help = HelpService::instance();
    QVERIFY(help.window() && help.window()->isVisible());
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
    QVERIFY(result <= 32);
    QVERIFY(!form_runtime::reportHelpShellResult(result, HelpFile));
    QCOMPARE(hook.boxes().size(), 1);
    QCOMPARE(hook.boxes().first().text, message);
}

void TestHelpService::dialogTopicsGoToThePopup() {
    // A control's topic in a dialog ("?" in the title bar, then the control).
    QDialog dialog;
    auto *edit = new QLineEdit(&dialog);
    form_runtime::setHelpContextID(edit, 74);
    form_runtime::routeWhatsThis(&dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QHelpEvent event(QEvent::WhatsThis, QPoint(1, 1), edit->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(edit, &event);
    HelpService &help = HelpService::instance();
    QVERIFY(help.popup());
    QVERIFY(help.popup()->Text->text().contains(
        firstElement(pageText(help.topicUrl(74)), QStringLiteral("h1"))));
}

QTEST_MAIN(TestHelpService)
#include "tst_HelpService.moc"
