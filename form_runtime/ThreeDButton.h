#pragma once

/// @file
/// A 3-D command button with a bevel of its own.

#include <QToolButton>

namespace form_runtime {

/**
 * A 3-D command button: a tool button drawn raised with a bevel BevelWidth pixels wide (1 its
 * normal look, 2 a deeper, highlighted one). The bevel is the program's to set; the button
 * never changes it itself. A bevel outside 0 to 10 raises run-time error 380.
 */
class ThreeDButton : public QToolButton {
    Q_OBJECT
public:
    explicit ThreeDButton(QWidget *parent = nullptr);

    int BevelWidth() const { return m_bevel; }
    void setBevelWidth(int bevel);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_bevel = 1;
};

} // namespace form_runtime
