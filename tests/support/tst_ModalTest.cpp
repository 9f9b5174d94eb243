/*
 * Checks ModalDriver and the TEST_MODAL macros against real modal loops: a driver given a callback
 * gets the modal widget while exec() blocks, and the test checks after exec() returns what the
 * callback did. The cases cover typing and clicking OK, a message box opened from inside a driven
 * dialog, the macro forms, a dialog that opens only after the driver is in place, and an
 * unscripted message box.
 */
#include "form_runtime/MsgBox.h"
#include "support/ModalTest.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace form_runtime;
using test_support::ModalDriver;

namespace {

/// A small dialog: a name box, OK/Cancel, and a button that asks a question in a message box.
class NameDialog : public QDialog {
public:
    QLineEdit *name = new QLineEdit(this);
    QPushButton *ask = new QPushButton(QStringLiteral("Ask"), this);
    QDialogButtonBox *buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    int answer = 0;

    NameDialog() {
        // The object name is what a driver looks the box up by with findChild.
        name->setObjectName(QStringLiteral("NewFolderTXT"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(name);
        layout->addWidget(ask);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // The answer is kept so a test can check what the driven message box returned.
        connect(ask, &QPushButton::clicked, this,
                [this] { answer = MsgBox(QStringLiteral("Sure?"), vb::vbYesNo); });
    }
};

} // namespace

class TestModal : public QObject {
    Q_OBJECT

private slots:
    void drivesARealExec();
    void drivesANestedMessageBox();
    void macroStyle();
    void waitsForADialogOpenedLater();
    void unscriptedBoxFailsTheTest();
};

void TestModal::drivesARealExec() {
    NameDialog dialog;
    ModalDriver driver([&](QWidget *modal) {
        QCOMPARE(modal, &dialog);
        auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("NewFolderTXT"));
        QVERIFY(edit);
        QTest::keyClicks(edit, QStringLiteral("NEW"));
        dialog.buttons->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(driver.ran());
    QCOMPARE(dialog.name->text(), QStringLiteral("NEW"));
}

void TestModal::drivesANestedMessageBox() {
    NameDialog dialog;
    bool boxSeen = false;
    ModalDriver outer([&](QWidget *) {
        // The box opens inside the click: drive it with a driver made before the click.
        ModalDriver inner([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            boxSeen = box->text() == QStringLiteral("Sure?");
            box->button(QMessageBox::No)->click();
        });
        // The click blocks in the message box until the inner driver presses No, so inner.ran() is
        // settled when it returns; reject then ends the outer exec.
        dialog.ask->click();
        QVERIFY(inner.ran());
        dialog.reject();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(outer.ran());
    QVERIFY(boxSeen);
    QCOMPARE(dialog.answer, vb::vbNo);
}

void TestModal::macroStyle() {
    NameDialog dialog;
    // The macro hands its body the modal as modal and declares dialogFinished, which QTRY_VERIFY
    // polls until it is true.
    TEST_MODAL_NO_WAIT(QTest::keyClick(modal, Qt::Key_Escape););
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QTRY_VERIFY(dialogFinished);
}

void TestModal::waitsForADialogOpenedLater() {
    NameDialog dialog;
    int result = -1;
    // exec() starts only when the 50 ms timer fires, after TEST_MODAL has been reached, so the
    // macro must wait for a modal that does not yet exist.
    QTimer::singleShot(50, [&] { result = dialog.exec(); });
    TEST_MODAL(dialog.accept(););
    QTRY_COMPARE(result, int(QDialog::Accepted));
}

// A hook made without a handler of its own reports an unscripted box as a failure of the running
// test, not by ending the process.
void TestModal::unscriptedBoxFailsTheTest() {
    // The expected failure is the one the hook reports; Continue lets the QCOMPARE still run and
    // check that the box counts as Cancel.
    QEXPECT_FAIL("", "the box was not scripted", Continue);
    {
        MsgBoxHook hook;
        QCOMPARE(MsgBox(QStringLiteral("Surprise"), vb::vbOKCancel), int(vb::vbCancel));
    }
}

QTEST_MAIN(TestModal)
#include "tst_ModalTest.moc"
