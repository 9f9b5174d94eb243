// Filing a download under a category: the two boxes filled from the store, and what closing
// the window files, replaces or removes.
#include "KestrovaTestSupport.h"

#include <QLabel>

using core::ZipDeclare;
using namespace kestrovatest;

namespace {

// Writes one name=category entry into the category store exactly as the window files it. Tests use
// it to seed the store before the window loads.
void file(const QString &name, const QString &category) {
    platform::SaveSetting("Brannoway", "Categorys", name, category);
}

// Returns the item texts in index order, so a whole box can be checked with one QCOMPARE against a
// list.
QStringList items(const QComboBox *box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) {
        out << box->itemText(i);
    }
    return out;
}

} // namespace

// init() gives each test a fresh machine and a new download folder, so entries seeded or filed by
// one test never reach the next.
class TestCategories : public QObject {
    Q_OBJECT

    Downloads *m_downloads = nullptr;

    // The file goes into the user's download folder: a one-entry archive for a .zip name, a short
    // file for anything else. It is loaded by its quoted Windows path, so a name with blanks stays
    // one word. A failing QVERIFY here leaves only this helper, and the test is still marked
    // failed.
    void load(Run &run, const QString &name) {
        if (name.endsWith(".zip")) {
            makeZip(m_downloads->hostPath(name), {"a.txt=alpha"});
        } else {
            writeHostFile(m_downloads->hostPath(name), "MZ");
        }
        QVERIFY(run.load('"' + m_downloads->winPath(name) + '"'));
    }

private slots:
    void init() {
        freshMachine();
        // Deleted and reset to null in cleanup(), so each test gets its own download folder.
        m_downloads = new Downloads;
    }
    void cleanup() {
        delete m_downloads;
        m_downloads = nullptr;
    }

    // The five entries reduce to three categories once case and trailing blanks are ignored:
    // "Games"/"games ", "Tools" and "none"/"NONE". Both boxes expect just "Games" and "Tools". So
    // the refill keeps one spelling per category, here a.zip's "Games" rather than "games ", and
    // drops every spelling of "none".
    void bothBoxesListEachCategoryOnce() {
        file("a.zip", "Games");
        file("b.zip", "games ");
        file("c.exe", "none");
        file("d.zip", "Tools");
        file("e.zip", "NONE");
        Run run;
        load(run, "x.zip");
        for (const QComboBox *box : {run.helper->CategoryZ, run.helper->CategoryE}) {
            QCOMPARE(items(box), (QStringList{"Games", "Tools"}));
            // The list has items, yet nothing is preselected. Closing at once therefore files
            // nothing.
            QCOMPARE(box->currentText(), QString());
            QVERIFY(box->isEditable());
        }
        // Loading only reads the store: every seeded entry is still there, with its own spelling
        // and blanks.
        QCOMPARE(storeValues(), (QStringList{"a.zip=Games", "b.zip=games ", "c.exe=none",
                                             "d.zip=Tools", "e.zip=NONE"}));
        // Loading writes "None" under the "Default" key of the same store. storeValues() does not
        // list that key, as the comparison just above shows.
        QVERIFY(platform::GetSetting("Brannoway", "Categorys", "Default") == "None");
    }

    // Each row may seed an earlier entry for the file, types into the box of the file's type, then
    // closes the window. "after" is the whole store once the window has gone.
    void closingFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("before"); // the file's category before; "" for none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("after");
        // Blanks alone trim to empty, so this row behaves like an empty box: nothing is filed.
        QTest::newRow("nothing typed: nothing filed") << "x.zip"
                                                      << ""
                                                      << "   " << QStringList();
        QTest::newRow("typed with blanks: filed trimmed")
            << "x.zip"
            << ""
            << "  Games " << QStringList{"x.zip=Games"};
        QTest::newRow("a program, in its own box")
            << "setup.exe"
            << ""
            << "Installers" << QStringList{"setup.exe=Installers"};
        // A typed category overwrites the entry rather than adding a second one for the same name.
        QTest::newRow("replaces the category it had") << "x.zip"
                                                      << "Old"
                                                      << "New" << QStringList{"x.zip=New"};
        // "<None>" deletes the entry. With no entry, as in the next row, it writes nothing, even
        // when surrounded by blanks.
        QTest::newRow("<None> removes it") << "x.zip"
                                           << "Old"
                                           << "<None>" << QStringList();
        QTest::newRow("<None> without an entry changes nothing") << "x.zip"
                                                                 << ""
                                                                 << " <None> " << QStringList();
        // An empty box is not taken as "remove": the earlier "Old" entry survives the close.
        QTest::newRow("an empty box keeps what it had") << "x.zip"
                                                        << "Old"
                                                        << "" << QStringList{"x.zip=Old"};
    }
    void closingFiles() {
        QFETCH(QString, name);
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(QStringList, after);
        if (!before.isEmpty()) {
            file(name, before);
        }
        Run run;
        load(run, name);
        // The box is chosen by the ending: CategoryZ for .zip, CategoryE otherwise. The other box
        // also gets text, and "from the hidden box" never appears in "after", so only the box of
        // the file's type is filed.
        QComboBox *box = name.endsWith(".zip") ? run.helper->CategoryZ : run.helper->CategoryE;
        QComboBox *other =
            box == run.helper->CategoryZ ? run.helper->CategoryE : run.helper->CategoryZ;
        other->setEditText("from the hidden box");
        box->setEditText(typed);
        // Closing through the close box runs the same filing that the buttons run.
        run.helper->close(); // the close box
        QVERIFY(!run.helper->isVisible());
        QCOMPARE(storeValues(), after);
    }

    // Only a download in the download folder of its type is filed: the browser lists those
    // folders, and the bare name of a file elsewhere would file every later download of that
    // name. Elsewhere the boxes are greyed, and nothing is filed whatever they hold.
    void filedOnlyInItsDownloadFolder_data() {
        // "downloads" is the user's download folder. "folder" is the type's own download folder
        // (ZipFolder or ExeFolder). Copying moves a file into its folder, so it is filed.
        // "/install" works where the file lies, so a file in "downloads" stays outside and is not
        // filed.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("where"); // "downloads" (the browser's folder) or "folder"
        QTest::addColumn<bool>("install");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("filed");
        QTest::newRow("copied into the folder") << "x.zip"
                                                << "downloads" << false << true << true;
        QTest::newRow("/install outside the folders") << "x.zip"
                                                      << "downloads" << true << true << false;
        QTest::newRow("/install on a program outside the folders")
            << "setup.exe"
            << "downloads" << true << true << false;
        QTest::newRow("/install on a file in its folder") << "x.zip"
                                                          << "folder" << true << true << true;
        QTest::newRow("not copied, outside the folders") << "x.zip"
                                                         << "downloads" << false << false << false;
        QTest::newRow("not copied, lying in its folder") << "setup.exe"
                                                         << "folder" << false << false << true;
    }
    void filedOnlyInItsDownloadFolder() {
        QFETCH(QString, name);
        QFETCH(QString, where);
        QFETCH(bool, install);
        QFETCH(bool, copy);
        QFETCH(bool, filed);
        const bool zip = name.endsWith(".zip");
        // Whether the load copies the file into its type's folder is read from CopyZIP or CopyEXE.
        setting("Kestrova", zip ? "CopyZIP" : "CopyEXE", copy ? "true" : "false");
        const QString hostPath = where == "downloads" ? m_downloads->hostPath(name)
                                                      : host((zip ? ZipFolder : ExeFolder) + name);
        if (zip) {
            makeZip(hostPath, {"a.txt=alpha"});
        } else {
            writeHostFile(hostPath, "MZ");
        }
        Run run;
        QVERIFY(
            run.load('"' + platform::toWindowsPath(hostPath) + '"' + (install ? " /install" : "")));
        QComboBox *box = zip ? run.helper->CategoryZ : run.helper->CategoryE;
        // Waits for the window to show, so the real clicks and keys below reach enabled widgets.
        QVERIFY(QTest::qWaitForWindowExposed(run.helper.get()));
        QCOMPARE(box->isEnabled(), filed);
        // The label beside the box is greyed together with it: Label1 for archives, Label2 for
        // programs.
        QCOMPARE((zip ? run.helper->Label1 : run.helper->Label2)->isEnabled(), filed);
        if (filed) {
            QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
            QTest::keyClicks(box->lineEdit(), "Games");
        } else {
            box->setEditText("Games"); // no typing reaches a greyed box
        }
        // RunBnwy for archives and Command2 for programs both close the window and file, as the
        // visibility check that follows confirms.
        QTest::mouseClick(zip ? run.helper->RunBnwy : run.helper->Command2, Qt::LeftButton);
        QVERIFY(!run.helper->isVisible());
        QCOMPARE(storeValues(), filed ? QStringList{name + "=Games"} : QStringList());
    }

    // The list holds "Games" then "Tools", so index 1 picks "Tools". A choice from the list is
    // filed just like typed text.
    void chosenFromTheList() {
        file("a.zip", "Games");
        file("b.zip", "Tools");
        Run run;
        load(run, "x.zip");
        run.helper->CategoryZ->setCurrentIndex(1);
        run.helper->close();
        QCOMPARE(storeValues(), (QStringList{"a.zip=Games", "b.zip=Tools", "x.zip=Tools"}));
    }

    // The rename question is answered Yes and the rename dialog is given the new name. The entry
    // is keyed by "Better Name.zip", and x.zip is never filed.
    void renamedDownloadFiledUnderItsNewName() {
        setting("Kestrova", "RenameOption", "true");
        Run run;
        run.boxes.answer(vb::vbYes);
        RenameAnswers rename({"Better Name.zip"});
        load(run, "x.zip");
        run.helper->CategoryZ->setEditText("Games");
        QTest::mouseClick(run.helper->RunBnwy, Qt::LeftButton);
        QCOMPARE(storeValues(), QStringList{"Better Name.zip=Games"});
    }

    void unreadableStoreIsReportedAndTheWindowComes() {
        // Overwrites the current user's hive with text that is not a hive, so both writing and
        // reading the store fail.
        QFile hive(platform::hiveFilePath(platform::HKEY_CURRENT_USER));
        QVERIFY(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hive.write("not a registry hive\r\n");
        hive.close();
        Run run;
        run.boxes.answer(vb::vbOK);
        load(run, "x.zip");
        // Named once, for the "Default" write and the read of the refill.
        QCOMPARE(run.texts(), QStringList{downloads::StoreFailureText(
                                  platform::SettingsStoreFailure::Kind::Damaged,
                                  platform::hiveFilePath(platform::HKEY_CURRENT_USER))});
        // The refill could not read the store, so the box stays empty. The empty run.ends shows
        // that the window still came up rather than ending.
        QCOMPARE(run.helper->CategoryZ->count(), 0);
        QVERIFY(run.ends.isEmpty());
    }
};

QTEST_MAIN(TestCategories)
#include "tst_categories.moc"
