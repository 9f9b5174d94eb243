#include "core/Application.h"

#include "platform/WinPath.h"

#include <QEvent>

namespace core {

namespace {
bool isDragAndDrop(const QEvent *event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}
} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {
    // argv as Qt left it (its own options taken out).
    for (int i = 1; i < argc; ++i) {
        m_hostArguments.append(platform::decodeHostPath(argv[i]));
    }
}

Application::~Application() = default;

bool Application::notify(QObject *receiver, QEvent *event) {
    // A drop travels from the window to the widget under the cursor as drag-and-drop events
    // only; anything else below it on the stack is a handler that processes messages.
    const bool counted = !isDragAndDrop(event);
    if (counted) {
        ++m_handlersRunning;
    }
    struct Leave {
        int *counter;
        bool counted;
        ~Leave() {
            if (counted) {
                --*counter;
            }
        }
    } leave{&m_handlersRunning, counted};
    return QApplication::notify(receiver, event);
}

Application *Application::instance() {
    return qobject_cast<Application *>(QCoreApplication::instance());
}

} // namespace core
