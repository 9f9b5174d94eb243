// Files dropped on the main window, the outermost message loop and the start-up procedure.
#include "core/Application.h"
#include "core/OLEDragandDrop.h"
#include "core/Splash.h"
#include "core/UniError.h"
#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/WinPath.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <ctime>
#include <fcntl.h>
#include <memory>

using namespace core;
using form_runtime::MsgBoxHook;

namespace {

// Builds drag data whose URL list starts with the extra URLs and then holds one file URL per host
// path, so a test can put non-file URLs ahead of real files; with both lists empty the data
// carries an empty URL list.
std::unique_ptr<QMimeData> uriList(const QStringList &hostPaths, const QList<QUrl> &extra = {}) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls = extra;
    for (const QString &path : hostPaths) {
        urls.append(QUrl::fromLocalFile(path));
    }
    mime->setUrls(urls);
    return mime;
}

/// Drags mime over target and drops it, as a file manager does; true when the drag was
/// accepted.
bool dragAndDrop(QObject *target, const QMimeData *mime) {
    // The enter event is sent first, and the helper returns false without sending a drop when the
    // target does not accept it, so a refused drag never reaches the drop handler; both events
    // offer copy and move at the same point.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) {
        return false;
    }
    // sendEvent delivers the drop synchronously, so the collected files can be checked on the very
    // next line; the drop's accepted flag is the result.
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// The drop is posted rather than sent, so it waits in the queue until some event loop dispatches
// it; the loop tests use this to see which loop, an inner DoEvents one or the outermost, collects
// it. The queue takes ownership of the event, and mime must stay alive until it is delivered.
void postDrop(QObject *target, const QMimeData *mime) {
    QCoreApplication::postEvent(target, new QDropEvent(QPointF(20, 20), Qt::CopyAction, mime,
                                                       Qt::LeftButton, Qt::NoModifier));
}

// Returns the processor time this process has used, in seconds, from the POSIX per-process clock,
// so an idle wait can be told apart from a busy loop whatever the wall time.
double processSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

// Every test gets a fresh main window with a line edit as its central widget; the window accepts
// files and is registered as Mainform. Collection starts in init and stops in cleanup, so drops
// from one test cannot carry over into the next.
class TestDropWatch : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;
    std::unique_ptr<QMainWindow> m_window;
    // Owned by the window once it is set as the central widget, so it is deleted with m_window and
    // must not be used after cleanup.
    QLineEdit *m_edit = nullptr;

    // Creates an empty file, or truncates an existing one, in the temporary folder and returns its
    // host path; the folder lives for the whole run, so files from earlier tests remain beside it.
    QString file(const QString &name) {
        const QString path = m_files.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }
    // Drops go to the main window's native window, where a file manager's drop arrives; the handle
    // exists once the window has been shown, which init waits for.
    QObject *windowTarget() { return m_window->windowHandle(); }

private slots:
    // The error reporter is installed once for the whole run, so an error raised while a drop is
    // handled shows up as a message box that the overflow test can catch with MsgBoxHook.
    void initTestCase() {
        QVERIFY(m_files.isValid());
        InstallErrorReporter();
    }

    // Both global records are reset so each test starts with no dropped files and FilesDropped
    // false; DragAcceptFiles is set before the window is shown, and collection starts only after
    // the window is exposed.
    void init() {
        ZipDeclare = {};
        OLEDragandDrop = {};
        m_window = std::make_unique<QMainWindow>();
        m_edit = new QLineEdit;
        m_edit->setAcceptDrops(true); // a child that would take text drops
        m_window->setCentralWidget(m_edit);
        m_window->resize(300, 200);
        DragAcceptFiles(m_window.get(), true);
        ZipDeclare.Mainform = m_window.get();
        m_window->show();
        // Waits until the window is really on screen, so windowHandle() exists and the events the
        // tests send to it are handled.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        StartDropCollection();
    }

    void cleanup() {
        // Collection is stopped before the window is destroyed, the reverse of the start order in
        // init.
        StopDropCollection();
        m_window.reset();
    }

    void oneDrop() {
        const QString path = file(QStringLiteral("one.txt"));
        auto mime = uriList({path});
        QVERIFY(dragAndDrop(windowTarget(), mime.get()));
        // DroppedFiles holds one entry per file followed by an empty string, so a single file
        // gives a list of size 2 while DroppedFileCount is 1.
        QCOMPARE(OLEDragandDrop.DroppedFileCount, qint16(1));
        QCOMPARE(OLEDragandDrop.DroppedFiles.size(), 2);
        QCOMPARE(OLEDragandDrop.DroppedFiles[0], platform::toWindowsPath(path));
        QCOMPARE(OLEDragandDrop.DroppedFiles[1], QString());
        QVERIFY(ZipDeclare.FilesDropped);
        QCOMPARE(m_edit->text(), QString()); // the window took the files, not the text box
    }

    // A file manager puts each byte of a name that is not UTF-8 into the URL as it is ("%FF"):
    // the drop names that file, not "bad\uFFFD.zip" beside it.
    void dropOfANameThatIsNotUtf8() {
        // A twin whose name contains U+FFFD sits beside the non-UTF-8 file, so a conversion that
        // decoded the raw byte lossily would name this twin instead of the dropped file.
        const QString twin = file(QStringLiteral("bad\uFFFD.zip"));
        // The raw 0xFF byte has to reach the file system untouched, so the file is created with
        // POSIX open on the encoded host bytes instead of through a QString path.
        const QByteArray folder = platform::encodeHostPath(m_files.path());
        QFile bad;
        const int fd = ::open(folder + "/bad\xff.zip", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        // QFile takes over the descriptor with AutoCloseHandle, so close() releases it; a failed
        // open fails the test before the descriptor is used.
        QVERIFY(fd >= 0 && bad.open(fd, QIODevice::WriteOnly, QFile::AutoCloseHandle));
        bad.close();
        auto mime = std::make_unique<QMimeData>();
        // The first URL is built from the raw bytes, percent-encoded with '/' kept, so it carries
        // %FF; the twin follows as an ordinary file URL, which fixes the order of the expected
        // DroppedFiles entries.
        mime->setUrls(
            {QUrl::fromEncoded("file://" + (folder + "/bad\xff.zip").toPercentEncoding("/")),
             QUrl::fromLocalFile(twin)});
        QVERIFY(dragAndDrop(windowTarget(), mime.get()));
        QCOMPARE(OLEDragandDrop.DroppedFileCount, qint16(2));
        const QString winFolder = platform::toWindowsPath(m_files.path());
        // The two names stay distinct after conversion: the raw-byte file and the U+FFFD file give
        // different Windows paths.
        QCOMPARE(OLEDragandDrop.DroppedFiles[0], winFolder + "\\bad" + QChar(0xF0FF) + ".zip");
        QCOMPARE(OLEDragandDrop.DroppedFiles[1], winFolder + "\\bad\uFFFD.zip");
    }

    void dropOnAChildWidget() {
        const QString path = file(QStringLiteral("child.txt"));
        auto mime = uriList({path});
        // The drag goes to the line edit, which accepts drops itself, yet the file is recorded and
        // the edit stays empty, the same outcome as a drop on the window.
        QVERIFY(dragAndDrop(m_edit, mime.get()));
        QCOMPARE(OLEDragandDrop.DroppedFileCount, qint16(1));
        QCOMPARE(OLEDragandDrop.DroppedFiles[0], platform::toWindowsPath(path));
        QCOMPARE(m_edit->text(), QString());
    }

    // A second drop made before the collected files are handled replaces the first list instead of
    // extending it: the count goes from 2 to 1 and the old entries are gone. "b folder" is an
    // ordinary file; its blank shows that entries are stored without quotes.
    void twoDropsBeforeTheTimerKeepTheSecond() {
        const QString a = file(QStringLiteral("a.txt"));
        const QString b = file(QStringLiteral("b folder"));
        const QString c = file(QStringLiteral("c.zip"));
        auto first = uriList({a, b});
        auto second = uriList({c});
        QVERIFY(dragAndDrop(windowTarget(), first.get()));
        QCOMPARE(OLEDragandDrop.DroppedFileCount, qint16(2));
        QCOMPARE(OLEDragandDrop.DroppedFiles,
                 (QStringList{platform::toWindowsPath(a), platform::toWindowsPath(b), QString()}));
        QVERIFY(dragAndDrop(windowTarget(), second.get()));
        QCOMPARE(OLEDragandDrop.DroppedFileCount, qint16(1));
        QCOMPARE(OLEDragandDrop.DroppedFiles, (QStringList{platform::toWindowsPath(c), QString()}));
        QVERIFY(ZipDeclare.FilesDropped);
    }

    void filesOnDriveCBecomeDriveCPaths() {
        const QString host = platform::toHostPath(QStringLiteral("C:\\"));
        QVERIFY(QDir().mkpath(host + QStringLiteral("/DROP")));
        QFile(host + QStringLiteral("/DROP/X.ZIP")).open(QIODevice::WriteOnly);
        auto mime = uriList({host + QStringLiteral("/DROP/X.ZIP")});
        QVERIFY(dragAndDrop(windowTarget(), mime.get()));
        QCOMPARE(OLEDragandDrop.DroppedFiles[0], QStringLiteral("C:\\DROP\\X.ZIP"));
    }

    void longPathIsStoredWhole() {
        QString folder = m_files.path();
        // Appends 17-character segments until the host path is at least 290 characters long, so
        // the stored Windows path is longer than 255 characters and must not be cut short.
        while (folder.size() < 290) {
            folder += QStringLiteral("/deep folder name");
        }
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/file.txt");
        auto mime = uriList({path});
        QVERIFY(dragAndDrop(windowTarget(), mime.get()));
        QCOMPARE(OLEDragandDrop.DroppedFiles[0], platform::toWindowsPath(path));
        QVERIFY(OLEDragandDrop.DroppedFiles[0].size() > 255);
    }

    void urlsThatAreNotFilesAreLeftOut() {
        const QString path = file(QStringLiteral("mixed.txt"));
        // A URL that is not a local file is left out without being counted, so the mixed drop
        // yields one file.
        auto mixed = uriList({path}, {QUrl(QStringLiteral("https://example.com/x.zip"))});
        QVERIFY(dragAndDrop(windowTarget(), mixed.get()));
        QCOMPARE(OLEDragandDrop.DroppedFileCount, qint16(1));
        QCOMPARE(OLEDragandDrop.DroppedFiles[0], platform::toWindowsPath(path));

        // FilesDropped is cleared by hand so the second half can show that a drag holding only web
        // URLs is refused at enter, does not set the flag again and leaves the earlier list in
        // place.
        ZipDeclare.FilesDropped = false;
        auto web = uriList({}, {QUrl(QStringLiteral("https://example.com/x.zip"))});
        QVERIFY(!dragAndDrop(windowTarget(), web.get()));
        QVERIFY(!ZipDeclare.FilesDropped);
        QCOMPARE(OLEDragandDrop.DroppedFileCount, qint16(1)); // the earlier drop stays
    }

    void windowNotAcceptingFilesRefusesTheDrag() {
        // With DragAcceptFiles off, the window and the line edit both refuse the drag, even though
        // the edit accepts drops itself; turning it back on makes the same data acceptable without
        // restarting collection.
        DragAcceptFiles(m_window.get(), false);
        auto mime = uriList({file(QStringLiteral("refused.txt"))});
        QVERIFY(!dragAndDrop(windowTarget(), mime.get()));
        QVERIFY(!dragAndDrop(m_edit, mime.get()));
        QVERIFY(!ZipDeclare.FilesDropped);
        QCOMPARE(OLEDragandDrop.DroppedFileCount, qint16(0));
        DragAcceptFiles(m_window.get(), true);
        QVERIFY(dragAndDrop(windowTarget(), mime.get()));
        QVERIFY(ZipDeclare.FilesDropped);
    }

    void dropDuringAModalDialogIsNotCollected() {
        auto mime = uriList({file(QStringLiteral("modal.txt"))});
        QDialog dialog(m_window.get());
        bool delivered = false;
        // The timer fires inside dialog.exec(), so the drop arrives while the modal loop runs;
        // delivered proves the drop was sent, and the unchanged records prove it was ignored.
        QTimer::singleShot(0, &dialog, [&] {
            QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime.get(), Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(windowTarget(), &drop);
            delivered = true;
            dialog.reject();
        });
        dialog.exec();
        QVERIFY(delivered);
        QVERIFY(!ZipDeclare.FilesDropped);
        QCOMPARE(OLEDragandDrop.DroppedFileCount, qint16(0));
    }

    void theOuterLoopCollectsAndInnerLoopsDoNot() {
        auto inner = uriList({file(QStringLiteral("inner.txt"))});
        const QString outerPath = file(QStringLiteral("outer.txt"));
        auto outer = uriList({outerPath});
        // Starts true so that the check below fails if the handler never ran at all.
        bool innerSeen = true;
        // An event handler that processes messages, as an engine operation does.
        QTimer::singleShot(0, [&] {
            // The five DoEvents passes dispatch the first drop inside this handler, and that drop
            // must not be collected; the second drop is left for the outermost loop,
            // WatchDroppedFiles, which returns the code passed to exit, here 7.
            postDrop(windowTarget(), inner.get());
            for (int i = 0; i < 5; ++i) {
                form_runtime::DoEvents();
            }
            innerSeen = ZipDeclare.FilesDropped;
            // Delivered by the outermost loop, after this handler has returned.
            postDrop(windowTarget(), outer.get());
            // The exit is scheduled 20 ms later, behind the drop that is already queued, so the
            // outer loop handles that drop before WatchDroppedFiles returns.
            QTimer::singleShot(20, [] { QCoreApplication::exit(7); });
        });
        QCOMPARE(WatchDroppedFiles(), 7);
        QVERIFY(!innerSeen);
        QVERIFY(ZipDeclare.FilesDropped);
        // A count of 1 holding the outer path means the inner drop was collected neither while the
        // handler ran nor afterwards.
        QCOMPARE(OLEDragandDrop.DroppedFileCount, qint16(1));
        QCOMPARE(OLEDragandDrop.DroppedFiles[0], platform::toWindowsPath(outerPath));
    }

    void theLoopWaitsWhileIdle() {
        // Both clocks are measured across a 600 ms idle run: at least 590 ms of wall time, which
        // allows 10 ms of timer slack, shows the loop really ran that long.
        const double before = processSeconds();
        QTimer::singleShot(600, [] { QCoreApplication::exit(0); });
        QElapsedTimer wall;
        wall.start();
        QCOMPARE(WatchDroppedFiles(), 0);
        const double used = processSeconds() - before;
        QVERIFY(wall.elapsed() >= 590);
        // A loop that spins would use the whole 0.6 s; waiting uses next to nothing.
        QVERIFY2(used < 0.2, qPrintable(QStringLiteral("%1 s of processor time").arg(used)));
    }

    // 32768 URLs are one more than a qint16 can hold (its largest value is 32767), so the drop
    // shows a single Overflow box and takes none of them; the earlier one-file drop stays as it
    // was.
    void dropTooLargeForTheCounterIsReportedAndNotTaken() {
        const QString earlier = file(QStringLiteral("earlier.txt"));
        auto first = uriList({earlier});
        QVERIFY(dragAndDrop(windowTarget(), first.get()));
        ZipDeclare.FilesDropped = false;

        QList<QUrl> urls;
        for (int i = 0; i < 32768; ++i) {
            urls.append(QUrl::fromLocalFile(m_files.filePath(QStringLiteral("f%1").arg(i))));
        }
        auto huge = std::make_unique<QMimeData>();
        huge->setUrls(urls);
        MsgBoxHook hook;
        // One queued OK answers the single box that is expected.
        hook.answer(vb::vbOK);
        dragAndDrop(windowTarget(), huge.get());
        QCOMPARE(hook.boxes().size(), 1);
        QCOMPARE(hook.boxes()[0].text, QStringLiteral("Overflow"));
        QVERIFY(!ZipDeclare.FilesDropped);
        QCOMPARE(OLEDragandDrop.DroppedFileCount, qint16(1));
        QCOMPARE(OLEDragandDrop.DroppedFiles[0], platform::toWindowsPath(earlier));
    }

    void mainShowsSplashThenMainformAndRunsTheLoop() {
        // The per-test window and collection are torn down first, so Main builds its own main
        // window through the factory and runs collection itself.
        StopDropCollection();
        m_window.reset();
        ZipDeclare = {};
        const QString path = file(QStringLiteral("started.txt"));
        auto mime = uriList({path});
        QPointer<QMainWindow> made;
        bool splashUpDuringLoad = false;
        QString statusSeen;
        QString folderDuringLoad;
        // The factory records what it sees during the load step; the loop ends with 3 only after
        // the splash has been unloaded and a drop has been posted, so the return value shows that
        // Main ran the loop that collected that drop.
        const int code = Main(*qApp, [&]() -> QMainWindow * {
            // The main window's load step, as Mainform runs it when first shown.
            auto *window = new QMainWindow;
            made = window;
            window->resize(320, 240);
            DragAcceptFiles(window, true);
            splashUpDuringLoad = Splash::loaded() && Splash::loaded()->isVisible();
            folderDuringLoad = platform::CurDir();
            Splash::setStatusText(QStringLiteral("Loading options..."));
            statusSeen = Splash::loaded() ? Splash::loaded()->Status->text() : QString();
            // Queued on the new window, so it runs only once an event loop handles events after
            // the factory has returned.
            QTimer::singleShot(0, window, [&, window] {
                Splash::Unload(); // the end of the load step
                // A file manager's drop, delivered by the outermost loop.
                postDrop(window->windowHandle(), mime.get());
                QTimer::singleShot(20, [] { QCoreApplication::exit(3); });
            });
            return window;
        });
        QCOMPARE(code, 3);
        QVERIFY(made);
        QCOMPARE(ZipDeclare.Mainform, made.data());
        QVERIFY(made->isVisible());
        QVERIFY(splashUpDuringLoad);
        // The program works in its program folder from the first step on.
        QCOMPARE(folderDuringLoad, QStringLiteral("C:\\BRANWY"));
        QCOMPARE(statusSeen, QStringLiteral("Loading options..."));
        // loaded() is null after Unload, so the splash object is gone, not just hidden.
        QCOMPARE(Splash::loaded(), nullptr);
        QVERIFY(ZipDeclare.FilesDropped);
        QCOMPARE(OLEDragandDrop.DroppedFiles[0], platform::toWindowsPath(path));
        QCOMPARE(form_runtime::applicationTitle(), QStringLiteral("Brannoway"));
        QVERIFY(!QApplication::windowIcon().isNull());
        // Before the loop, Main sets the title and an application icon that holds five image
        // sizes.
        QCOMPARE(QApplication::windowIcon().availableSizes().size(), 5);
        // The test deletes the factory's window and clears Mainform, so cleanup and later tests
        // hold no pointer to a deleted window.
        delete made.data();
        ZipDeclare.Mainform = nullptr;
    }
};

int main(int argc, char *argv[]) {
    // main is written out instead of QTEST_MAIN, so the program's own core::Application object
    // exists for the whole run, and the test object is created after it.
    core::Application app(argc, argv);
    TestDropWatch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dropwatch.moc"
