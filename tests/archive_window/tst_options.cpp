// The window's options, about and setup commands: each dialog opens inside the always-on-top
// bracket (menu and Ctrl+S) but the setup screen, the padlock follows the dialog, encryption set
// there reaches the archive, and a stored password that cannot be read stops every add.
#include "CommandTestSupport.h"

#include "core/NewOptions.h"
#include "dialogs/AboutBox.h"
#include "dialogs/Filebox.h"
#include "form_runtime/MsgBox.h"

#include "form_runtime/DirListBox.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>

using namespace window_test;

namespace {

// The picker step: shows folder, selects every file and adds.
DialogScript::Code pickAll(const QString &folder) {
    // The returned step keeps its own copy of the folder because it runs later, when the picker
    // opens; pointing Dir1 at the folder before Add_ALL makes the add take every file in it.
    return [folder](QDialog *d) {
        auto *box = qobject_cast<Filebox *>(d);
        QVERIFY(box);
        box->Dir1->setPath(folder);
        QTest::mouseClick(box->Add_ALL, Qt::LeftButton);
    };
}

// The encryption flag of every entry of an archive, as Python's zipfile reads it.
QStringList encryptedFlags(const QString &hostPath) {
    QProcess p;
    // Arguments after the -c script reach it as sys.argv[1:], so the archive path is sys.argv[1];
    // bit 0 of a ZIP entry's general-purpose flags marks it encrypted, so each line reads like
    // "secret.txt 1".
    p.start("python3", {"-c",
                        "import sys, zipfile\n"
                        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                        "    print(i.filename, i.flag_bits & 1)\n",
                        hostPath});
    // Waits at most 30 seconds; if python3 fails to start or never finishes, the output is empty
    // and the caller's comparison fails.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Each private slot is a test run by QTEST_MAIN below; a slot ending in _data supplies the rows
// for the slot of the same name.
class OptionsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void optionsOpenInsideTheBracket_data() {
        QTest::addColumn<bool>("shortcut");
        QTest::newRow("menu item") << false;
        QTest::newRow("Ctrl+S") << true;
    }
    // The window has to be shown and active for the Ctrl+S key click to reach its shortcut;
    // always-on-top is switched on first so the test can see it lifted while the dialog is open
    // and put back afterwards.
    void optionsOpenInsideTheBracket() {
        QFETCH(bool, shortcut);
        CommandFixture f;
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        f.w().activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == &f.w());
        f.menu("AlwaysOnTop", 45)->trigger();
        QVERIFY(f.w().isTopmost());
        QCOMPARE(f.menu("options", 15)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        // Starts true so the check after the dialog fails unless the step actually ran and saw the
        // window no longer on top.
        bool topmostInside = true;
        DialogScript script;
        script.then("NewOptions", [&](QDialog *d) {
            topmostInside = f.w().isTopmost();
            QCOMPARE(d->windowTitle(), QStringLiteral("Brannoway Options"));
            QTest::keyClick(d, Qt::Key_Escape);
        });
        if (shortcut) {
            QTest::keyClick(&f.w(), Qt::Key_S, Qt::ControlModifier);
        } else {
            f.menu("options", 15)->trigger();
        }
        // QTRY_VERIFY keeps the event loop running until the script's step has run or the timeout
        // passes.
        QTRY_VERIFY(script.finished());
        QVERIFY(!topmostInside);
        QVERIFY(f.w().isTopmost());
        QVERIFY(!f.w().findChild<NewOptions *>()); // made afresh each time
    }

    void aboutOpensInsideTheBracketWithTheWindowsFrames() {
        CommandFixture f;
        f.w().show();
        f.menu("AlwaysOnTop", 45)->trigger();
        bool topmostInside = true;
        QImage firstTick;
        DialogScript script;
        script.then("AboutBox", [&](QDialog *d) {
            topmostInside = f.w().isTopmost();
            auto *box = qobject_cast<AboutBox *>(d);
            QVERIFY(box);
            // Calling the timer slot once by hand advances the animation one tick, so the frame
            // captured does not depend on real timer firings.
            box->Timer2_Timer();
            firstTick = box->AnimationPicture->pixmap().toImage();
            QTest::mouseClick(box->Command1, Qt::LeftButton);
        });
        f.menu("about", 123)->trigger();
        QTRY_VERIFY(script.finished());
        QVERIFY(!topmostInside);
        QVERIFY(f.w().isTopmost());
        QCOMPARE(firstTick, f.w().ImageList1.at(1).toImage()); // frame 2
    }

    // Setup Brannoway... opens the setup screen with the window left on top; the hidden Copy
    // Brannoway to Disks... opens the drive choice inside the bracket.
    void setupScreenAndDiskCopier() {
        CommandFixture f;
        f.w().show();
        f.menu("AlwaysOnTop", 45)->trigger();
        QCOMPARE(f.menu("SetupComponents", 313)->text(), QStringLiteral("Setup Brannoway..."));
        QAction *copy = f.menu("CopyBW", 1367);
        QCOMPARE(copy->text(), QStringLiteral("Copy Brannoway to Disks..."));
        // The copy command is hidden from the menu, but triggering its action still runs it.
        QVERIFY(!copy->isVisible());

        QStringList seen;
        QList<bool> topmostInside;
        DialogScript script;
        // Steps run in the order given, one per dialog; each records the title and whether the
        // window was on top while that dialog was open.
        script.then("SetupOptional", [&](QDialog *d) {
            seen << d->windowTitle();
            topmostInside << f.w().isTopmost();
            d->close();
        });
        script.then("CopyDisks", [&](QDialog *d) {
            seen << d->windowTitle();
            topmostInside << f.w().isTopmost();
            d->close();
        });
        f.menu("SetupComponents", 313)->trigger();
        copy->trigger();
        QTRY_VERIFY(script.finished());
        QCOMPARE(seen, (QStringList{"Setup Optional Components", "Copy Brannoway"}));
        // The setup screen leaves the window on top while it is open, the drive choice lifts it,
        // and both end with the window on top again.
        QCOMPARE(topmostInside, (QList<bool>{true, false}));
        QVERIFY(f.w().isTopmost());
    }

    void padlockAndEncryptionFollowTheDialog() {
        CommandFixture f;
        f.write("files/secret.txt", "classified\n");
        f.open("work/locked.zip");
        QVERIFY(f.w().Encrypting->pixmap().isNull());
        {
            DialogScript script;
            script.then("NewOptions", [](QDialog *d) {
                auto *dialog = qobject_cast<NewOptions *>(d);
                // Tab index 1 holds the encryption controls; choosing Don't Save still applies
                // encryption and the password to this session, as the padlock check and the
                // encrypted entry below show.
                dialog->TabStrip1->setCurrentIndex(1);
                dialog->Encrypt->click();
                QTest::keyClicks(dialog->PasswordText, QStringLiteral("my pass"));
                dialog->DontSave->click();
            });
            f.w().Options_Click();
            // A plain QVERIFY is used because the test expects Options_Click to have finished with
            // the dialog by the time it returns.
            QVERIFY(script.finished());
        }
        QCOMPARE(f.w().Encrypting->pixmap().toImage(), Mainform::resourceIcon(103).toImage());
        {
            DialogScript script;
            script.then("Filebox", pickAll(f.files));
            f.w().AddFile_button->click();
            QVERIFY(script.finished());
        }
        // The 1 after the name is the encryption bit, so the add used the password typed in the
        // dialog.
        QCOMPARE(encryptedFlags(f.host("work/locked.zip")), QStringList{"secret.txt 1"});

        DialogScript script;
        script.then("NewOptions", [](QDialog *d) {
            auto *dialog = qobject_cast<NewOptions *>(d);
            // Encrypt was left on by the first visit, so this click turns it off; closing with the
            // close box must apply that, clearing both the padlock and the engine's entry
            // password.
            dialog->Encrypt->click();
            dialog->close(); // the close box, like Don't Save
        });
        f.w().Options_Click();
        QVERIFY(script.finished());
        QVERIFY(f.w().Encrypting->pixmap().isNull());
        QCOMPARE(f.w().MainXz->EntryPassword(), QString());
    }

    void unreadableStoredPasswordStopsEveryAdd_data() {
        QTest::addColumn<QString>("add");
        QTest::newRow("Add") << "Add";
        QTest::newRow("Update") << "Update";
        QTest::newRow("whole folder or drive") << "Folder";
        QTest::newRow("drop") << "Drop";
        QTest::newRow("command line") << "CommandLine";
    }
    void unreadableStoredPasswordStopsEveryAdd() {
        QFETCH(QString, add);
        CommandFixture f;
        f.write("files/a.txt");
        QVERIFY(makeZip(f.host("work/kept.zip"), {"a.txt=10", "b.txt=20"}));
        f.open("work/kept.zip");
        const QByteArray before = readAll(f.host("work/kept.zip"));
        // Encryption on while the stored password cannot be read: the state in which every add
        // route must refuse before touching the archive or opening a dialog.
        auto &zd = core::ZipDeclare;
        zd.ProgramOptions.EncryptFiles = true;
        zd.ProgramOptions.Password.clear();
        zd.PasswordUnreadable = true;

        form_runtime::MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        DialogScript noDialog; // any dialog fails the test
        if (add == QLatin1String("Add")) {
            f.w().AddFile_button->click();
        } else if (add == QLatin1String("Update")) {
            f.w().MNUUpdate_Click();
        } else if (add == QLatin1String("Folder")) {
            f.w().Menu("MNUAddDirectory", 7)->trigger();
        } else if (add == QLatin1String("Drop")) {
            // Fills the drag-and-drop globals as a drop would, with a count of one file, and
            // raises FilesDropped so the drop timer takes the drop.
            core::OLEDragandDrop.DroppedFiles = QStringList{f.winPath("files/a.txt"), QString()};
            core::OLEDragandDrop.DroppedFileCount = 1;
            zd.FilesDropped = true;
            f.w().DropHandler_Timer();
            // The drop is consumed even though the add was refused.
            QVERIFY(!zd.FilesDropped);
        } else {
            f.w().CommandLineFiles = f.winPath("files/a.txt") + "\r";
            f.w().DropHandler_Timer();
            QVERIFY(f.w().CommandLineFiles.isEmpty()); // not asked again at the next tick
        }
        // Exactly one message and unchanged archive bytes show that every route stops at the same
        // check before any part of the add runs; the controls are enabled again afterwards.
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text,
                 QStringLiteral("The stored password could not be read; set it again in Options."));
        QVERIFY(noDialog.seen.isEmpty());
        QCOMPARE(readAll(f.host("work/kept.zip")), before);
        QVERIFY(f.w().ControlsEnabled);
    }
};

// QTEST_MAIN supplies main(), creating the application object and running every slot of
// OptionsWindowTest.
QTEST_MAIN(OptionsWindowTest)
#include "tst_options.moc"
