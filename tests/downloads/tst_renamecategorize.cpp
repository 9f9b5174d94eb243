// The rename dialog (which names it accepts, refuses and how it ends) and the categorize dialog
// (what it shows, stores and erases).

#include "../dialogs/DialogTestSupport.h"
#include "DownloadsTestSupport.h"

#include "downloads/Categorize.h"
#include "downloads/RenameDLG.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

using core::ZipDeclare;
using dialogtest::runModal;
using downloadtest::storeValues;
using form_runtime::MsgBoxHook;

// Tests the rename and categorize dialogs by setting ZipDeclare.RenameFileName, opening a dialog
// over an opener window, driving it with clicks, keys or set text, and checking what comes back in
// RenameFileName or in the store. Message boxes never wait for a user: a MsgBoxHook is given its
// answers in advance, and its record of the boxes shown is compared afterwards. Rename tests check
// which typed names are taken, which are refused with one OK-only message, and whether the dialog
// stays open. Categorize tests fill the store with downloadtest::file before the dialog opens,
// then compare storeValues() with what the dialog stored or erased.
class TestRenameCategorize : public QObject {
    Q_OBJECT

private slots:
    // Every test starts from a fresh program stub and a fresh store, so categories and the
    // "Default" value from one test never reach the next.
    void init() {
        m_main = dialogtest::freshProgram();
        downloadtest::freshStore();
        // The opener is a child of the main window and gets fixed geometry, so renamePlacement has
        // a known centre to measure against.
        m_opener = std::make_unique<QDialog>(&m_main->window);
        m_opener->setGeometry(300, 200, 460, 290);
        m_opener->show();
    }
    void cleanup() {
        // The opener goes first: it is a Qt child of m_main->window, and destroying the main
        // window first would delete it through its parent, leaving the unique_ptr to delete it
        // again.
        m_opener.reset();
        m_main.reset();
    }

    void renameLooks() {
        ZipDeclare.RenameFileName = "tool.zip";
        // The constructor reads the old name from RenameFileName, so it must be set before the
        // dialog is built.
        RenameDLG dialog(m_opener.get());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Rename File"));
        // No close box, system menu or min/max buttons: only Done, Cancel and the keyboard can end
        // the dialog.
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowSystemMenuHint));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(dialog.Label1->text(), QStringLiteral("Old Name:"));
        QCOMPARE(dialog.Label3->text(), QStringLiteral("tool.zip"));
        QCOMPARE(dialog.Label2->text(), QStringLiteral("New Name:"));
        QCOMPARE(dialog.NewName->text(), QString());
        QCOMPARE(dialog.Command1->text(), QStringLiteral("Done"));
        QVERIFY(dialog.Command1->isDefault());
        QCOMPARE(dialog.Command2->text(), QStringLiteral("Cancel"));
    }

    void renamePlacement() {
        ZipDeclare.RenameFileName = "tool.zip";
        RenameDLG onOpener(m_opener.get());
        const QPoint openerCentre = m_opener->frameGeometry().center();
        // A tolerance of two pixels (Manhattan distance) covers rounding when a frame of one size
        // is centred on another.
        QVERIFY((onOpener.frameGeometry().center() - openerCentre).manhattanLength() <= 2);
        // With CentredOnScreen the opener is still the parent, but the position follows the
        // primary screen, not the opener.
        RenameDLG onScreen(m_opener.get(), RenameDLG::Placement::CentredOnScreen);
        const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
        QVERIFY((onScreen.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
    }

    void renameDone_data() {
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result"); // the new name; the old one when refused
        QTest::addColumn<QString>("message");
        const QString zipFormat = "Filename must be in format <Filename>.ZIP";
        const QString exeFormat = "Filename must be in format <Filname>.EXE";
        const QString zipPlain = "Filename must be a plain file name in format <Filename>.ZIP";
        const QString exePlain = "Filename must be a plain file name in format <Filename>.EXE";
        // Accepted rows: blanks around the name are trimmed, the case of the ending is free, and
        // blanks, accents, semicolons and brackets inside the name are kept.
        QTest::newRow("blanks after") << "tool.zip"
                                      << "new.zip  "
                                      << "new.zip"
                                      << "";
        QTest::newRow("blanks before") << "tool.zip"
                                       << "   new.zip"
                                       << "new.zip"
                                       << "";
        QTest::newRow("ending in another case") << "tool.ZIP"
                                                << "New.Zip"
                                                << "New.Zip"
                                                << "";
        QTest::newRow("only the case changes") << "tool.zip"
                                               << "TOOL.ZIP"
                                               << "TOOL.ZIP"
                                               << "";
        QTest::newRow("program") << "setup.exe"
                                 << "Install Me.EXE"
                                 << "Install Me.EXE"
                                 << "";
        QTest::newRow("accents and blanks") << "tool.zip" << QString::fromUtf8("Spiel für Ä b.zip")
                                            << QString::fromUtf8("Spiel für Ä b.zip") << "";
        QTest::newRow("semicolon and brackets") << "tool.zip"
                                                << "a;b [2].zip"
                                                << "a;b [2].zip"
                                                << "";
        // The ending required depends on the old name: a .zip file must stay .ZIP and a .exe file
        // .EXE, each with its own message text, compared exactly.
        QTest::newRow("other type") << "tool.zip"
                                    << "new.exe"
                                    << "tool.zip" << zipFormat;
        // An ending with nothing before it, even once blanks are trimmed, gets the format message,
        // not the plain-name one.
        QTest::newRow("only the ending") << "setup.exe"
                                         << ".exe"
                                         << "setup.exe" << exeFormat;
        QTest::newRow("only the ending, blanks") << "setup.exe"
                                                 << " .EXE "
                                                 << "setup.exe" << exeFormat;
        QTest::newRow("no ending") << "tool.zip"
                                   << "new"
                                   << "tool.zip" << zipFormat;
        // Anything that is not one plain file name gets the plain-name message: folders with
        // either slash, a drive, a device name in any case, wildcards, reserved characters,
        // control characters, or a leading dot.
        QTest::newRow("parent folder") << "tool.zip"
                                       << "..\\..\\x.zip"
                                       << "tool.zip" << zipPlain;
        QTest::newRow("sub-folder") << "tool.zip"
                                    << "sub\\x.zip"
                                    << "tool.zip" << zipPlain;
        QTest::newRow("slash") << "tool.zip"
                               << "../x.zip"
                               << "tool.zip" << zipPlain;
        QTest::newRow("drive") << "tool.zip"
                               << "C:x.zip"
                               << "tool.zip" << zipPlain;
        QTest::newRow("full path") << "setup.exe"
                                   << "C:\\WINDOWS\\x.exe"
                                   << "setup.exe" << exePlain;
        QTest::newRow("device") << "tool.zip"
                                << "CON.zip"
                                << "tool.zip" << zipPlain;
        QTest::newRow("device, any case") << "setup.exe"
                                          << "com1.EXE"
                                          << "setup.exe" << exePlain;
        QTest::newRow("star") << "tool.zip"
                              << "*.zip"
                              << "tool.zip" << zipPlain;
        QTest::newRow("question mark") << "tool.zip"
                                       << "a?.zip"
                                       << "tool.zip" << zipPlain;
        QTest::newRow("pipe and angle") << "tool.zip"
                                        << "a|<b>.zip"
                                        << "tool.zip" << zipPlain;
        QTest::newRow("quote") << "tool.zip"
                               << "a\"b.zip"
                               << "tool.zip" << zipPlain;
        QTest::newRow("control character") << "tool.zip"
                                           << "a\tb.zip"
                                           << "tool.zip" << zipPlain;
        QTest::newRow("hidden") << "tool.zip"
                                << ".x.zip"
                                << "tool.zip" << zipPlain;
        // The host takes names of up to 255 bytes (UTF-8); the rename itself could never be done.
        QTest::newRow("longer than the host takes") << "tool.zip" << QString(260, u'x') + ".zip"
                                                    << "tool.zip" << zipPlain;
        // The limit is 255 UTF-8 bytes: 252 x's plus ".exe" makes 256 and is refused; 251 plus
        // ".exe" makes exactly 255 and is taken.
        QTest::newRow("just over the limit") << "setup.exe" << QString(252, u'x') + ".exe"
                                             << "setup.exe" << exePlain;
        QTest::newRow("just at the limit")
            << "setup.exe" << QString(251, u'x') + ".exe" << QString(251, u'x') + ".exe"
            << "";
        // An é is two UTF-8 bytes, so 251 of them plus ".zip" is 255 characters but 506 bytes, and
        // is refused.
        QTest::newRow("at the limit in characters, over it in bytes")
            << "tool.zip" << QString(251, u'\u00e9') + ".zip"
            << "tool.zip" << zipPlain;
        // An empty or blank name, or an old name that is no ZIP or EXE, changes nothing and shows
        // no box; the dialog stays open.
        QTest::newRow("empty: nothing") << "tool.zip"
                                        << ""
                                        << "tool.zip"
                                        << "";
        QTest::newRow("blank: nothing") << "setup.exe"
                                        << "    "
                                        << "setup.exe"
                                        << "";
        QTest::newRow("old name of no download type: nothing") << "readme.txt"
                                                               << "new.zip"
                                                               << "readme.txt"
                                                               << "";
    }
    void renameDone() {
        QFETCH(QString, oldName);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        QFETCH(QString, message);
        MsgBoxHook boxes;
        // An answer is queued only when a refusal is expected, so the box count below also proves
        // that accepted names show no box.
        if (!message.isEmpty()) {
            boxes.answer(vb::vbOK);
        }
        ZipDeclare.RenameFileName = oldName;
        RenameDLG dialog(m_opener.get());
        dialog.show();
        // The text is set directly rather than typed, so rows with control characters or hundreds
        // of characters reach the check unchanged.
        dialog.NewName->setText(typed);
        QTest::mouseClick(dialog.Command1, Qt::LeftButton);
        QCOMPARE(ZipDeclare.RenameFileName, result);
        // Visibility follows from whether the name changed, so no row may accept a name equal to
        // its old one.
        QCOMPARE(dialog.isVisible(), result == oldName); // refused: the dialog stays open
        QCOMPARE(boxes.boxes().size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QCOMPARE(boxes.boxes()[0].text, message);
            QCOMPARE(boxes.boxes()[0].buttons, vb::vbOKOnly); // no icon
        }
    }

    // Done is the default button, so Return takes the name; Cancel, Esc and closing the window all
    // keep the old name.
    void renameEnterAndCancel_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("result");
        QTest::newRow("Enter is Done") << "enter"
                                       << "new.zip";
        QTest::newRow("Cancel") << "cancel"
                                << "tool.zip";
        QTest::newRow("Esc") << "esc"
                             << "tool.zip";
        QTest::newRow("closed by the window manager") << "close"
                                                      << "tool.zip";
    }
    void renameEnterAndCancel() {
        QFETCH(QString, how);
        QFETCH(QString, result);
        ZipDeclare.RenameFileName = "tool.zip";
        RenameDLG dialog(m_opener.get());
        // Keys are typed for real here, so the default button and Esc go through the dialog's own
        // key handling.
        runModal(dialog, [&] {
            QTest::keyClicks(dialog.NewName, "new.zip");
            if (how == "enter") {
                QTest::keyClick(dialog.NewName, Qt::Key_Return);
            } else if (how == "cancel") {
                QTest::mouseClick(dialog.Command2, Qt::LeftButton);
            } else if (how == "esc") {
                QTest::keyClick(dialog.NewName, Qt::Key_Escape);
            } else {
                // close() stands in for the window manager's close request.
                dialog.close();
            }
        });
        QCOMPARE(ZipDeclare.RenameFileName, result);
    }

    // A name longer than the host takes, typed whole into the box (which cuts nothing) and
    // given with Enter: refused with the plain-name message, the dialog staying open for
    // another name.
    void renameRefusesATypedNameTooLong() {
        ZipDeclare.RenameFileName = "tool.zip";
        const QString tooLong = QString(260, u'x') + ".zip";
        MsgBoxHook boxes;
        boxes.answer(vb::vbOK);
        bool stayedOpen = false;
        RenameDLG dialog(m_opener.get());
        runModal(dialog, [&] {
            QTest::keyClicks(dialog.NewName, tooLong);
            // This proves the line edit has no length cap: all 264 characters arrive, so the
            // refusal comes from Done's check, not from the box.
            QCOMPARE(dialog.NewName->text(), tooLong);
            QTest::keyClick(dialog.NewName, Qt::Key_Return);
            // Checked while the dialog is still running, before Cancel closes it and lets runModal
            // return.
            stayedOpen = dialog.isVisible();
            QTest::mouseClick(dialog.Command2, Qt::LeftButton);
        });
        QVERIFY(stayedOpen);
        QCOMPARE(form_runtime::textsOf(boxes.boxes()),
                 QStringList{"Filename must be a plain file name in format <Filename>.ZIP"});
        QCOMPARE(ZipDeclare.RenameFileName, QStringLiteral("tool.zip"));
    }

    void categorizeLooks() {
        // Four files in store order; "tools " differs from "Tools" only in case and a trailing
        // blank.
        downloadtest::file("b.zip", "Tools");
        downloadtest::file("a.zip", "Games");
        downloadtest::file("c.zip", "tools ");
        downloadtest::file("d.zip", "Apps");
        ZipDeclare.RenameFileName = "a.zip";
        Categorize dialog(m_opener.get());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Categorize"));
        QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint));
        QCOMPARE(dialog.SelFile->text(), QStringLiteral("Name : a.zip"));
        QCOMPARE(dialog.Label3->text(), QStringLiteral("New Category:"));
        QVERIFY(dialog.Category->isEditable());
        // The box starts empty even though a.zip is already filed under Games: the current
        // category appears only in CurrCategory.
        QCOMPARE(dialog.Category->currentText(), QString());
        QStringList items;
        for (int i = 0; i < dialog.Category->count(); ++i) {
            items << dialog.Category->itemText(i);
        }
        // The list drops entries differing only in case or surrounding blanks and keeps the first
        // spelling in store order, so "tools " vanishes behind "Tools".
        QCOMPARE(items, (QStringList{"Tools", "Games", "Apps"})); // store order, each once
        QVERIFY(dialog.Accept->isDefault());
        QCOMPARE(dialog.Cancel->text(), QStringLiteral("Cancel"));
    }

    void categorizeShowsTheCurrentCategory_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("shown");
        // The file is matched ignoring case but not blanks, and the stored category is shown
        // untrimmed; a missing or blank category shows <None>.
        QTest::newRow("filed") << "Games"
                               << "a.zip"
                               << "Current Category: Games";
        QTest::newRow("as stored") << " Games "
                                   << "a.zip"
                                   << "Current Category:  Games ";
        QTest::newRow("another case") << "Games"
                                      << "A.ZIP"
                                      << "Current Category: Games";
        QTest::newRow("blanks around the file: another file") << "Games"
                                                              << "  a.zip "
                                                              << "Current Category: <None>";
        QTest::newRow("not filed") << ""
                                   << "a.zip"
                                   << "Current Category: <None>";
        QTest::newRow("blank category") << "   "
                                        << "a.zip"
                                        << "Current Category: <None>";
        QTest::newRow("another file") << "Games"
                                      << "b.zip"
                                      << "Current Category: <None>";
    }
    void categorizeShowsTheCurrentCategory() {
        QFETCH(QString, stored);
        QFETCH(QString, file);
        QFETCH(QString, shown);
        if (!stored.isEmpty()) {
            // An empty row files nothing, so the dialog finds no entry for a.zip at all.
            downloadtest::file("a.zip", stored);
        }
        ZipDeclare.RenameFileName = file;
        Categorize dialog(m_opener.get());
        QCOMPARE(dialog.CurrCategory->text(), shown);
    }

    void categorizeAccept_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        // 0 means no confirmation box is expected and no answer is queued.
        QTest::addColumn<int>("answer"); // 0: no question
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("closes");
        // The expected lists follow storeValues() order: a file filed before the dialog opens
        // comes before the Default=None that opening writes.
        QTest::newRow("trimmed") << ""
                                 << "  Games " << 0 << QStringList{"Default=None", "a.zip=Games"}
                                 << true;
        QTest::newRow("replaced") << "Games"
                                  << "Tools" << 0 << QStringList{"a.zip=Tools", "Default=None"}
                                  << true;
        QTest::newRow("<none> is a category")
            << ""
            << "<none>" << 0 << QStringList{"Default=None", "a.zip=<none>"} << true;
        QTest::newRow("erased, empty box")
            << "Games"
            << "" << vb::vbYes << QStringList{"Default=None"} << true;
        QTest::newRow("erased, <None>")
            << "Games"
            << " <None> " << vb::vbYes << QStringList{"Default=None"} << true;
        // Answering No keeps the category and leaves the dialog open for another choice.
        QTest::newRow("not erased: No")
            << "Games"
            << "" << vb::vbNo << QStringList{"a.zip=Games", "Default=None"} << false;
        // With nothing filed, the question is still asked, but Yes stores nothing and the dialog
        // stays open.
        QTest::newRow("nothing to erase: stays open")
            << ""
            << "<None>" << vb::vbYes << QStringList{"Default=None"} << false;
    }
    void categorizeAccept() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QStringList, after);
        QFETCH(bool, closes);
        if (!before.isEmpty()) {
            downloadtest::file("a.zip", before);
        }
        MsgBoxHook boxes;
        if (answer) {
            boxes.answer(answer);
        }
        ZipDeclare.RenameFileName = "a.zip";
        Categorize dialog(m_opener.get());
        dialog.show();
        // The combo box is editable, so the category is given as edit text rather than chosen from
        // the list.
        dialog.Category->setEditText(typed);
        QTest::mouseClick(dialog.Accept, Qt::LeftButton);
        QCOMPARE(storeValues(), after);
        QCOMPARE(dialog.isVisible(), !closes);
        if (answer) {
            QCOMPARE(boxes.boxes().size(), 1);
            QCOMPARE(boxes.boxes()[0].text,
                     QStringLiteral("If you choose to continue the Category assigned to this "
                                    "File(if any) will be erased. Are you sure you wish to "
                                    "continue?"));
            QCOMPARE(boxes.boxes()[0].buttons, vb::vbYesNo);
        }
    }

    void categorizeByKeyboardAndCancel_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("Enter is Accept") << "enter" << QStringList{"Default=None", "a.zip=Apps"};
        QTest::newRow("Cancel") << "cancel" << QStringList{"Default=None"};
        QTest::newRow("Esc") << "esc" << QStringList{"Default=None"};
        QTest::newRow("close box") << "close" << QStringList{"Default=None"};
    }
    void categorizeByKeyboardAndCancel() {
        QFETCH(QString, how);
        QFETCH(QStringList, after);
        ZipDeclare.RenameFileName = "a.zip";
        Categorize dialog(m_opener.get());
        runModal(dialog, [&] {
            QTest::keyClicks(dialog.Category, "Apps");
            if (how == "enter") {
                // Accept is the default button, so Return in the combo box stores the typed
                // category.
                QTest::keyClick(dialog.Category, Qt::Key_Return);
            } else if (how == "cancel") {
                QTest::mouseClick(dialog.Cancel, Qt::LeftButton);
            } else if (how == "esc") {
                QTest::keyClick(dialog.Category, Qt::Key_Escape);
            } else {
                dialog.close();
            }
        });
        QCOMPARE(storeValues(), after);
    }

    void categorizeStoreFailureIsReportedAndCloses() {
        // With the store damaged, both the dialog's own writes and its reads fail.
        downloadtest::damageStore();
        MsgBoxHook boxes;
        // One OK is queued per expected box: one from opening, one from Accept.
        for (int i = 0; i < 2; ++i) {
            boxes.answer(vb::vbOK);
        }
        ZipDeclare.RenameFileName = "a.zip";
        Categorize dialog(m_opener.get()); // writing "Default" and reading fail: one box
        dialog.show();
        // A failed read leaves the file unfiled, so the label shows <None>.
        QCOMPARE(dialog.CurrCategory->text(), QStringLiteral("Current Category: <None>"));
        dialog.Category->setEditText("Games");
        QTest::mouseClick(dialog.Accept, Qt::LeftButton); // writing the category fails
        // A failed write still closes the dialog instead of keeping it open for another try.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(boxes.boxes().size(), 2);
        for (const auto &box : boxes.boxes()) {
            // Both boxes give the same text, built from the Damaged kind and the current user's
            // hive file.
            QCOMPARE(box.text, downloads::StoreFailureText(
                                   platform::SettingsStoreFailure::Kind::Damaged,
                                   platform::hiveFilePath(platform::HKEY_CURRENT_USER)));
        }
    }

private:
    // Owns the main window that parents m_opener, which is why cleanup resets m_opener first.
    std::unique_ptr<dialogtest::MainWindowStub> m_main;
    std::unique_ptr<QDialog> m_opener;
};

QTEST_MAIN(TestRenameCategorize)
#include "tst_renamecategorize.moc"
