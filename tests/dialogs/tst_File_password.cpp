// The password prompt: its three answers, blanks, the close box, and the main window's handler.
#include "archive_window/Mainform.h"
#include "core/ZipDeclare.h"
#include "dialogs/File_password.h"
#include "form_runtime/DialogSupport.h"
#include "form_runtime/MsgBox.h"
#include "support/ModalTest.h"
#include "zip_engine/ZipEngine.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Opens the prompt as the engine's event does and lets code answer it.
template <class F> std::pair<QString, int> ask(Mainform &w, const QString &entry, F &&code) {
    // The handler must overwrite both values, so "stale" and -1 reveal a handler that never wrote
    // back, and the Skip rows expecting an empty password prove it clears the text.
    QString password = QStringLiteral("stale");
    int cmd = -1;
    // The driver runs this callback once a modal window is up; the cast fails the test when that
    // window is not the password prompt.
    test_support::ModalDriver driver([&](QWidget *modal) {
        auto *prompt = qobject_cast<File_password *>(modal);
        QVERIFY(prompt);
        code(prompt);
    });
    // The handler writes its answer back through the password and cmd references, so both are read
    // only after the emission returns.
    emit w.MainXz->PwdQuery(entry, password, cmd);
    // A QVERIFY inside the callback only leaves the callback, and the driver never running means
    // no callback at all, so this records the failure; the unchanged values are still returned.
    if (!driver.ran()) {
        QTest::qFail("the prompt did not appear", __FILE__, __LINE__);
    }
    return {password, cmd};
}

} // namespace

class PasswordPromptTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        // Clears the program-wide state so a PasswordFileName or engine from an earlier test
        // cannot leak into this one.
        core::ZipDeclare = {};
        // Replaces the program ender with a no-op so that nothing a Mainform does in a test ends
        // the run.
        Mainform::programEnder() = [](int) {};
    }

    void looks() {
        // The prompt reads the file name from ZipDeclare when it is constructed, so it must be set
        // before the prompt exists.
        core::ZipDeclare.PasswordFileName = QStringLiteral("docs\\a.txt");
        File_password prompt;
        QCOMPARE(prompt.windowTitle(), QStringLiteral("Password Required"));
        QCOMPARE(prompt.Label1->text(), QStringLiteral(" A password is required to exctract"));
        QCOMPARE(prompt.File_name->text(), QStringLiteral("docs\\a.txt"));
        QCOMPARE(prompt.Password_TEXT->echoMode(), QLineEdit::Password);
        QVERIFY(prompt.Password_TEXT->text().isEmpty());
        QVERIFY(prompt.OK->isDefault());
        QCOMPARE(prompt.Skip->text(), QStringLiteral("Skip"));
        QCOMPARE(prompt.SkipAll->text(), QStringLiteral("Skip ALL"));
        // The title bar keeps the help button but has no minimize button.
        QVERIFY(prompt.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        QVERIFY(!prompt.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    }

    // Each control's topic reaches the help system as a number, not as a literal text.
    void whatsThisShowsTheTopic_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("topic");
        // One row per control, each with its help context number.
        QTest::newRow("password box") << "Password_TEXT" << 73;
        QTest::newRow("Skip") << "Skip" << 74;
        QTest::newRow("Skip ALL") << "SkipAll" << 75;
    }

    void whatsThisShowsTheTopic() {
        QFETCH(QString, control);
        QFETCH(int, topic);
        File_password prompt;
        prompt.show();
        QWidget *widget = prompt.findChild<QWidget *>(control);
        QVERIFY(widget);
        QCOMPARE(form_runtime::helpContextID(widget), topic);
        // An empty whatsThis proves the topic is not stored as literal text.
        QVERIFY(widget->whatsThis().isEmpty());
        QList<int> shown;
        form_runtime::setHelpTopicViewer([&](int t, const QPoint &) { shown << t; });
        QHelpEvent request(QEvent::WhatsThis, QPoint(1, 1), widget->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(widget, &request);
        // F1 on the focused control shows the same topic.
        prompt.activateWindow();
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_F1);
        // The viewer is reset before the comparison, so a failing QCOMPARE cannot leave it
        // capturing the local list after the test returns.
        form_runtime::setHelpTopicViewer({});
        // Two entries are expected, one from the What's This request and one from F1.
        QCOMPARE(shown, (QList<int>{topic, topic}));
    }

    void answers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("cmd");
        // cmd is 2 for OK, 1 for Skip ALL and 0 for Skip or the close box; every skip returns an
        // empty password.
        QTest::newRow("OK") << "secret"
                            << "OK"
                            << "secret" << 2;
        // Only outer blanks are trimmed: "  pass word  " comes back as "pass word", keeping the
        // inner blank.
        QTest::newRow("OK trims blanks") << "  pass word  "
                                         << "OK"
                                         << "pass word" << 2;
        QTest::newRow("Enter is OK") << "x1"
                                     << "Enter"
                                     << "x1" << 2;
        QTest::newRow("Skip") << "typed"
                              << "Skip"
                              << "" << 0;
        QTest::newRow("Skip ALL") << "typed"
                                  << "SkipAll"
                                  << "" << 1;
        QTest::newRow("close box") << "typed"
                                   << "close"
                                   << "" << 0;
    }
    void answers() {
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, password);
        QFETCH(int, cmd);
        Mainform w;
        w.show();
        const auto [gotPassword, gotCmd] =
            ask(w, QStringLiteral("secret\\plans.txt"), [&](File_password *p) {
                QCOMPARE(p->File_name->text(), QStringLiteral("secret\\plans.txt"));
                QTest::keyClicks(p->Password_TEXT, typed);
                // Return typed in the text box answers as OK because OK is the default button.
                if (button == "Enter") {
                    QTest::keyClick(p->Password_TEXT, Qt::Key_Return);
                } else if (button == "close") {
                    p->close();
                } else {
                    // The button column holds the object name of the push button to click.
                    QTest::mouseClick(p->findChild<QPushButton *>(button), Qt::LeftButton);
                }
            });
        QCOMPARE(gotPassword, password);
        QCOMPARE(gotCmd, cmd);
    }

    void blanksAreRefused() {
        Mainform w;
        w.show();
        form_runtime::MsgBoxHook boxes;
        // The refusal box is answered with OK so it does not wait for a user.
        boxes.answer(vb::vbOK);
        const auto [password, cmd] = ask(w, QStringLiteral("a.txt"), [&](File_password *p) {
            QTest::keyClicks(p->Password_TEXT, QStringLiteral("   "));
            QTest::mouseClick(p->OK, Qt::LeftButton);
            QVERIFY(p->isVisible());
            // Escape does not dismiss the prompt; only the three buttons or the close box answer
            // it.
            QTest::keyClick(p, Qt::Key_Escape); // does nothing
            QVERIFY(p->isVisible());
            p->Password_TEXT->clear();
            QTest::keyClicks(p->Password_TEXT, QStringLiteral("ok"));
            QTest::mouseClick(p->OK, Qt::LeftButton);
        });
        // Exactly one box appears, because the second OK, with "ok" typed, is accepted.
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text,
                 QStringLiteral("You must either enter a password or Click Skip / Skip All"));
        QCOMPARE(boxes.boxes()[0].buttons, vb::vbOKOnly);
        QCOMPARE(password, QStringLiteral("ok"));
        QCOMPARE(cmd, 2);
    }

    void longNamesAreShortenedAndEachPromptStartsEmpty() {
        Mainform w;
        w.show();
        // A name of 24 characters is shortened to 23: "abc", then "...", then the last 17
        // characters "hijklmnopqrstuvwx", so "defg" is dropped.
        const QString name = QStringLiteral("abcdefghijklmnopqrstuvwx"); // 24 characters
        ask(w, name, [&](File_password *p) {
            QCOMPARE(p->File_name->text(), QStringLiteral("abc...hijklmnopqrstuvwx"));
            QTest::keyClicks(p->Password_TEXT, QStringLiteral("first"));
            QTest::mouseClick(p->OK, Qt::LeftButton);
        });
        const auto [password, cmd] = ask(w, QStringLiteral("short.txt"), [&](File_password *p) {
            QCOMPARE(p->File_name->text(), QStringLiteral("short.txt"));
            // Although "first" was typed at the previous prompt, this prompt's text box starts
            // empty.
            QVERIFY(p->Password_TEXT->text().isEmpty());
            QTest::mouseClick(p->Skip, Qt::LeftButton);
        });
        QCOMPARE(password, QString());
        QCOMPARE(cmd, 0);
    }

    void promptIsOutsideTheAlwaysOnTopBracket() {
        Mainform w;
        w.show();
        w.AlwaysOnTop_Click(45);
        // While the prompt is up, the main window is no longer topmost; once the prompt is
        // answered, it is topmost again.
        QVERIFY(w.isTopmost());
        bool topmostWhileAsked = true;
        ask(w, QStringLiteral("a"), [&](File_password *p) {
            topmostWhileAsked = w.isTopmost();
            QTest::mouseClick(p->SkipAll, Qt::LeftButton);
        });
        QVERIFY(!topmostWhileAsked);
        QVERIFY(w.isTopmost());
    }

    // Asked while a splash is up (an extraction at start): the prompt stands above the splash,
    // or it could not be answered; once the splash has gone it is an ordinary dialog again.
    void promptStandsAboveASplash() {
        // The splash stays on top, so a normal prompt would open beneath it.
        QWidget splash(nullptr,
                       Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        splash.resize(200, 100);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        Mainform w;
        w.show();
        bool onTop = false;
        auto answer = [&](File_password *p) {
            onTop = p->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            QVERIFY(QTest::qWaitForWindowExposed(p));
            QTest::keyClicks(p->Password_TEXT, QStringLiteral("pw"));
            QTest::mouseClick(p->OK, Qt::LeftButton);
        };
        // The same answer callback is used for both prompts, and each call overwrites onTop; the
        // first runs while the splash is visible and the second after it is hidden.
        QCOMPARE(ask(w, QStringLiteral("a.txt"), answer), std::make_pair(QStringLiteral("pw"), 2));
        QVERIFY(onTop);
        splash.hide();
        QCOMPARE(ask(w, QStringLiteral("a.txt"), answer), std::make_pair(QStringLiteral("pw"), 2));
        QVERIFY(!onTop);
    }
};

// QTEST_MAIN creates the application and runs each private slot, with init before every test; the
// moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(PasswordPromptTest)
#include "tst_File_password.moc"
