// Help in the archive dialogs without the title bar's "?": F1 on the control that has the focus
// shows that control's topic (or its frame's), in every dialog that has topics.
#include "DialogTestSupport.h"
#include "dialogs/AddDirectory.h"
#include "dialogs/ExtractDialog.h"
#include "dialogs/File_password.h"
#include "dialogs/Filebox.h"
#include "dialogs/NewFolderDialog.h"
#include "dialogs/NewFolderDialog2.h"
#include "dialogs/NewZIP_Dialog.h"
#include "dialogs/ZipfileComment.h"

#include <QApplication>
#include <QDialog>
#include <QtTest>

#include <memory>

using namespace dialogs;

namespace {

// The topic F1 shows for control: its own, or that of the nearest frame around it.
int topicOf(QWidget *control, const QWidget *dialog) {
    // Walks from the control up through its parents, stopping at the dialog. The first non-zero
    // help ID wins, so a control without its own ID takes its frame's topic, and one with neither
    // gives 0.
    for (QWidget *w = control; w && w != dialog; w = w->parentWidget()) {
        if (const int topic = form_runtime::helpContextID(w)) {
            return topic;
        }
    }
    return 0;
}

} // namespace

class TestDialogHelp : public QObject {
    Q_OBJECT

    std::unique_ptr<dialogtest::MainWindowStub> m_main;

private slots:
    void init() { m_main = dialogtest::freshProgram(); }
    void cleanup() {
        form_runtime::setHelpTopicViewer({});
        m_main.reset();
    }

    void f1ShowsTheTopicOfTheFocusedControl_data() {
        QTest::addColumn<QString>("dialog");
        for (const char *name :
             {"file picker", "new archive", "new folder of the new archive", "add whole folder",
              "extract to", "new folder of the extraction", "password", "comment"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    void f1ShowsTheTopicOfTheFocusedControl() {
        QFETCH(QString, dialog);
        // Sets the program's default directory before any dialog is constructed.
        core::ZipDeclare.ProgramOptions.DefaultDirectory = QStringLiteral("C:\\");
        // Owns the parent dialog for the two nested cases. Declared before shownDialog, it is
        // destroyed after it, so the child dialog never outlives its parent.
        std::unique_ptr<QDialog> host;
        std::unique_ptr<QDialog> shownDialog;
        if (dialog == QLatin1String("file picker")) {
            shownDialog = std::make_unique<Filebox>();
        } else if (dialog == QLatin1String("new archive")) {
            shownDialog = std::make_unique<NewZIP_Dialog>();
        } else if (dialog == QLatin1String("new folder of the new archive")) {
            auto *newZip = new NewZIP_Dialog;
            host.reset(newZip);
            shownDialog = std::make_unique<NewFolderDialog2>(newZip);
        } else if (dialog == QLatin1String("add whole folder")) {
            shownDialog = std::make_unique<AddDirectory>();
        } else if (dialog == QLatin1String("extract to")) {
            shownDialog = std::make_unique<ExtractDialog>();
        } else if (dialog == QLatin1String("new folder of the extraction")) {
            auto *extract = new ExtractDialog;
            host.reset(extract);
            shownDialog = std::make_unique<NewFolderDialog>(extract);
        } else if (dialog == QLatin1String("password")) {
            shownDialog = std::make_unique<File_password>();
        } else {
            shownDialog = std::make_unique<ZipfileComment>(&m_main->window, &m_main->engine);
        }
        shownDialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(shownDialog.get()));
        shownDialog->activateWindow();
        QList<int> shown;
        // The viewer is installed only after the dialog is shown, and it records every topic
        // requested.
        form_runtime::setHelpTopicViewer([&](int topic, const QPoint &) { shown << topic; });
        // Every control that Tab reaches: F1 there shows its topic; one without (an OK button
        // the dialog gives none) shows nothing.
        int withTopic = 0;
        for (QWidget *control : shownDialog->findChildren<QWidget *>()) {
            // Only controls reachable by Tab, visible in the dialog, enabled and without a focus
            // proxy are checked. This matches the controls a user can actually focus.
            if (!(control->focusPolicy() & Qt::TabFocus) ||
                !control->isVisibleTo(shownDialog.get()) || !control->isEnabled() ||
                control->focusProxy()) {
                continue;
            }
            control->setFocus(Qt::TabFocusReason);
            // Confirms the focus really reached the control before F1 is sent; otherwise the topic
            // would come from another widget.
            QCOMPARE(QApplication::focusWidget(), control);
            shown.clear();
            QTest::keyClick(control, Qt::Key_F1);
            const int topic = topicOf(control, shownDialog.get());
            // Exactly one topic is shown, the one topicOf finds. A control with no topic in its
            // chain shows nothing.
            QCOMPARE(shown, topic ? QList<int>{topic} : QList<int>{});
            withTopic += topic ? 1 : 0;
        }
        // Requires at least two focusable controls with a topic, so a dialog without help IDs
        // cannot pass by showing nothing.
        QVERIFY(withTopic >= 2);
    }
};

QTEST_MAIN(TestDialogHelp)
#include "tst_dialoghelp.moc"
