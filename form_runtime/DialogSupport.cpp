/*
 * Implements placement in twips, help topics and the shared end of a dialog for the program's
 * dialogs. Twips become pixels through the runtime's separate horizontal and vertical conversions.
 * Two function-local statics are shared by the whole process: the default main window, held in a
 * QPointer so it becomes null when that window is destroyed, and the help viewer. routeWhatsThis
 * puts one filter on a dialog and on the children it has at that moment, so it must run after the
 * controls are made. FormDialog funnels every way of ending through done(), so Form_Unload runs
 * once.
 */
#include "form_runtime/DialogSupport.h"

#include "form_runtime/Runtime.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWhatsThis>
#include <QWidget>

namespace form_runtime {

namespace {

// Moves a dialog's outer corner to a place given in twips, keeping it on the screen of the
// window it is placed against.
void moveToTwips(QWidget *dialog, const QWidget *reference, int leftTwips, int topTwips) {
    QPoint target(twipsToPixels(leftTwips), twipsToPixelsY(topTwips));
    const QScreen *screen = reference ? reference->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        const QSize size = dialog->frameGeometry().size();
        // The min keeps the right edge inside the area, and the max then wins, so a dialog wider
        // than the area starts at its left edge. For example, with area 0..1919 and width 400,
        // target x 1700 becomes min(1700, 1520) = 1520.
        target.setX(std::max(area.left(), std::min(target.x(), area.right() + 1 - size.width())));
        target.setY(std::max(area.top(), std::min(target.y(), area.bottom() + 1 - size.height())));
    }
    dialog->move(target);
}

// A QPointer, so a destroyed main window reads back as null rather than dangling.
QPointer<QWidget> &mainWindowSlot() {
    static QPointer<QWidget> window;
    return window;
}

HelpTopicViewer &viewer() {
    static HelpTopicViewer current;
    return current;
}

// Finds the help topic of a control or of its nearest ancestor inside the dialog.
int topicAt(QWidget *widget, const QWidget *dialog) {
    // Stops at the dialog, so topics of the window that opened it are never used.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (const int topic = helpContextID(w)) {
            return topic;
        }
        if (w == dialog) {
            break;
        }
    }
    return 0;
}

class WhatsThisRouter : public QObject {
public:
    explicit WhatsThisRouter(QWidget *dialog) : QObject(dialog), m_dialog(dialog) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        // F1 counts only without modifiers; Shift+F1 reaches the filter as Qt's What's This mode
        // instead.
        const bool f1 = event->type() == QEvent::KeyPress &&
                        static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1 &&
                        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier;
        // Accepting QueryWhatsThis for a control with a topic tells Qt it offers help, so a What's
        // This click there is allowed.
        if (!f1 && event->type() != QEvent::WhatsThis && event->type() != QEvent::QueryWhatsThis) {
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || widget->window() != m_dialog) {
            return false;
        }
        const int topic = topicAt(widget, m_dialog);
        if (!topic) {
            return false;
        }
        if (f1) {
            // F1 on the control that has the focus: its topic, below the control.
            showHelpTopic(topic, widget->mapToGlobal(QPoint(0, widget->height())));
        } else if (event->type() == QEvent::WhatsThis) {
            showHelpTopic(topic, static_cast<QHelpEvent *>(event)->globalPos());
        }
        // Accepting and returning true stop the control's own handling of the key or help event.
        event->accept();
        return true;
    }

private:
    QWidget *m_dialog;
};

void installRouterOn(QWidget *widget, QObject *router) {
    widget->installEventFilter(router);
    // findChildren is recursive, but it only covers the children that exist now.
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        child->installEventFilter(router);
    }
}

} // namespace

void placeBelowFrame(QWidget *dialog, const QWidget *mainWindow, const QRect &ssFrame1Twips) {
    if (!dialog || !mainWindow) {
        return;
    }
    const QWidget *window = mainWindow->window();
    const QPoint corner = window->frameGeometry().topLeft();
    // For example, a window corner at 1500 twips and a frame top of 360 twips give 1500 + 360 +
    // 600 = 2460 twips, which is converted only after the sum.
    const int top = pixelsToTwipsY(corner.y()) + ssFrame1Twips.top() + BelowFrameOffsetTwips;
    const int left = pixelsToTwips(corner.x()) + ssFrame1Twips.left();
    moveToTwips(dialog, window, left, top);
}

void placeBelowHost(QWidget *dialog, const QWidget *host) {
    if (!dialog || !host) {
        return;
    }
    const QPoint corner = host->window()->frameGeometry().topLeft();
    moveToTwips(dialog, host, pixelsToTwips(corner.x()),
                pixelsToTwipsY(corner.y()) + BelowHostOffsetTwips);
}

void centreOnScreen(QWidget *dialog) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!dialog || !screen) {
        return;
    }
    // Uses the whole screen geometry and applies no clamping, unlike moveToTwips.
    const QRect area = screen->geometry();
    const QSize size = dialog->frameGeometry().size();
    dialog->move(area.left() + area.width() / 2 - size.width() / 2,
                 area.top() + area.height() / 2 - size.height() / 2);
}

QRect twipsGeometry(const QWidget *control) {
    if (!control) {
        return {};
    }
    const QRect g = control->geometry();
    return {pixelsToTwips(g.x()), pixelsToTwipsY(g.y()), pixelsToTwips(g.width()),
            pixelsToTwipsY(g.height())};
}

QRect ssFrame1TwipsOf(const QWidget *mainWindow) {
    if (!mainWindow) {
        return {};
    }
    // findChild searches recursively by name; if nothing is found it returns null, and
    // twipsGeometry turns that into an empty rectangle.
    return twipsGeometry(mainWindow->findChild<QWidget *>(QStringLiteral("SSFrame1")));
}

void placeTwips(QWidget *control, int left, int top, int width, int height) {
    control->setGeometry(twipsToPixels(left), twipsToPixelsY(top), twipsToPixels(width),
                         twipsToPixelsY(height));
}

void fixTwipsSize(QWidget *dialog, int width, int height) {
    dialog->setFixedSize(twipsToPixels(width), twipsToPixelsY(height));
}

void setHelpContextID(QWidget *control, int topic) {
    // A topic of 0 stores an invalid QVariant, which clears the property, so helpContextID reads
    // 0.
    control->setProperty(HelpContextIdProperty, topic ? QVariant(topic) : QVariant());
}

int helpContextID(const QWidget *control) {
    return control ? control->property(HelpContextIdProperty).toInt() : 0;
}

void setHelpTopicViewer(HelpTopicViewer v) {
    viewer() = std::move(v);
}

void showHelpTopic(int topic, const QPoint &globalPos) {
    // An empty std::function means no viewer has been installed.
    if (viewer()) {
        viewer()(topic, globalPos);
    } else {
        QWhatsThis::showText(globalPos, QStringLiteral("Help topic %1").arg(topic));
    }
}

void routeWhatsThis(QWidget *dialog) {
    installRouterOn(dialog, new WhatsThisRouter(dialog));
}

Qt::WindowFlags dialogFlags(bool whatsThis) {
    // CustomizeWindowHint makes only the listed hints appear, which is why there is no minimise or
    // maximise button.
    Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                            Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (whatsThis) {
        flags |= Qt::WindowContextHelpButtonHint;
    }
    return flags;
}

Qt::WindowFlags dialogFlagsWithoutCloseBox() {
    return Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
           Qt::WindowTitleHint;
}

QWidget *stayOnTopWindow(const QWidget *except) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        const Qt::WindowType type = window->windowType();
        if (window != except && window->isVisible() &&
            window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) && type != Qt::Popup &&
            type != Qt::ToolTip) {
            return window;
        }
    }
    return nullptr;
}

void keepAboveStayOnTopWindows(QWidget *dialog) {
    // Remembers that the state came from here, so that a dialog shown again later, with no
    // window on top any more, gives it up, and one designed to stay on top keeps it.
    static constexpr char GivenProperty[] = "keptAboveStayOnTopWindows";
    if (!dialog) {
        return;
    }
    const bool wanted = stayOnTopWindow(dialog) != nullptr;
    const bool has = dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (wanted && !has) {
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        dialog->setProperty(GivenProperty, true);
    } else if (!wanted && has && dialog->property(GivenProperty).toBool()) {
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        dialog->setProperty(GivenProperty, QVariant());
    }
}

void setDefaultMainWindow(QWidget *window) {
    mainWindowSlot() = window;
}

QWidget *defaultMainWindow() {
    return mainWindowSlot();
}

// A null parent falls back to the default main window, which may itself be null.
FormDialog::FormDialog(QWidget *parent) : QDialog(parent ? parent : defaultMainWindow()) {}

FormDialog::FormDialog(QWidget *mainWindow, const QRect &ssFrame1Twips)
    : QDialog(mainWindow ? mainWindow : defaultMainWindow()),
      m_ssFrame1Twips(ssFrame1Twips.isNull() ? ssFrame1TwipsOf(parentWidget()) : ssFrame1Twips) {}

void FormDialog::done(int result) {
    // done() can be reached more than once (Unload, then a close); the flag keeps Form_Unload to a
    // single run.
    if (!m_unloaded) {
        m_unloaded = true;
        Form_Unload();
    }
    QDialog::done(result);
}

void FormDialog::reject() {
    done(QDialog::Rejected);
}

void FormDialog::setVisible(bool visible) {
    if (visible && !isVisible()) {
        keepAboveStayOnTopWindows(this);
    }
    QDialog::setVisible(visible);
}

void FormDialog::closeEvent(QCloseEvent *event) {
    if (!m_unloaded) {
        // Runs before QDialog::closeEvent, which for a visible dialog goes on through reject() to
        // done(). QueryUnload therefore precedes Form_Unload.
        Form_QueryUnload();
    }
    QDialog::closeEvent(event);
}

void FormDialog::keyPressEvent(QKeyEvent *event) {
    // Esc is consumed even with no usable cancel button, so QDialog's default Esc handling never
    // rejects the dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (auto *button = qobject_cast<QAbstractButton *>(m_cancelButton);
            button && button->isVisible() && button->isEnabled()) {
            button->click();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace form_runtime
