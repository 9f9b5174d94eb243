/*
 * Draws a vertical progress gauge. setValue and setForeColor store their value and schedule a
 * repaint. paintEvent then draws a sunken border and a white interior, with a gradient bar rising
 * from the bottom to the clamped percentage.
 */
#include "archive_window/VerticalGauge.h"

#include <QLinearGradient>
#include <QPainter>

VerticalGauge::VerticalGauge(QWidget *parent) : QWidget(parent), m_fore(0x00, 0x00, 0x80) {}

void VerticalGauge::setValue(int percent) {
    // An equal value returns early, so valueChanged fires only on a real change.
    if (percent == m_value) {
        return;
    }
    m_value = percent;
    update();
    emit valueChanged();
}

void VerticalGauge::setForeColor(const QColor &color) {
    m_fore = color;
    update();
}

void VerticalGauge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRect r = rect();
    // sunken 3-D border
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    const QRect inner = r.adjusted(1, 1, -1, -1);
    p.fillRect(inner, Qt::white);
    const int clamped = qBound(0, m_value, 100);
    // Integer division rounds down: a 99-pixel interior at 50% fills 49 pixels.
    const int h = inner.height() * clamped / 100;
    if (h > 0) {
        const QRect filled(inner.left(), inner.bottom() - h + 1, inner.width(), h);
        QLinearGradient g(filled.topLeft(), filled.topRight());
        g.setColorAt(0, m_fore.lighter(160));
        g.setColorAt(0.5, m_fore);
        g.setColorAt(1, m_fore.darker(140));
        p.fillRect(filled, g);
    }
}
