// The drop timer: files dropped on the window, files named on the command line, and the
// extraction "/EXTRACT" asks for.
#include "CommandTestSupport.h"

#include "dialogs/ExtractDialog.h"
#include "dialogs/NewZIP_Dialog.h"
#include "form_runtime/DirListBox.h"

#include <QDirIterator>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

using namespace window_test;

namespace {

// Drops host files on the window as a file manager does (text/uri-list), through the events a
// real drag and drop delivers.
void dropFiles(QWidget *target, const QStringList &hostPaths) {
    // Builds the uri-list payload from the host paths. Then it sends enter, move and drop in the
    // order a real drag delivers them, straight to target and without a drag loop.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &path : hostPaths) {
        urls << QUrl::fromLocalFile(path);
    }
    mime.setUrls(urls);
    QVERIFY(mime.hasFormat("text/uri-list"));
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// The new-archive step: names the archive in folder and accepts.
DialogScript::Code newArchive(const QString &folder, const QString &name) {
    // The lambda holds copies of folder and name, so the step stays valid after the caller's
    // strings are gone. QVERIFY ends the step early if the dialog is of another type.
    return [folder, name](QDialog *d) {
        auto *dialog = qobject_cast<NewZIP_Dialog *>(d);
        QVERIFY(dialog);
        dialog->Directory->setPath(folder);
        dialog->FilenameText->setText(name);
        QTest::mouseClick(dialog->Command1, Qt::LeftButton);
    };
}

// The engine calls of a command, told apart by the FileSpecList each one works on.
struct Calls {
    // Holds one entry per run of GlobalStatus events that share a FileSpecList. A spec is appended
    // only when it differs from the last one, so the specs a, a, b record {a, b} and count two
    // calls.
    QStringList specs;
    QMetaObject::Connection c;
    explicit Calls(Mainform &w) {
        c = QObject::connect(w.MainXz, &ZipEngine::GlobalStatus, w.MainXz, [this, &w] {
            const QString spec = w.MainXz->FileSpecList();
            if (specs.isEmpty() || specs.last() != spec) {
                specs << spec;
            }
        });
    }
    // Disconnects so that no later GlobalStatus reaches the lambda, which captures this, once the
    // struct is gone.
    ~Calls() { QObject::disconnect(c); }
    int count() const { return int(specs.size()); }
};

} // namespace

class DropTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test so that drop collection left running by an earlier test does not carry
    // over.
    void init() { core::StopDropCollection(); }

    void threeDroppedFiles_data() {
        QTest::addColumn<bool>("multi");
        QTest::newRow("one archive") << false;
        QTest::newRow("multi-disk: one completion box") << true;
    }
    void threeDroppedFiles() {
        QFETCH(bool, multi);
        CommandFixture f;
        f.write("files/a.txt");
        f.write("files/b.txt");
        f.write("files/c.txt");
        f.open("work/drop.zip");
        f.w().show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w()));
        // In multi-volume mode each engine call raises a last-disk box, and the completion box is
        // shown once at the end.
        f.w().MainXz->setMultiVolumeMode(multi);
        // Off, so the dropped files go in by name only.
        core::ZipDeclare.ProgramOptions.IncludeDirectories = false;
        QVERIFY(f.w().acceptDrops());
        core::StartDropCollection();
        Calls calls(f.w());
        form_runtime::MsgBoxHook boxes;
        if (multi) {
            for (int i = 0; i < 3; ++i) {
                boxes.answer(vb::vbOK); // "Please insert the last disk of the set." per call
            }
            boxes.answer(vb::vbOK); // the completion box
        }
        dropFiles(f.w().ListView1->viewport(),
                  {f.host("files/a.txt"), f.host("files/b.txt"), f.host("files/c.txt")});
        // The drop counts all three paths at once. The adds happen later on the drop timer, hence
        // the QTRY waits.
        QCOMPARE(core::OLEDragandDrop.DroppedFileCount, qint16(3));
        QTRY_VERIFY(!core::ZipDeclare.FilesDropped);
        QTRY_VERIFY(f.w().ControlsEnabled);
        // Each dropped file is added in a call of its own, in drop order.
        QCOMPARE(calls.count(), 3);
        QCOMPARE(calls.specs, (QStringList{f.winPath("files/a.txt"), f.winPath("files/b.txt"),
                                           f.winPath("files/c.txt")}));
        int completion = 0;
        for (const auto &record : boxes.boxes()) {
            completion += record.text.startsWith("Add operation completed.") ? 1 : 0;
        }
        // Only the multi-volume run shows the completion box, and only once for the three calls.
        QCOMPARE(completion, multi ? 1 : 0);
        QCOMPARE(zipNames(f.host("work/drop.zip")), (QStringList{"a.txt", "b.txt", "c.txt"}));
        QCOMPARE(f.w().ListView1Items->rowCount(), 3);
        // After the command the spec list is empty and every adding switch is off again.
        QCOMPARE(f.w().MainXz->FileSpecList(), QString());
        QVERIFY(!f.w().MainXz->SubfolderSwitchA() && !f.w().MainXz->UseStoredPaths() &&
                !f.w().MainXz->SubfolderSwitchB() && !f.w().MainXz->AddHiddenFiles());
        core::StopDropCollection();
    }

    void droppedFolderFollowsTheOptions() {
        CommandFixture f;
        f.write("files/tree/one.txt");
        f.write("files/tree/sub/two.txt");
        f.open("work/drop.zip");
        core::ZipDeclare.ProgramOptions.IncludeDirectories = true;
        // The dropped list ends with an empty string after the one path, and the count is set to
        // match.
        core::OLEDragandDrop.DroppedFiles = QStringList{f.winPath("files/tree"), QString()};
        core::OLEDragandDrop.DroppedFileCount = 1;
        core::ZipDeclare.FilesDropped = true;
        f.w().EnableControls(true);
        // The tick is called directly rather than waiting for the timer.
        f.w().DropHandler_Timer();
        QVERIFY(!core::ZipDeclare.FilesDropped);
        const QStringList names = zipNames(f.host("work/drop.zip"));
        // Matched by its ending, so the check holds however much of the leading path the archive
        // keeps. Exactly one such entry shows that the sub-folder was followed.
        QVERIFY2(names.filter(QRegularExpression("tree/sub/two\\.txt$")).size() == 1,
                 qPrintable(names.join(' ')));
    }

    void lockedWindowTakesNoDrop() {
        CommandFixture f;
        f.write("files/a.txt");
        f.open("work/drop.zip");
        core::OLEDragandDrop.DroppedFiles = QStringList{f.winPath("files/a.txt"), QString()};
        core::OLEDragandDrop.DroppedFileCount = 1;
        core::ZipDeclare.FilesDropped = true;
        f.w().EnableControls(false);
        // With controls disabled, the tick leaves the drop pending and creates no archive.
        f.w().DropHandler_Timer();
        QVERIFY(core::ZipDeclare.FilesDropped);
        QVERIFY(!QFile::exists(f.host("work/drop.zip")));
        f.w().EnableControls(true); // idle again: the next tick takes it
        QTRY_VERIFY(!core::ZipDeclare.FilesDropped);
        QTRY_COMPARE(zipNames(f.host("work/drop.zip")), QStringList{"a.txt"});
    }

    void commandLineFiles_data() {
        QTest::addColumn<bool>("accept");
        QTest::newRow("answered by the new-archive dialog") << true;
        QTest::newRow("dialog cancelled") << false;
    }
    void commandLineFiles() {
        QFETCH(bool, accept);
        CommandFixture f;
        f.write("files/one.txt");
        f.write("files/two.txt");
        // Command-line names are separated, and ended, by carriage returns.
        f.w().CommandLineFiles =
            f.winPath("files/one.txt") + "\r" + f.winPath("files/two.txt") + "\r";
        const QStringList historyBefore{f.w().HistoryFiles[0]};
        Calls calls(f.w());
        form_runtime::MsgBoxHook boxes;
        // Answers the information box that appears because no archive is open.
        boxes.answer(vb::vbOK);
        DialogScript script;
        if (accept) {
            script.then("NewZIP_Dialog", newArchive(f.work, "fromline"));
        } else {
            script.then("NewZIP_Dialog", [](QDialog *d) {
                // Command2 closes the dialog without creating an archive.
                QTest::mouseClick(qobject_cast<NewZIP_Dialog *>(d)->Command2, Qt::LeftButton);
            });
        }
        f.w().EnableControls(true);
        QTRY_VERIFY(script.finished());
        QTRY_VERIFY(f.w().CommandLineFiles.isEmpty());
        QTRY_VERIFY(f.w().ControlsEnabled);
        QCOMPARE(
            boxes.boxes().first().text,
            QString("You must create a new ZIP file to before the Dropped files can be added."));
        QCOMPARE(boxes.boxes().first().icon(), vb::vbInformation);
        if (accept) {
            // Both names go to the engine in a single call, unlike the one call per file for
            // drops.
            QCOMPARE(calls.count(), 1); // the whole list in one call
            QCOMPARE(zipNames(f.host("work/fromline.zip")), (QStringList{"one.txt", "two.txt"}));
            QCOMPARE(f.w().ListView1Items->rowCount(), 2);
            QCOMPARE(f.w().HistoryFiles[0], historyBefore[0]); // not put into the history
        } else {
            QCOMPARE(calls.count(), 0);
            // Cancelling leaves no file in work and no archive open.
            QVERIFY(QDir(f.host("work")).entryList(QDir::Files).isEmpty());
            QCOMPARE(f.w().MainXz->ArchivePath(), QString());
        }
    }

    void extractAtStart() {
        CommandFixture f;
        QVERIFY(makeZip(f.host("work/start.zip"), {"x/y.txt=30", "z.txt=5"}));
        // The archive path is quoted and followed by the switch, given here in lower case.
        f.w().CommandLine = "\"" + f.winPath("work/start.zip") + "\" /extract";
        DialogScript script;
        script.then("ExtractDialog", [&](QDialog *d) {
            auto *dialog = qobject_cast<ExtractDialog *>(d);
            QVERIFY(dialog);
            dialog->ExtractDirListBox->setPath(f.winPath("extract"));
            QTest::mouseClick(dialog->OKbutton, Qt::LeftButton);
        });
        // Showing the window runs the load step that opens the archive. The extraction waits for
        // the first idle tick.
        f.w().show(); // the load step opens the archive; the first idle tick extracts
        // Right after show, either the extraction is still pending or the script has already run,
        // so both are accepted.
        QVERIFY(f.w().ExtractOnStart || script.finished());
        QTRY_VERIFY(script.finished());
        QTRY_VERIFY(f.w().ControlsEnabled);
        // The flag is cleared once the extraction has run.
        QVERIFY(!f.w().ExtractOnStart);
        QVERIFY(QFile::exists(f.host("extract/x/y.txt")));
        QVERIFY(QFile::exists(f.host("extract/z.txt")));
        QCOMPARE(f.w().windowTitle(), "Brannoway - " + f.winPath("work/start.zip").toUpper());
    }
};

QTEST_MAIN(DropTest)
#include "tst_drop.moc"
