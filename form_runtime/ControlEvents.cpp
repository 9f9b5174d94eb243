/*
 * Gives a widget VB's Click, DblClick, MouseDown, MouseUp and MouseMove by filtering the widget's
 * own mouse events. Each widget gets one filter object, stored in a dynamic property, so every
 * call of of() returns the same object. Two flags carry state from press to release: whether a
 * left press began on the widget, and whether the last left press was a double click. Together
 * they suppress the Click after a double click. The filter never consumes an event, so the widget
 * still handles it as usual.
 */
#include "form_runtime/ControlEvents.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace form_runtime {

namespace {

// Dynamic property on the widget that holds its ControlEvents pointer.
const char EventsProperty[] = "form_runtime.ControlEvents";

} // namespace

ControlEvents::ControlEvents(QWidget *widget) : QObject(widget), m_widget(widget) {
    // The object is the widget's child, so it dies with the widget, and as its filter it sees
    // every event sent to the widget.
    widget->installEventFilter(this);
}

ControlEvents *ControlEvents::of(QWidget *widget) {
    // On first use the property is unset, the extracted pointer is null, and a new object is made
    // and stored.
    if (auto *events = widget->property(EventsProperty).value<ControlEvents *>()) {
        return events;
    }
    auto *events = new ControlEvents(widget);
    widget->setProperty(EventsProperty, QVariant::fromValue(events));
    return events;
}

ControlEvents *ControlEvents::trackMouse() {
    m_widget->setMouseTracking(true);
    return this;
}

bool ControlEvents::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_widget) {
        return false;
    }
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick && type != QEvent::MouseMove) {
        return false;
    }
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint local = mouse->position().toPoint();
    if (m_widget->childAt(local)) {
        return false; // an event of a child control, handed on by Qt
    }
    const QPoint global = mouse->globalPosition().toPoint();
    // Qt::MouseButton values equal VB's button numbers, so the cast is the VB value.
    const int button = int(mouse->button());
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            m_leftPressed = true;
            m_afterDoubleClick = false;
        }
        emit MouseDown(button, global);
        break;
    case QEvent::MouseButtonDblClick:
        m_leftPressed = false;
        // A double click of another button clears the flag, so that button's release cannot block
        // a later left Click.
        m_afterDoubleClick = mouse->button() == Qt::LeftButton;
        if (m_afterDoubleClick && m_widget->isEnabled()) {
            emit DblClick();
        }
        break;
    case QEvent::MouseButtonRelease: {
        // For example, pressing inside, dragging out and releasing gives MouseUp but no Click,
        // because the release point is outside rect().
        const bool click = mouse->button() == Qt::LeftButton && m_leftPressed &&
                           !m_afterDoubleClick && m_widget->rect().contains(local) &&
                           m_widget->isEnabled();
        if (mouse->button() == Qt::LeftButton) {
            m_leftPressed = false;
            m_afterDoubleClick = false;
        }
        emit MouseUp(button, global);
        if (click) {
            emit Click();
        }
        break;
    }
    default:
        emit MouseMove(global);
        break;
    }
    // Returning false lets the widget process the event normally.
    return false;
}

} // namespace form_runtime
