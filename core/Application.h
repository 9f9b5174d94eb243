#pragma once

/// @file
/// The application object of the programs.

#include <QApplication>

namespace core {

/**
 * QApplication that knows which event handlers are running. The drop collection of
 * OLEDragandDrop uses it to tell a drop that the outermost message loop delivers from one that
 * an inner loop delivers (an event handler processing messages, a dialog's exec()).
 */
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool notify(QObject *receiver, QEvent *event) override;

    /// Number of events being delivered right now, drag-and-drop events not counted. 0 while
    /// the outermost loop delivers a drop.
    int handlersRunning() const { return m_handlersRunning; }

    /// The running core::Application, or nullptr when the application is another kind.
    static Application *instance();

    /// The arguments after the program's name as the host gave them, each in host spelling
    /// (platform::decodeHostPath), so that a name that is not UTF-8 keeps its bytes; Qt's own
    /// arguments() reads such bytes as U+FFFD.
    QStringList hostArguments() const { return m_hostArguments; }

private:
    int m_handlersRunning = 0;
    QStringList m_hostArguments;
};

} // namespace core
