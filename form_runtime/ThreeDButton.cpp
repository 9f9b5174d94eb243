#include "form_runtime/ThreeDButton.h"

#include "platform/RuntimeError.h"

#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <qdrawutil.h>

namespace form_runtime {

ThreeDButton::ThreeDButton(QWidget *parent) : QToolButton(parent) {
    setAutoRaise(false);
}

void ThreeDButton::setBevelWidth(int bevel) {
    if (bevel < 0 || bevel > 10) {
        platform::raiseError(platform::vberr::InvalidPropertyValue,
                             QStringLiteral("BevelWidth %1").arg(bevel));
    }
    if (bevel != m_bevel) {
        m_bevel = bevel;
        update();
    }
}

void ThreeDButton::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const bool pressed = option.state & QStyle::State_Sunken;
    // The face and the picture as the style draws them, without its own frame.
    painter.fillRect(rect(), palette().button());
    option.state &= ~(QStyle::State_Raised | QStyle::State_Sunken | QStyle::State_MouseOver);
    option.rect = rect().adjusted(m_bevel, m_bevel, -m_bevel, -m_bevel);
    if (pressed) {
        option.rect.translate(1, 1);
    }
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);
    // The bevel: light above and left, dark below and right (the other way round while pressed).
    if (m_bevel > 0) {
        qDrawShadePanel(&painter, rect(), palette(), pressed, m_bevel);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(m_bevel + 2, m_bevel + 2, -m_bevel - 2, -m_bevel - 2);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace form_runtime
