/*
 * Shows VB-style message boxes on QMessageBox and lets a test hook record and answer them instead.
 * MsgBox validates the style, picks the caption, then goes to the newest MsgBoxHook if one is
 * installed, to stderr when there is no QApplication, or to a real VbMessageBox. Every path uses
 * buttonSpecs, whose order fixes both which button the default index names and which answer a
 * clicked button maps to. Hooks form a stack through the file-level g_hook pointer, and the
 * default failure handler lives in a function-local static slot.
 */
#include "form_runtime/MsgBox.h"

#include "form_runtime/DialogSupport.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace form_runtime {

namespace {

// Empty means "not set", so applicationTitle() falls back to the application name.
QString g_applicationTitle;
// The newest live hook, or nullptr; each hook keeps the one it replaced and puts it back when it
// is destroyed.
MsgBoxHook *g_hook = nullptr;

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int answer;
};

QList<ButtonSpec> buttonSpecs(int set) {
    switch (set) {
    case vb::vbOKOnly:
        return {{QMessageBox::Ok, vb::vbOK}};
    case vb::vbOKCancel:
        return {{QMessageBox::Ok, vb::vbOK}, {QMessageBox::Cancel, vb::vbCancel}};
    case vb::vbAbortRetryIgnore:
        return {{QMessageBox::Abort, vb::vbAbort},
                {QMessageBox::Retry, vb::vbRetry},
                {QMessageBox::Ignore, vb::vbIgnore}};
    case vb::vbYesNoCancel:
        return {{QMessageBox::Yes, vb::vbYes},
                {QMessageBox::No, vb::vbNo},
                {QMessageBox::Cancel, vb::vbCancel}};
    case vb::vbYesNo:
        return {{QMessageBox::Yes, vb::vbYes}, {QMessageBox::No, vb::vbNo}};
    case vb::vbRetryCancel:
        return {{QMessageBox::Retry, vb::vbRetry}, {QMessageBox::Cancel, vb::vbCancel}};
    default:
        return {};
    }
}

// Icon bits 0x70 can also hold 80, 96 or 112, which match no constant and raise here;
// default-button bits are not checked because defaultIndex clamps them.
void checkStyle(int buttons) {
    const int set = buttons & MsgBoxButtonMask;
    const int icon = buttons & MsgBoxIconMask;
    if (set > vb::vbRetryCancel) {
        platform::raiseError(platform::vberr::InvalidProcedureCall,
                             QStringLiteral("MsgBox button set %1").arg(set));
    }
    if (icon != 0 && icon != vb::vbCritical && icon != vb::vbQuestion &&
        icon != vb::vbExclamation && icon != vb::vbInformation) {
        platform::raiseError(platform::vberr::InvalidProcedureCall,
                             QStringLiteral("MsgBox icon %1").arg(icon));
    }
}

// Example: vbYesNo | vbDefaultButton3 gives index 2 but only two buttons, so the first button
// (Yes) is the default.
int defaultIndex(int buttons) {
    const int count = int(buttonSpecs(buttons & MsgBoxButtonMask).size());
    const int index = (buttons & MsgBoxDefaultMask) >> 8;
    return index < count ? index : 0;
}

/// The answer of Escape and of the close box; 0 when the box cannot be escaped.
int escapeAnswer(int set) {
    switch (set) {
    case vb::vbOKOnly:
        return vb::vbOK;
    case vb::vbOKCancel:
    case vb::vbYesNoCancel:
    case vb::vbRetryCancel:
        return vb::vbCancel;
    default:
        return 0;
    }
}

// "\r\n" is replaced before a lone "\r", so "a\r\nb" becomes one break ("a\nb") and not two.
QString displayText(const QString &prompt) {
    QString text = prompt;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString effectiveTitle(const QString &title) {
    return title.isEmpty() ? applicationTitle() : title;
}

/// A QMessageBox that, like a Windows message box, cannot be escaped or closed when it has
/// neither a Cancel nor a lone OK button (Qt would otherwise pick No or Abort).
class VbMessageBox : public QMessageBox {
public:
    explicit VbMessageBox(bool escapable, QWidget *parent)
        : QMessageBox(parent), m_escapable(escapable) {}

protected:
    void keyPressEvent(QKeyEvent *event) override {
        // Swallowing Escape here stops QMessageBox from choosing a button on its own.
        if (!m_escapable && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override {
        if (!m_escapable) {
            // Ignoring the close event keeps the box open until one of its buttons is pressed.
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    bool m_escapable;
};

// Used only in hook failure messages; it is indexed by set, so the strings must stay in the order
// of the vb button-set constants.
QString buttonNames(int set) {
    static const char *const names[] = {
        "OK", "OK/Cancel", "Abort/Retry/Ignore", "Yes/No/Cancel", "Yes/No", "Retry/Cancel"};
    return set >= 0 && set <= vb::vbRetryCancel ? QString::fromLatin1(names[set]) : QString();
}

} // namespace

void setApplicationTitle(const QString &title) {
    g_applicationTitle = title;
}

QString applicationTitle() {
    return g_applicationTitle.isEmpty() ? QCoreApplication::applicationName() : g_applicationTitle;
}

QList<int> msgBoxAnswers(int buttons) {
    QList<int> answers;
    for (const ButtonSpec &spec : buttonSpecs(buttons & MsgBoxButtonMask)) {
        answers.append(spec.answer);
    }
    return answers;
}

int MsgBox(const QString &prompt, int buttons, const QString &title) {
    // Validation runs before the hook is asked, so a bad style raises error 5 even in tests.
    checkStyle(buttons);
    const QString caption = effectiveTitle(title);
    if (g_hook) {
        return g_hook->handle(prompt, caption, buttons);
    }

    const int set = buttons & MsgBoxButtonMask;
    const QList<ButtonSpec> specs = buttonSpecs(set);
    // A plain QCoreApplication cannot show widgets, so the box is printed and answered with its
    // default button.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(displayText(prompt)));
        return specs[defaultIndex(buttons)].answer;
    }

    // A box never opens beneath a window that stays on top: it then belongs to that window
    // when it has no other owner, and stays on top itself.
    QWidget *onTop = stayOnTopWindow();
    // Owner order: the active modal dialog, then the active window, then the stay-on-top window. A
    // box raised from inside another modal dialog is therefore owned by that dialog.
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent) {
        parent = QApplication::activeWindow();
    }
    if (!parent) {
        parent = onTop;
    }
    const int escape = escapeAnswer(set);
    VbMessageBox box(escape != 0, parent);
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(prompt));
    box.setWindowModality(Qt::ApplicationModal);
    switch (buttons & MsgBoxIconMask) {
    case vb::vbCritical:
        box.setIcon(QMessageBox::Critical);
        break;
    case vb::vbQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case vb::vbExclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case vb::vbInformation:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    QList<QAbstractButton *> made;
    for (const ButtonSpec &spec : specs) {
        QAbstractButton *button = box.addButton(spec.button);
        made.append(button);
        // At most one button matches, because escape is either 0 or the answer of one button in
        // the set.
        if (spec.answer == escape) {
            box.setEscapeButton(button);
        }
    }
    // After setWindowModality, which gives the box its dialog flags afresh.
    if (escape == 0) {
        box.setWindowFlag(Qt::WindowCloseButtonHint, false);
    }
    if (onTop) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    // made is in specs order, so the same index picks the default button and later maps a click
    // back to its answer.
    box.setDefaultButton(qobject_cast<QPushButton *>(made[defaultIndex(buttons)]));
    box.exec();

    QAbstractButton *clicked = box.clickedButton();
    for (int i = 0; i < made.size(); ++i) {
        if (made[i] == clicked) {
            return specs[i].answer;
        }
    }
    // Closed some other way (the program quitting): the escape answer, or the default one.
    return escape != 0 ? escape : specs[defaultIndex(buttons)].answer;
}

namespace {

MsgBoxHook::FailureHandler &defaultHandlerSlot() {
    static MsgBoxHook::FailureHandler handler;
    return handler;
}

} // namespace

MsgBoxHook::FailureHandler MsgBoxHook::defaultFailureHandler() {
    // Read each time it is called, so a hook built with the default argument keeps whichever
    // handler was set when it was constructed.
    if (defaultHandlerSlot()) {
        return defaultHandlerSlot();
    }
    return [](const QString &message) { qFatal("%s", qPrintable(message)); };
}

void MsgBoxHook::setDefaultFailureHandler(FailureHandler handler) {
    defaultHandlerSlot() = std::move(handler);
}

// Pushes this hook onto the g_hook stack; the destructor pops it, so hooks must be destroyed in
// reverse order of creation.
MsgBoxHook::MsgBoxHook(FailureHandler onFailure)
    : m_onFailure(std::move(onFailure)), m_previous(g_hook) {
    g_hook = this;
}

QStringList textsOf(const QList<MsgBoxRecord> &boxes) {
    QStringList texts;
    for (const MsgBoxRecord &box : boxes) {
        texts << box.text;
    }
    return texts;
}

MsgBoxHook::~MsgBoxHook() {
    // The previous hook is restored before failures are reported, so a box shown by the failure
    // handler goes to the outer hook or to the screen.
    g_hook = m_previous;
    if (!m_answers.isEmpty() && m_onFailure) {
        QStringList answers;
        for (int reply : m_answers) {
            answers.append(QString::number(reply));
        }
        m_onFailure(QStringLiteral("MsgBoxHook: %1 scripted answer(s) never used (%2): an "
                                   "expected message box did not appear")
                        .arg(m_answers.size())
                        .arg(answers.join(QLatin1String(", "))));
    }
}

void MsgBoxHook::answer(int reply) {
    answer(reply, {});
}

void MsgBoxHook::answer(int reply, std::function<void()> action) {
    m_answers.append(reply);
    m_actions.append(std::move(action));
}

void MsgBoxHook::clear() {
    m_answers.clear();
    m_actions.clear();
    m_boxes.clear();
    m_unexpected.clear();
}

// Queued answers are consumed first in, first out, together with their optional actions; the lists
// m_answers and m_actions are appended and taken in step.
int MsgBoxHook::handle(const QString &text, const QString &title, int buttons) {
    const int set = buttons & MsgBoxButtonMask;
    const QList<int> possible = msgBoxAnswers(buttons);
    MsgBoxRecord record{text, title, buttons, 0};
    if (m_answers.isEmpty()) {
        // Sets with no escape answer (Yes/No, Abort/Retry/Ignore) still need a reply here: vbNo
        // for Yes/No, and vbAbort for the only other one.
        int escape = escapeAnswer(set);
        if (escape == 0) {
            escape = set == vb::vbYesNo ? vb::vbNo : vb::vbAbort;
        }
        record.answer = escape;
        m_boxes.append(record);
        m_unexpected.append(record);
        if (m_onFailure) {
            m_onFailure(QStringLiteral("Unexpected message box (no scripted answer): title \"%1\", "
                                       "buttons %2, icon %3, text \"%4\"")
                            .arg(title, buttonNames(set))
                            .arg(buttons & MsgBoxIconMask)
                            .arg(text));
        }
        return escape;
    }
    record.answer = m_answers.takeFirst();
    const std::function<void()> action = m_actions.takeFirst();
    m_boxes.append(record);
    // A mismatched answer is reported but still returned, so the code under test sees exactly what
    // was queued.
    if (!possible.contains(record.answer) && m_onFailure) {
        m_onFailure(QStringLiteral("Scripted answer %1 is not a button of the message box \"%2\" "
                                   "(buttons %3)")
                        .arg(record.answer)
                        .arg(text, buttonNames(set)));
    }
    // The action runs after the box is recorded and before MsgBox returns, as if the user acted
    // while the box was open.
    if (action) {
        action();
    }
    return record.answer;
}

QString fatalErrorText(const platform::RuntimeError &error) {
    // The "\r\n" breaks are turned into line breaks by displayText when the box is shown.
    QString text = QStringLiteral("Run-time error '%1':\r\n\r\n%2")
                       .arg(error.number())
                       .arg(error.description());
    if (!error.detail().isEmpty()) {
        text += QStringLiteral("\r\n\r\n") + error.detail();
    }
    return text;
}

void installFatalHandler() {
    platform::setFatalHandler([](const platform::RuntimeError &error) {
        // Goes through MsgBox, so a live hook records the fatal box instead of showing it.
        MsgBox(fatalErrorText(error), vb::vbOKOnly | vb::vbCritical);
    });
}

} // namespace form_runtime
