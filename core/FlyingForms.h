#pragma once

/// @file
/// Module FlyingForms: the fly-in animation of a window.

#include <QtGlobal>

#include <functional>

class QWidget;

namespace core {

/**
 * Grows Frm from a zero-size rectangle at the screen's top-left corner to its target rectangle
 * (twips, in this order: top, left, height, width) in about twenty steps, processing messages
 * once per step. Each value advances by its target / 20 rounded down, at least one twip towards
 * a positive target (so targets of 1 to 19 twips are reached too); a value past its target is
 * clamped to it and stays there; the fly-in ends on the pass where every value has reached its
 * target. A target of 0 or a negative one (a window larger than the screen) is reached on the
 * first pass. There is no timer: the speed is the machine's.
 * When it returns, Frm is shown at exactly the target rectangle. Guarded.
 */
void FlyForm(QWidget *Frm, qint16 Top, qint16 Left, qint16 Height, qint16 Width);

/// Observer of FlyForm's moves (twips): called for the initial zero rectangle, once per pass,
/// and for the final exact move. For tests; an empty function removes it.
using FlyFormObserver = std::function<void(int left, int top, int width, int height)>;
void setFlyFormObserver(FlyFormObserver observer);

} // namespace core
