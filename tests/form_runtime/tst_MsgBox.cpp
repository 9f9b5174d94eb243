/*
 * Tests MsgBox two ways. MsgBoxHook records each box and returns queued answers without showing
 * anything, while the real QMessageBox is driven by ModalDriver once the box is shown modally. A
 * hook's failure callback gets a message naming the box's text in three cases: an unexpected box,
 * an answer that is none of the box's buttons, or, when the hook is destroyed, an answer never
 * used. Hooks nest: while an inner hook lives it takes the boxes, and the outer one takes them
 * again after it is gone. init restores the application title before every test, because
 * defaultTitleIsTheApplicationName clears it.
 */
#include "form_runtime/DialogSupport.h"
#include "form_runtime/MsgBox.h"
#include "support/ModalTest.h"

#include "platform/Guard.h"
#include "platform/RuntimeError.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace form_runtime;
using test_support::ModalDriver;

class TestMsgBox : public QObject {
    Q_OBJECT

private slots:
    void init() { setApplicationTitle(QStringLiteral("Brannoway")); }

    void hookRecordsAndAnswers_data();
    void hookRecordsAndAnswers();
    void defaultTitleIsTheApplicationName();
    void unexpectedBoxIsReported_data();
    void unexpectedBoxIsReported();
    void answerThatIsNoButtonIsReported();
    void unusedAnswerIsReported();
    void hooksNest();
    void answerWithActionRunsWhenItsBoxComes();
    void invalidStyleRaises5_data();
    void invalidStyleRaises5();
    void realBox_data();
    void realBox();
    void realBoxEscape_data();
    void realBoxEscape();
    void boxStaysAboveAStayOnTopWindow_data();
    void boxStaysAboveAStayOnTopWindow();
    void formStaysAboveAStayOnTopWindow();
    void fatalHandlerNamesTheError();
};

void TestMsgBox::hookRecordsAndAnswers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("reply");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("defaultButton");

    // A null title means the box shows the application title that init sets.
    QTest::newRow("ok, no title") << "No files Selected" << QString() << vb::vbOKOnly << vb::vbOK
                                  << "Brannoway" << 0 << vb::vbDefaultButton1;
    QTest::newRow("yes/no exclamation, own title")
        << "This File already exists, Overwrite?"
        << "Overwrite" << (vb::vbYesNo | vb::vbExclamation) << vb::vbNo << "Overwrite"
        << vb::vbExclamation << vb::vbDefaultButton1;
    // The default-button bits are part of the style value. The record splits the style back into
    // button set, icon and default button.
    QTest::newRow("retry/cancel, default 2")
        << "Device a: is unavailable." << QString()
        << (vb::vbRetryCancel | vb::vbExclamation | vb::vbDefaultButton2) << vb::vbRetry
        << "Brannoway" << vb::vbExclamation << vb::vbDefaultButton2;
    QTest::newRow("yes/no/cancel question, default 3")
        << "Save?" << QString() << (vb::vbYesNoCancel | vb::vbQuestion | vb::vbDefaultButton3)
        << vb::vbCancel << "Brannoway" << vb::vbQuestion << vb::vbDefaultButton3;
    QTest::newRow("abort/retry/ignore critical")
        << "Disk error" << QString() << (vb::vbAbortRetryIgnore | vb::vbCritical) << vb::vbIgnore
        << "Brannoway" << vb::vbCritical << vb::vbDefaultButton1;
    // The record keeps the text exactly as given, CR LF included.
    QTest::newRow("ok/cancel information, multi-line")
        << QStringLiteral("line 1\r\nline 2") << QString() << (vb::vbOKCancel | vb::vbInformation)
        << vb::vbOK << "Brannoway" << vb::vbInformation << vb::vbDefaultButton1;
}

void TestMsgBox::hookRecordsAndAnswers() {
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(int, buttons);
    QFETCH(int, reply);
    QFETCH(QString, shownTitle);
    QFETCH(int, icon);
    QFETCH(int, defaultButton);

    MsgBoxHook hook;
    // Answers are queued before MsgBox is called, and each box takes the next one in order.
    hook.answer(reply);
    QCOMPARE(MsgBox(text, buttons, title), reply);
    QCOMPARE(hook.boxes().size(), 1);
    const MsgBoxRecord &box = hook.boxes().first();
    QCOMPARE(box.text, text);
    QCOMPARE(box.title, shownTitle);
    QCOMPARE(box.buttons, buttons);
    QCOMPARE(box.icon(), icon);
    QCOMPARE(box.defaultButton(), defaultButton);
    QCOMPARE(box.answer, reply);
    // verifyAllAnswered turns false both after an unexpected box and when an answer is left over,
    // as the later tests show.
    QVERIFY(hook.verifyAllAnswered());
}

void TestMsgBox::defaultTitleIsTheApplicationName() {
    // With the application title cleared, a box without its own title falls back to
    // QCoreApplication's application name.
    QCoreApplication::setApplicationName(QStringLiteral("Brannoway Drovanel"));
    setApplicationTitle(QString());
    MsgBoxHook hook;
    hook.answer(vb::vbOK);
    hook.answer(vb::vbOK);
    MsgBox(QStringLiteral("x"));
    MsgBox(QStringLiteral("y"), vb::vbOKOnly, QStringLiteral("Given"));
    QCOMPARE(hook.boxes().at(0).title, QStringLiteral("Brannoway Drovanel"));
    QCOMPARE(hook.boxes().at(1).title, QStringLiteral("Given"));
}

void TestMsgBox::unexpectedBoxIsReported_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer");
    QTest::newRow("ok") << vb::vbOKOnly << vb::vbOK;
    QTest::newRow("ok/cancel") << vb::vbOKCancel << vb::vbCancel;
    QTest::newRow("yes/no/cancel") << vb::vbYesNoCancel << vb::vbCancel;
    QTest::newRow("yes/no") << vb::vbYesNo << vb::vbNo;
    QTest::newRow("abort/retry/ignore") << vb::vbAbortRetryIgnore << vb::vbAbort;
    QTest::newRow("retry/cancel") << vb::vbRetryCancel << vb::vbCancel;
}

void TestMsgBox::unexpectedBoxIsReported() {
    QFETCH(int, buttons);
    QFETCH(int, answer);
    QStringList failures;
    {
        // The hook has no answers queued, so the box is unexpected. MsgBox still returns an answer
        // from the box's buttons, as listed in the data: Cancel where the set has one, otherwise
        // OK, No or Abort.
        MsgBoxHook hook([&](const QString &message) { failures.append(message); });
        QCOMPARE(MsgBox(QStringLiteral("Surprise"), buttons), answer);
        QCOMPARE(hook.unexpected().size(), 1);
        QCOMPARE(hook.unexpected().first().text, QStringLiteral("Surprise"));
        QVERIFY(!hook.verifyAllAnswered());
        // The failure is reported at once, while the box is being answered.
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.first().contains(QStringLiteral("Surprise")), qPrintable(failures[0]));
    }
    // Destroying the hook does not report the same unexpected box a second time.
    QCOMPARE(failures.size(), 1);
}

void TestMsgBox::answerThatIsNoButtonIsReported() {
    QStringList failures;
    MsgBoxHook hook([&](const QString &message) { failures.append(message); });
    hook.answer(vb::vbYes);
    // An answer that is not among the box's buttons is still returned as queued, but it is
    // reported as a failure.
    QCOMPARE(MsgBox(QStringLiteral("Done"), vb::vbOKOnly), vb::vbYes);
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures.first().contains(QStringLiteral("Done")));
}

void TestMsgBox::unusedAnswerIsReported() {
    QStringList failures;
    {
        MsgBoxHook hook([&](const QString &message) { failures.append(message); });
        hook.answer(vb::vbYes);
        hook.answer(vb::vbNo);
        MsgBox(QStringLiteral("first"), vb::vbYesNo);
        // One of the two answers is left after the only box, and that failure waits until the hook
        // is destroyed.
        QCOMPARE(hook.pendingAnswers(), 1);
        QVERIFY(!hook.verifyAllAnswered());
        QVERIFY(failures.isEmpty());
    }
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures.first().contains(QStringLiteral("never used")));
}

void TestMsgBox::hooksNest() {
    MsgBoxHook outer;
    outer.answer(vb::vbYes);
    {
        MsgBoxHook inner;
        inner.answer(vb::vbNo);
        QCOMPARE(MsgBox(QStringLiteral("inner"), vb::vbYesNo), vb::vbNo);
        QCOMPARE(inner.boxes().size(), 1);
    }
    // Once the inner hook is gone, the outer one takes the next box with its own queued answer.
    QCOMPARE(MsgBox(QStringLiteral("outer"), vb::vbYesNo), vb::vbYes);
    QCOMPARE(outer.boxes().size(), 1);
    QCOMPARE(outer.boxes().first().text, QStringLiteral("outer"));
}

// What the user does before answering a box happens while that box is up, not before.
void TestMsgBox::answerWithActionRunsWhenItsBoxComes() {
    MsgBoxHook hook;
    QStringList done;
    hook.answer(vb::vbOK);
    // The action runs only when the box that takes this answer arrives, so after the first box
    // nothing has run yet.
    hook.answer(vb::vbCancel, [&] { done << QStringLiteral("second box up"); });
    QCOMPARE(MsgBox(QStringLiteral("first"), vb::vbOKCancel), vb::vbOK);
    QVERIFY(done.isEmpty());
    QCOMPARE(MsgBox(QStringLiteral("second"), vb::vbOKCancel), vb::vbCancel);
    QCOMPARE(done, QStringList{QStringLiteral("second box up")});
    QCOMPARE(hook.boxes().size(), 2);
    QVERIFY(hook.verifyAllAnswered());
}

void TestMsgBox::invalidStyleRaises5_data() {
    QTest::addColumn<int>("buttons");
    // Button sets run from 0 to 5, and the icon values are 16, 32, 48 and 64. So 6, 15, 80 and 112
    // (the last on top of yes/no) fall outside and raise error 5.
    QTest::newRow("button set 6") << 6;
    QTest::newRow("button set 15") << 15;
    QTest::newRow("icon 80") << 80;
    QTest::newRow("icon 112") << (vb::vbYesNo | 112);
}

void TestMsgBox::invalidStyleRaises5() {
    QFETCH(int, buttons);
    MsgBoxHook hook;
    try {
        MsgBox(QStringLiteral("x"), buttons);
        QFAIL("no error raised");
    } catch (const platform::RuntimeError &error) {
        QCOMPARE(error.number(), 5);
    }
    // The error is raised before the hook sees a box, so nothing is recorded.
    QVERIFY(hook.boxes().isEmpty());
}

// The real box, driven through the modal helper: buttons, their order, the default, the icon.
void TestMsgBox::realBox_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QList<int>>("standard");
    QTest::addColumn<int>("defaultStandard");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("clickIndex");
    QTest::addColumn<int>("answer");

    using B = QMessageBox;
    // standard lists the QMessageBox buttons expected, in order; clickIndex picks the one to
    // click; answer is the VB result that click must return.
    QTest::newRow("ok") << vb::vbOKOnly << QList<int>{B::Ok} << int(B::Ok) << int(B::NoIcon) << 0
                        << vb::vbOK;
    QTest::newRow("ok/cancel critical, default 2")
        << (vb::vbOKCancel | vb::vbCritical | vb::vbDefaultButton2) << QList<int>{B::Ok, B::Cancel}
        << int(B::Cancel) << int(B::Critical) << 0 << vb::vbOK;
    QTest::newRow("abort/retry/ignore, default 3")
        << (vb::vbAbortRetryIgnore | vb::vbDefaultButton3)
        << QList<int>{B::Abort, B::Retry, B::Ignore} << int(B::Ignore) << int(B::NoIcon) << 1
        << vb::vbRetry;
    QTest::newRow("yes/no/cancel question")
        << (vb::vbYesNoCancel | vb::vbQuestion) << QList<int>{B::Yes, B::No, B::Cancel}
        << int(B::Yes) << int(B::Question) << 2 << vb::vbCancel;
    // The exclamation style maps to QMessageBox's Warning icon.
    QTest::newRow("yes/no exclamation, default 2")
        << (vb::vbYesNo | vb::vbExclamation | vb::vbDefaultButton2) << QList<int>{B::Yes, B::No}
        << int(B::No) << int(B::Warning) << 0 << vb::vbYes;
    // Default button 3 on a two-button set falls back to the first button.
    QTest::newRow("yes/no, default 3 falls back to 1")
        << (vb::vbYesNo | vb::vbDefaultButton3) << QList<int>{B::Yes, B::No} << int(B::Yes)
        << int(B::NoIcon) << 1 << vb::vbNo;
    QTest::newRow("retry/cancel information")
        << (vb::vbRetryCancel | vb::vbInformation) << QList<int>{B::Retry, B::Cancel}
        << int(B::Retry) << int(B::Information) << 0 << vb::vbRetry;
}

void TestMsgBox::realBox() {
    QFETCH(int, buttons);
    QFETCH(QList<int>, standard);
    QFETCH(int, defaultStandard);
    QFETCH(int, icon);
    QFETCH(int, clickIndex);
    QFETCH(int, answer);

    ModalDriver driver([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Brannoway"));
        // The CR LF in the text reaches the box as a single newline, shown as plain text.
        QCOMPARE(box->text(), QStringLiteral("first\nsecond"));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(int(box->icon()), icon);
        QCOMPARE(box->buttons().size(), standard.size());
        for (int button : standard) {
            QVERIFY(box->button(QMessageBox::StandardButton(button)));
        }
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::StandardButton(defaultStandard)));
        box->button(QMessageBox::StandardButton(standard[clickIndex]))->click();
    });
    QCOMPARE(MsgBox(QStringLiteral("first\r\nsecond"), buttons), answer);
    QVERIFY(driver.ran());
}

void TestMsgBox::realBoxEscape_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("answer"); // 0: Escape does nothing
    QTest::newRow("ok") << vb::vbOKOnly << vb::vbOK;
    QTest::newRow("ok/cancel") << vb::vbOKCancel << vb::vbCancel;
    QTest::newRow("abort/retry/ignore") << vb::vbAbortRetryIgnore << 0;
    QTest::newRow("yes/no/cancel") << vb::vbYesNoCancel << vb::vbCancel;
    QTest::newRow("yes/no") << vb::vbYesNo << 0;
    QTest::newRow("retry/cancel") << vb::vbRetryCancel << vb::vbCancel;
}

void TestMsgBox::realBoxEscape() {
    QFETCH(int, buttons);
    QFETCH(int, answer);
    bool stayedOpen = false;
    ModalDriver driver([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        // The driver sends Escape and then a close request. Boxes with a Cancel button, or with OK
        // alone, close with that answer; the others ignore both and stay visible.
        QTest::keyClick(box, Qt::Key_Escape);
        box->close();
        QCoreApplication::processEvents();
        if (box->isVisible()) {
            stayedOpen = true;
            // The only way out is a button: the last one.
            box->buttons().first()->click();
        }
    });
    const int result = MsgBox(QStringLiteral("Escape?"), buttons);
    QVERIFY(driver.ran());
    // A 0 in the data means Escape must leave the box open, so only the stay-open flag is checked
    // and the clicked button's result is ignored.
    if (answer == 0) {
        QVERIFY(stayedOpen);
    } else {
        QVERIFY(!stayedOpen);
        QCOMPARE(result, answer);
    }
}

// A box during the start must not open beneath the splash, which stays on top: it stays on top
// too (set after everything else that sets the box's flags) and belongs to the splash when no
// other window is active.
void TestMsgBox::boxStaysAboveAStayOnTopWindow_data() {
    QTest::addColumn<int>("buttons");
    QTest::newRow("ok") << vb::vbOKOnly;
    QTest::newRow("yes/no, no close box") << vb::vbYesNo;
}

void TestMsgBox::boxStaysAboveAStayOnTopWindow() {
    QFETCH(int, buttons);
    // A frameless splash marked to stay on top, standing in for the start-up window the box must
    // not hide behind.
    QWidget splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash.resize(200, 100);
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    bool onTop = false;
    QWidget *owner = nullptr;
    ModalDriver driver([&](QWidget *modal) {
        onTop = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        // The box's parent must be the splash, since no other window is active.
        owner = modal->parentWidget();
        QTest::keyClick(modal, Qt::Key_Return);
    });
    MsgBox(QStringLiteral("The File dl.zip seems to be located in a temporary Folder"), buttons);
    QVERIFY(driver.ran());
    QVERIFY(onTop);
    QCOMPARE(owner, &splash);

    // Without such a window a box is an ordinary dialog.
    splash.hide();
    ModalDriver plain([&](QWidget *modal) {
        onTop = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QTest::keyClick(modal, Qt::Key_Return);
    });
    MsgBox(QStringLiteral("No files Selected"), buttons);
    QVERIFY(plain.ran());
    QVERIFY(!onTop);
}

// A form opened while the splash is up (Kestrova's rename dialog during its load step) stands
// above it as a box does; shown again once the splash has gone it is an ordinary dialog, and a
// form made to stay on top keeps that. Its place is kept.
void TestMsgBox::formStaysAboveAStayOnTopWindow() {
    QWidget splash(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    splash.resize(200, 100);
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    FormDialog form;
    auto *field = new QLineEdit(&form);
    form.resize(300, 120);
    form.move(40, 50);
    bool onTop = false;
    QPoint place;
    // One driver body serves both runs. It records the flag and position, types into the field,
    // shows that Escape leaves the form open, then unloads the form to end exec.
    auto answer = [&](QWidget *modal) {
        onTop = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        place = modal->pos();
        QTest::keyClicks(field, QStringLiteral("typed"));
        QTest::keyClick(modal, Qt::Key_Escape); // no cancel button: Esc does nothing
        QVERIFY(modal->isVisible());
        form.Unload();
    };
    {
        ModalDriver driver(answer);
        form.exec();
        QVERIFY(driver.ran());
    }
    QVERIFY(onTop);
    // The position set before exec is kept while the form is raised above the splash.
    QCOMPARE(place, QPoint(40, 50));
    QCOMPARE(field->text(), QStringLiteral("typed"));

    splash.hide();
    {
        ModalDriver driver(answer);
        form.exec();
        QVERIFY(driver.ran());
    }
    // The second run, after the splash has gone, shows the form as an ordinary dialog.
    QVERIFY(!onTop);

    FormDialog designedOnTop;
    // A form given stay-on-top itself keeps the flag even with no splash up.
    designedOnTop.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    {
        ModalDriver driver([&](QWidget *modal) {
            onTop = modal->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            designedOnTop.Unload();
        });
        designedOnTop.exec();
        QVERIFY(driver.ran());
    }
    QVERIFY(onTop);
}

void TestMsgBox::fatalHandlerNamesTheError() {
    // installFatalHandler routes an error that escapes runUnguarded into a MsgBox, which the hook
    // then records.
    installFatalHandler();
    MsgBoxHook hook;
    hook.answer(vb::vbOK);
    const int rc = platform::runUnguarded([]() -> int {
        platform::raiseError(platform::vberr::FileNotFound, QStringLiteral("C:\\DL\\X.ZIP"));
    });
    // runUnguarded returns 1 when the function raised an error instead of returning.
    QCOMPARE(rc, 1);
    QCOMPARE(hook.boxes().size(), 1);
    const MsgBoxRecord &box = hook.boxes().first();
    // The text puts the error number, its description and the raised detail in paragraphs
    // separated by pairs of CR LF.
    QCOMPARE(box.text,
             QStringLiteral("Run-time error '53':\r\n\r\nFile not found\r\n\r\nC:\\DL\\X.ZIP"));
    QCOMPARE(box.title, QStringLiteral("Brannoway"));
    QCOMPARE(box.icon(), vb::vbCritical);
    QCOMPARE(box.buttonSet(), vb::vbOKOnly);
    // Clearing the handler keeps the following tests from reaching it.
    platform::setFatalHandler({});
}

QTEST_MAIN(TestMsgBox)
#include "tst_MsgBox.moc"
