#pragma once

#include <QWidget>

/**
 * A vertical gauge: a sunken box filled from the bottom up to value percent (0 to 100), as the
 * window's file and total progress show it. Values outside 0..100 are drawn clamped; value()
 * returns what was set. valueChanged() fires whenever the value changes.
 */
class VerticalGauge : public QWidget {
    Q_OBJECT
public:
    explicit VerticalGauge(QWidget *parent = nullptr);

    int value() const { return m_value; }
    void setValue(int percent);

    /// Colour of the filled part.
    void setForeColor(const QColor &color);

signals:
    void valueChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_value = 0;
    QColor m_fore;
};
