#pragma once

/// @file
/// Drives a modal dialog from a QtTest test (header only; link Qt6::Test).
///
/// A modal dialog runs its own event loop inside exec(), so a test cannot act on it after the
/// call that opens it. A ModalDriver is made before that call: it waits (polling the event loop
/// the dialog runs) for a modal widget newer than the ones already open, then runs the test's
/// code against it. Typical use:
///
/// @code
///     test_support::ModalDriver driver([&](QWidget *modal) {
///         auto *box = qobject_cast<QMessageBox *>(modal);
///         QVERIFY(box);
///         QTest::keyClick(box, Qt::Key_Escape);
///     });
///     const int answer = form_runtime::MsgBox("Go on?", vb::vbOKCancel);
///     QVERIFY(driver.ran());
/// @endcode
///
/// or, with the macros in the style of other Qt projects:
///
/// @code
///     TEST_MODAL_NO_WAIT(QTest::keyClick(modal, Qt::Key_Escape););
///     dialog.exec();
///     QTRY_VERIFY(dialogFinished);
/// @endcode
///
/// Safety: when the code fails a check (the test function is marked failed) or returns while
/// its dialog is still open after `closeAfterMs`, the driver closes the dialog (reject()), so
/// a failing test ends instead of hanging in exec(). No modal widget within `timeoutMs` fails
/// the test.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace test_support {

class ModalDriver {
public:
    using Code = std::function<void(QWidget *modal)>;

    explicit ModalDriver(Code code, int timeoutMs = 5000, int closeAfterMs = 10000)
        : m_code(std::move(code)), m_before(QApplication::activeModalWidget()),
          m_timeoutMs(timeoutMs), m_closeAfterMs(closeAfterMs) {
        m_clock.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ~ModalDriver() { m_timer.stop(); }
    ModalDriver(const ModalDriver &) = delete;
    ModalDriver &operator=(const ModalDriver &) = delete;

    /// The code has run (and returned).
    bool ran() const { return m_ran; }
    /// The widget the code ran against (null once it was deleted).
    QWidget *modal() const { return m_modal; }

private:
    static void closeModal(QWidget *widget) {
        if (auto *dialog = qobject_cast<QDialog *>(widget)) {
            dialog->reject();
        }
        if (widget && widget->isVisible()) {
            widget->close();
        }
        if (widget && widget->isVisible()) {
            widget->hide();
        }
    }

    void poll() {
        if (m_running) {
            return; // the code itself is running a nested event loop
        }
        if (m_ran) {
            // Watchdog: the dialog the code drove must have closed by now.
            if (!m_modal || !m_modal->isVisible()) {
                m_timer.stop();
            } else if (m_clock.elapsed() > m_closeAfterMs) {
                m_timer.stop();
                QTest::qFail("ModalDriver: the modal dialog is still open; closing it", __FILE__,
                             __LINE__);
                closeModal(m_modal);
            }
            return;
        }
        QWidget *current = QApplication::activeModalWidget();
        if (current && current != m_before && current->isVisible()) {
            m_modal = current;
            m_ran = true;
            m_running = true;
            m_code(current);
            m_running = false;
            m_clock.restart();
            if (QTest::currentTestFailed() && m_modal && m_modal->isVisible()) {
                closeModal(m_modal);
            }
            return;
        }
        if (m_clock.elapsed() > m_timeoutMs) {
            m_timer.stop();
            QTest::qFail("ModalDriver: no modal dialog appeared", __FILE__, __LINE__);
        }
    }

    Code m_code;
    QPointer<QWidget> m_before;
    QPointer<QWidget> m_modal;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_timeoutMs;
    int m_closeAfterMs;
    bool m_ran = false;
    bool m_running = false;
};

} // namespace test_support

/// Runs CODE (with `QWidget *modal` in scope) against the next modal dialog; sets the local
/// `dialogFinished` once CODE has run. Does not wait.
#define TEST_MODAL_NO_WAIT(CODE)                                                                   \
    bool dialogFinished = false;                                                                   \
    ::test_support::ModalDriver modalDriver([&](QWidget *modal) {                                  \
        Q_UNUSED(modal);                                                                           \
        CODE dialogFinished = true;                                                                \
    })

/// As TEST_MODAL_NO_WAIT, then waits (QTRY_VERIFY) until CODE has run: for a dialog that is
/// opened by something already queued (a timer, a posted event) rather than by a blocking call.
#define TEST_MODAL(CODE)                                                                           \
    TEST_MODAL_NO_WAIT(CODE);                                                                      \
    QTRY_VERIFY(dialogFinished)
