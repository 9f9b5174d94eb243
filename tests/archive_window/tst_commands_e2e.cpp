// End to end: the window driven with clicks and keys through a new archive, adds, extraction
// and deletes; the archive checked afterwards with Info-ZIP's unzip and 7-Zip.
#include "CommandTestSupport.h"

#include "dialogs/AddDirectory.h"
#include "dialogs/AddSelect.h"
#include "dialogs/ExtractDialog.h"
#include "dialogs/Filebox.h"
#include "dialogs/NewFolderPrompt.h"
#include "dialogs/NewZIP_Dialog.h"
#include "form_runtime/DirListBox.h"
#include "form_runtime/FileListBox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QTreeView>

using namespace window_test;

namespace {

// Runs an external program to completion, waiting at most 60 seconds, and returns only its
// standard output. The exit code is written back only when a pointer is passed.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode) {
        *exitCode = p.exitCode();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The names unzip -l lists (its table between the dashed lines), sorted.
QStringList unzipNames(const QString &zip) {
    QStringList names;
    bool inTable = false;
    // The listing has one dashed rule above the entries and one below. The first rule turns
    // collection on and the second ends the loop, so the totals line after it is never read.
    for (const QString &line : run("unzip", {"-l", zip}).split('\n')) {
        if (line.startsWith("---------")) {
            if (inTable) {
                break;
            }
            inTable = true;
            continue;
        }
        if (inTable) {
            // Each entry row starts with the fixed-width length, date and time columns, and the
            // name begins at column 30.
            names << line.mid(30).trimmed();
        }
    }
    // Sorted so that comparisons do not depend on the order in which the archive stores its
    // entries.
    names.sort();
    return names;
}

// Shortcuts reach the window's menu items while it is the active window.
void activate(QWidget &w) {
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Clicks the centre of the row's first cell inside the viewport, where the view receives mouse
// events. Passing Ctrl adds the row to the selection instead of replacing it.
void clickRow(Mainform &w, int row, Qt::KeyboardModifiers modifiers = {}) {
    const QPoint at = w.ListView1->visualRect(w.ListView1Items->index(row, 0)).center();
    QTest::mouseClick(w.ListView1->viewport(), Qt::LeftButton, modifiers, at);
}

// Column 0 holds the entry name and column 4 its folder, which is empty at the top level. Returns
// -1 when no row matches both.
int rowOf(Mainform &w, const QString &name, const QString &folder) {
    for (int r = 0; r < w.ListView1Items->rowCount(); ++r) {
        if (w.ListView1Items->text(r, 0) == name && w.ListView1Items->text(r, 4) == folder) {
            return r;
        }
    }
    return -1;
}

} // namespace

class CommandsEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void newArchiveAddExtractDelete() {
        CommandFixture f;
        // These 5000 bytes plus the six of notes.txt make the 5,006 bytes the status line must
        // report after step 1. skip.dat is there to show that only the picked files go in.
        f.write("files/report.txt", QByteArray(5000, 'r'));
        f.write("files/notes.txt", "notes\n");
        f.write("files/skip.dat", "not picked\n");
        f.write("tree/top.txt", "top\n");
        f.write("tree/sub/deep.txt", QByteArray(3000, 'd'));
        // An empty folder, so the archive must carry a directory entry of its own for it.
        QDir().mkpath(f.host("tree/sub/empty"));
        Mainform &w = f.w();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.StatusText, QString("Ready"));
        // Box answers are queued on this hook before each action that raises a box.
        form_runtime::MsgBoxHook boxes;

        // 1. New archive in a new folder, filled with two picked files.
        {
            DialogScript script;
            // The steps run in order as each named dialog opens. NewZIP_Dialog is listed twice
            // because it comes back once the folder prompt over it closes.
            script
                .then("NewZIP_Dialog",
                      [&](QDialog *d) {
                          auto *dialog = qobject_cast<NewZIP_Dialog *>(d);
                          dialog->Directory->setPath(f.work);
                          // The prompt opens over the dialog once this step has returned.
                          QMetaObject::invokeMethod(dialog->NeFld, "click", Qt::QueuedConnection);
                      })
                .then("NewFolderDialog2",
                      [](QDialog *d) {
                          auto *prompt = qobject_cast<dialogs::NewFolderPrompt *>(d);
                          QTest::keyClicks(prompt->NewFolderTXT, "archives");
                          QTest::mouseClick(prompt->OKButt, Qt::LeftButton);
                      })
                .then("NewZIP_Dialog",
                      [&](QDialog *d) {
                          auto *dialog = qobject_cast<NewZIP_Dialog *>(d);
                          QCOMPARE(dialog->Directory->path().toUpper(),
                                   (f.work + "archives").toUpper());
                          // The checks below show that the typed name backup.old.zip yields an
                          // archive called backup.zip.
                          QTest::keyClicks(dialog->FilenameText, "backup.old.zip");
                          QTest::mouseClick(dialog->Command1, Qt::LeftButton);
                      })
                .then("AddSelect",
                      [](QDialog *d) {
                          QTest::mouseClick(qobject_cast<AddSelect *>(d)->Command1, Qt::LeftButton);
                      })
                .then("Filebox", [&](QDialog *d) {
                    auto *box = qobject_cast<Filebox *>(d);
                    box->Dir1->setPath(f.files);
                    // Selects only the .txt entries, which leaves skip.dat out.
                    for (int i = 0; i < box->FilesBox->listCount(); ++i) {
                        box->FilesBox->setSelected(i, box->FilesBox->list(i).endsWith(".txt"));
                    }
                    QTest::mouseClick(box->add_btn, Qt::LeftButton);
                });
            QTest::mouseClick(w.NewZip_button, Qt::LeftButton);
            // On failure the message lists the dialogs that did open, in order.
            QVERIFY2(script.finished(), qPrintable(script.seen.join(',')));
        }
        const QString zip = f.host("work/archives/backup.zip");
        // The window works with backslash paths, while zip is the host path handed to the external
        // tools.
        QCOMPARE(w.MainXz->ArchivePath(), f.work + "archives\\backup.zip");
        QCOMPARE(w.windowTitle(), "Brannoway - " + (f.work + "archives\\backup.zip").toUpper());
        QCOMPARE(w.HistoryFiles[0], f.work + "archives\\backup.zip");
        // Info-ZIP's listing confirms that the two files reached the archive itself and not just
        // the window.
        QCOMPARE(unzipNames(zip), (QStringList{"notes.txt", "report.txt"}));
        // 5000 + 6 = 5006 bytes, printed with a thousands separator.
        QVERIFY(w.StatusText.startsWith("2 Files. 5,006 bytes."));

        // 2. A whole folder with its sub-folders, through its shortcut key.
        boxes.answer(vb::vbYes); // "The whole Folder of ... are you sure"
        {
            // The Yes queued just above answers the confirmation that the whole-folder add raises.
            DialogScript script;
            script.then("AddDirectory", [&](QDialog *d) {
                auto *dialog = qobject_cast<AddDirectory *>(d);
                dialog->Directory->setPath(f.winPath("tree"));
                // Clicked only when unchecked, so the box ends up checked whatever state it starts
                // in.
                if (!dialog->IncldSub->isChecked()) {
                    QTest::mouseClick(dialog->IncldSub, Qt::LeftButton);
                }
                QTest::mouseClick(dialog->OkButton, Qt::LeftButton);
            });
            activate(w);
            // Ctrl+F reaches the menu only because activate has made the window active.
            QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
            QVERIFY(script.finished());
        }
        // The folder's own name is not part of the entry names. Its sub-folders come in as entries
        // of their own, "sub/" and the empty "sub/empty/", next to the files.
        const QStringList all{"notes.txt",    "report.txt", "sub/",
                              "sub/deep.txt", "sub/empty/", "top.txt"};
        QCOMPARE(unzipNames(zip), all);
        // zipNames reads the same archive a second way, and both readers must agree.
        QCOMPARE(zipNames(zip), all);
        // Six rows, one per entry, the two folder entries included.
        QCOMPARE(w.ListView1Items->rowCount(), 6);

        // 3. Extract everything into a new folder (nothing selected), with F4.
        {
            DialogScript script;
            script
                .then("ExtractDialog",
                      [&](QDialog *d) {
                          auto *dialog = qobject_cast<ExtractDialog *>(d);
                          dialog->ExtractDirListBox->setPath(f.winPath("extract"));
                          // Queued, as in step 1, so the prompt opens after this step returns and
                          // the script can take it as its next step.
                          QMetaObject::invokeMethod(dialog->NewFolder, "click",
                                                    Qt::QueuedConnection);
                      })
                .then("NewFolderDialog",
                      [](QDialog *d) {
                          auto *prompt = qobject_cast<dialogs::NewFolderPrompt *>(d);
                          QTest::keyClicks(prompt->NewFolderTXT, "all");
                          QTest::mouseClick(prompt->OKButt, Qt::LeftButton);
                      })
                .then("ExtractDialog", [&](QDialog *d) {
                    auto *dialog = qobject_cast<ExtractDialog *>(d);
                    // Compared without regard to case, as in step 1.
                    QCOMPARE(dialog->ExtractDirListBox->path().toUpper(),
                             f.winPath("extract/all").toUpper());
                    QTest::mouseClick(dialog->OKbutton, Qt::LeftButton);
                });
            activate(w);
            // With nothing selected, F4 extracts every entry.
            QTest::keyClick(&w, Qt::Key_F4);
            QVERIFY(script.finished());
        }
        QCOMPARE(readAll(f.host("extract/all/sub/deep.txt")), QByteArray(3000, 'd'));
        QCOMPARE(readAll(f.host("extract/all/notes.txt")), QByteArray("notes\n"));
        // The empty folder entry is recreated as a directory.
        QVERIFY(QFileInfo(f.host("extract/all/sub/empty")).isDir());

        // 4. Extract a selection (two rows clicked) with the tool button.
        const int deep = rowOf(w, "deep.txt", "sub");
        const int top = rowOf(w, "top.txt", "");
        QVERIFY(deep >= 0 && top >= 0);
        clickRow(w, deep);
        clickRow(w, top, Qt::ControlModifier);
        // Ctrl on the second click keeps the first row, so two rows are selected.
        QCOMPARE(w.Items_SELECTED(), 2);
        {
            DialogScript script;
            script.then("ExtractDialog", [&](QDialog *d) {
                auto *dialog = qobject_cast<ExtractDialog *>(d);
                dialog->ExtractDirListBox->setPath(f.winPath("extract"));
                QTest::mouseClick(dialog->OKbutton, Qt::LeftButton);
            });
            QTest::mouseClick(w.Extract_Button, Qt::LeftButton);
            QVERIFY(script.finished());
        }
        // The selected entry keeps its folder under the target. notes.txt was not selected and
        // must stay out.
        QVERIFY(QFile::exists(f.host("extract/sub/deep.txt")));
        QVERIFY(QFile::exists(f.host("extract/top.txt")));
        QVERIFY(!QFile::exists(f.host("extract/notes.txt")));

        // 5. View a text entry with a double-click.
        const int notes = rowOf(w, "notes.txt", "");
        // A double-click writes the entry into a temp folder whose name carries this process id.
        // That copy is what gets opened and recorded in f.opened.
        QTest::mouseDClick(w.ListView1->viewport(), Qt::LeftButton, {},
                           w.ListView1->visualRect(w.ListView1Items->index(notes, 0)).center());
        const QString viewed = f.host("temp/brannoway-") +
                               QString::number(QCoreApplication::applicationPid()) + "/notes.txt";
        QCOMPARE(f.opened, QStringList{viewed});
        QCOMPARE(readAll(viewed), QByteArray("notes\n"));

        // 6. Delete two entries with Del after clicking them; a No first changes nothing.
        clickRow(w, rowOf(w, "report.txt", ""));
        clickRow(w, rowOf(w, "top.txt", ""), Qt::ControlModifier);
        // Answering No to the confirmation must leave every entry in place, which unzip checks
        // right after.
        boxes.answer(vb::vbNo);
        activate(w);
        QTest::keyClick(w.ListView1, Qt::Key_Delete);
        QCOMPARE(unzipNames(zip), all);
        boxes.answer(vb::vbYes);
        QTest::keyClick(w.ListView1, Qt::Key_Delete);
        // The last box asked about exactly the two selected rows.
        QCOMPARE(boxes.boxes().last().text,
                 QString("Are you sure you want to delete the 2 selected File(s)"));
        // report.txt and top.txt are gone, while the folder entries and their contents remain.
        const QStringList left{"notes.txt", "sub/", "sub/deep.txt", "sub/empty/"};
        QCOMPARE(unzipNames(zip), left);
        QCOMPARE(w.ListView1Items->rowCount(), 4);

        // The peers find the archive sound.
        int code = -1;
        // unzip -tq tests every entry and exits with 0 when all of them pass.
        run("unzip", {"-tq", zip}, &code);
        QCOMPARE(code, 0);
        // 7-Zip is checked only when its 7zz binary is on the path. Its listing may use either
        // separator.
        if (!QStandardPaths::findExecutable("7zz").isEmpty()) {
            const QString listing = run("7zz", {"l", zip}, &code);
            QCOMPARE(code, 0);
            QVERIFY(listing.contains("sub/deep.txt") || listing.contains("sub\\deep.txt"));
            run("7zz", {"t", zip}, &code);
            QCOMPARE(code, 0);
        }
        // Every answer queued during the test was taken by a box, and the window ends unlocked.
        QVERIFY(boxes.verifyAllAnswered());
        QVERIFY(w.ControlsEnabled);
    }
};

QTEST_MAIN(CommandsEndToEnd)
#include "tst_commands_e2e.moc"
