#pragma once

/// @file
/// The mouse events of a VB control for a widget that has no such events of its own.

#include <QObject>
#include <QPoint>

class QWidget;

namespace form_runtime {

/// VB's mouse-button numbers (the same values as Qt::MouseButton's).
namespace mousebutton {
constexpr int vbLeftButton = 1;
constexpr int vbRightButton = 2;
constexpr int vbMiddleButton = 4;
} // namespace mousebutton

/**
 * Click, DblClick, MouseDown, MouseUp and MouseMove of a control, for a widget that does not
 * raise them (a label, a picture, a frame, a gauge, a window's client area, a list's viewport).
 *
 * The events come in VB's order: MouseDown, MouseUp, then Click for a left button pressed and
 * released on the control; a double click raises DblClick and then MouseUp, no second Click.
 * Only events over the widget itself count: one over a child control (which Qt hands on to the
 * parent when the child does not take it) raises nothing here. Buttons are VB's numbers
 * (mousebutton::); positions are global. A disabled widget still raises MouseMove, as the
 * handlers decide what a disabled control does; it raises no Click.
 *
 * MouseMove without a button pressed needs mouse tracking: trackMouse() switches it on.
 * The object belongs to the widget.
 */
class ControlEvents : public QObject {
    Q_OBJECT
public:
    /// The events of widget, made on first use.
    static ControlEvents *of(QWidget *widget);
    /// Raises MouseMove also while no button is pressed (sets the widget's mouse tracking).
    ControlEvents *trackMouse();

signals:
    void Click();
    void DblClick();
    void MouseDown(int button, const QPoint &globalPos);
    void MouseUp(int button, const QPoint &globalPos);
    void MouseMove(const QPoint &globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ControlEvents(QWidget *widget);

    QWidget *m_widget;
    bool m_leftPressed = false;
    bool m_afterDoubleClick = false;
};

} // namespace form_runtime
