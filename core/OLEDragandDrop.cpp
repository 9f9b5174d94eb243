#include "core/OLEDragandDrop.h"

#include "core/Application.h"
#include "core/ZipDeclare.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QApplication>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QWindow>

namespace core {

using platform::guarded;

namespace {

/// The Windows paths of the local files a drag carries (other URLs are left out).
QStringList droppedPaths(const QMimeData *mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls()) {
        return paths;
    }
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        const QString path = platform::toWindowsPath(platform::hostPathOfUrl(url));
        if (!path.isEmpty()) {
            paths.append(path);
        }
    }
    return paths;
}

/// Watches every event of the application for drags over the main window.
class DropCollector : public QObject {
public:
    int outerLoopLevel = 1;

    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            break;
        default:
            return false;
        }
        QWidget *window = ZipDeclare.Mainform;
        if (!window || !isMainWindowTarget(watched, window)) {
            return false;
        }
        auto *drag = static_cast<QDropEvent *>(event);
        const QStringList paths = droppedPaths(drag->mimeData());
        if (paths.isEmpty()) {
            return false; // not files: whatever the widgets under the cursor make of it
        }
        // Files are the window's as a whole: no child widget takes them.
        if (!window->acceptDrops() || !deliveredByOutermostLoop()) {
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        if (event->type() == QEvent::Drop) {
            store(paths);
        }
        return true;
    }

private:
    static bool isMainWindowTarget(QObject *watched, QWidget *window) {
        if (watched == window->windowHandle()) {
            return true;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        return widget && (widget == window || window->isAncestorOf(widget));
    }

    bool deliveredByOutermostLoop() const {
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
            return false;
        }
        if (QThread::currentThread()->loopLevel() > outerLoopLevel) {
            return false;
        }
        if (const Application *app = Application::instance()) {
            return app->handlersRunning() == 0;
        }
        return true;
    }

    static void store(const QStringList &paths) {
        qint16 count = OLEDragandDrop.DroppedFileCount;
        // A drop too large for the counter is reported and not taken at all, so that the
        // window never adds a different set of files than the one dropped.
        if (!guarded([&] {
                if (paths.size() > 32767) {
                    platform::raiseError(platform::vberr::Overflow);
                }
                count = qint16(paths.size());
            })) {
            return;
        }
        OLEDragandDrop.DroppedFileCount = count;
        QStringList files(count + 1);
        for (int i = 0; i < count; ++i) {
            files[i] = paths.at(i);
        }
        OLEDragandDrop.DroppedFiles = files;
        ZipDeclare.FilesDropped = true;
    }
};

QPointer<DropCollector> &collector() {
    static QPointer<DropCollector> instance;
    return instance;
}

} // namespace

void DragAcceptFiles(QWidget *window, bool accept) {
    if (window) {
        window->setAcceptDrops(accept);
    }
}

void StartDropCollection() {
    if (!qApp) {
        return;
    }
    if (!collector()) {
        collector() = new DropCollector;
        collector()->setParent(qApp);
        qApp->installEventFilter(collector());
    }
    collector()->outerLoopLevel = QThread::currentThread()->loopLevel() + 1;
}

void StopDropCollection() {
    delete collector().data();
    collector() = nullptr;
}

int WatchDroppedFiles() {
    guarded([] { StartDropCollection(); });
    // The outermost message loop: it sleeps until an event arrives, so an idle program uses
    // no processor time; every event of the program is dispatched from here.
    return QApplication::exec();
}

} // namespace core
