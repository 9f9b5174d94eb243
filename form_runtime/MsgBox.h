#pragma once

/// @file
/// VB's message box on QMessageBox, with the test hook that records and answers boxes.

#include <QList>
#include <QString>

#include <functional>

namespace vb {

// Button sets (the low four bits of the style).
constexpr int vbOKOnly = 0;
constexpr int vbOKCancel = 1;
constexpr int vbAbortRetryIgnore = 2;
constexpr int vbYesNoCancel = 3;
constexpr int vbYesNo = 4;
constexpr int vbRetryCancel = 5;

// Icons (bits 4 to 6).
constexpr int vbCritical = 16;
constexpr int vbQuestion = 32;
constexpr int vbExclamation = 48;
constexpr int vbInformation = 64;

// Default button (bits 8 and 9), counted in the order the set names its buttons.
constexpr int vbDefaultButton1 = 0;
constexpr int vbDefaultButton2 = 256;
constexpr int vbDefaultButton3 = 512;

// Answers.
constexpr int vbOK = 1;
constexpr int vbCancel = 2;
constexpr int vbAbort = 3;
constexpr int vbRetry = 4;
constexpr int vbIgnore = 5;
constexpr int vbYes = 6;
constexpr int vbNo = 7;

} // namespace vb

namespace platform {
class RuntimeError;
}

namespace form_runtime {

/// Masks that split a MsgBox style into its parts.
constexpr int MsgBoxButtonMask = 0x0F;
constexpr int MsgBoxIconMask = 0x70;
constexpr int MsgBoxDefaultMask = 0x300;

/**
 * Shows a modal message box, as VB's MsgBox does, and returns the answer (vb::vbOK ... vb::vbNo).
 *
 * @param prompt  the text; "\r\n", "\r" and "\n" all break lines. Shown as plain text.
 * @param buttons a button set, plus at most one icon and one default-button constant. The buttons
 *                stand in the set's order (OK Cancel, Abort Retry Ignore, Yes No Cancel, Yes No,
 *                Retry Cancel); a default button beyond the last one falls back to the first.
 * @param title   the caption; empty means the program's title (applicationTitle()).
 *
 * Escape and the close box answer as on Windows: vbCancel when the box has a Cancel button,
 * vbOK for an OK-only box; a Yes/No or Abort/Retry/Ignore box can only be answered by a button.
 * The box is application-modal over the active window. While a window of the program stays on
 * top of the others (the splash during the start, a main window set always on top), the box
 * stays on top as well, and belongs to that window when no other window is active, so that it
 * never opens hidden beneath it.
 *
 * A button set above vbRetryCancel or an unknown icon raises run-time error 5 (invalid
 * procedure call). While a MsgBoxHook exists, nothing is shown: the hook records and answers.
 * Without a QApplication (a console run) the box is written to stderr and answered with its
 * default button.
 */
int MsgBox(const QString &prompt, int buttons = vb::vbOKOnly, const QString &title = {});

/// Sets the caption used by boxes that carry no title of their own; empty restores the default.
void setApplicationTitle(const QString &title);
/// The caption of untitled boxes: what setApplicationTitle() set, else
/// QCoreApplication::applicationName().
QString applicationTitle();

/// The answer of each button of a set, in the set's order (vbOKOnly -> {vbOK}, ...).
QList<int> msgBoxAnswers(int buttons);

/**
 * Installs, through platform::setFatalHandler, the handler of programs whose procedures run
 * unguarded: it shows one critical box naming the error ("Run-time error '53':" then its
 * description and detail) before the program ends.
 */
void installFatalHandler();

/// The box text installFatalHandler() shows for an error.
QString fatalErrorText(const platform::RuntimeError &error);

/// One box shown while a MsgBoxHook was alive.
struct MsgBoxRecord {
    QString text;  ///< the prompt as passed
    QString title; ///< the caption shown (the program's title when none was given)
    int buttons;   ///< the whole style: button set, icon and default button
    int answer;    ///< what MsgBox returned

    int buttonSet() const { return buttons & MsgBoxButtonMask; }
    int icon() const { return buttons & MsgBoxIconMask; }
    int defaultButton() const { return buttons & MsgBoxDefaultMask; }
};

/**
 * Test hook (RAII). While it lives, every MsgBox is recorded instead of shown, and answered with
 * the next answer queued by answer() (first in, first out). Hooks nest: the newest one answers.
 *
 * Faults of the code under test are reported at once through the failure handler:
 * - a box with no queued answer (an unexpected box): answered with its "escape" answer
 *   (vbCancel when it has Cancel, vbNo for Yes/No, vbAbort for Abort/Retry/Ignore, else vbOK),
 *   and listed in unexpected();
 * - a queued answer that is not a button of the box: the answer is returned anyway;
 * - answers still queued when the hook ends (the expected box never came).
 *
 * Without a handler of its own a hook uses defaultFailureHandler(): in the tests that one fails
 * the running test function (the tests' support library installs it); elsewhere it ends the
 * process (qFatal). Tests of the hook itself pass their own handler.
 */
class MsgBoxHook {
public:
    using FailureHandler = std::function<void(const QString &message)>;

    explicit MsgBoxHook(FailureHandler onFailure = defaultFailureHandler());
    ~MsgBoxHook();
    MsgBoxHook(const MsgBoxHook &) = delete;
    MsgBoxHook &operator=(const MsgBoxHook &) = delete;

    /// Queues the answer of the next box.
    void answer(int reply);
    /// Every box so far, oldest first.
    const QList<MsgBoxRecord> &boxes() const { return m_boxes; }
    /// The boxes that had no queued answer.
    const QList<MsgBoxRecord> &unexpected() const { return m_unexpected; }
    /// Answers queued but not used yet.
    int pendingAnswers() const { return int(m_answers.size()); }
    /// True when every queued answer was used and no box came unexpected.
    bool verifyAllAnswered() const { return m_answers.isEmpty() && m_unexpected.isEmpty(); }
    /// Forgets the recorded boxes and the queued answers.
    void clear();

    /// Used by MsgBox: records the box and returns its answer.
    int handle(const QString &text, const QString &title, int buttons);

    /// The failure handler of hooks made without one: the one set by
    /// setDefaultFailureHandler(), else one that ends the process (qFatal) with the message.
    static FailureHandler defaultFailureHandler();
    /// Sets the failure handler of hooks made afterwards without one (the tests' support
    /// library sets one that fails the running test); an empty one restores qFatal.
    static void setDefaultFailureHandler(FailureHandler handler);

private:
    FailureHandler m_onFailure;
    QList<int> m_answers;
    QList<MsgBoxRecord> m_boxes;
    QList<MsgBoxRecord> m_unexpected;
    MsgBoxHook *m_previous = nullptr;
};

} // namespace form_runtime
