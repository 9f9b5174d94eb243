#include "core/FlyingForms.h"

#include "form_runtime/Runtime.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"

#include <QWidget>

#include <cmath>

namespace core {

using platform::guarded;

namespace {

FlyFormObserver &observer() {
    static FlyFormObserver instance;
    return instance;
}

void moveTwips(QWidget *frm, double left, double top, double width, double height) {
    if (!frm) {
        platform::raiseError(platform::vberr::ObjectVariableNotSet);
    }
    if (observer()) {
        observer()(int(left), int(top), int(width), int(height));
    }
    frm->setGeometry(form_runtime::twipsToPixels(int(left)), form_runtime::twipsToPixelsY(int(top)),
                     form_runtime::twipsToPixels(int(width)),
                     form_runtime::twipsToPixelsY(int(height)));
}

/// The step of one value: target / 20 rounded down; at least one twip towards a positive target
/// that is too small for a whole step, so that it is reached.
double stepFor(double target) {
    const double step = std::floor(target / 20.0);
    return step == 0.0 && target > 0.0 ? 1.0 : step;
}

} // namespace

void setFlyFormObserver(FlyFormObserver o) {
    observer() = std::move(o);
}

void FlyForm(QWidget *Frm, qint16 Top, qint16 Left, qint16 Height, qint16 Width) {
    double current[4] = {0, 0, 0, 0}; // left, top, width, height
    const double target[4] = {double(Left), double(Top), double(Width), double(Height)};
    bool done = false;

    guarded([&] { moveTwips(Frm, 0, 0, 0, 0); });
    guarded([&] {
        if (!Frm) {
            platform::raiseError(platform::vberr::ObjectVariableNotSet);
        }
        Frm->show();
    });
    do {
        // A value that has reached its target stays there: a negative target (a window larger
        // than the screen) would otherwise be stepped past again and again while the other
        // values still grow, and the fly-in would never end.
        for (int i = 0; i < 4; ++i) {
            if (current[i] != target[i]) {
                current[i] += stepFor(target[i]);
            }
        }
        done = true;
        for (int i = 0; i < 4; ++i) {
            done = done && current[i] >= target[i];
        }
        for (int i = 0; i < 4; ++i) {
            current[i] = std::min(current[i], target[i]);
        }
        guarded([&] { moveTwips(Frm, current[0], current[1], current[2], current[3]); });
        guarded([] { form_runtime::DoEvents(); });
    } while (!done);
    guarded([&] { moveTwips(Frm, target[0], target[1], target[2], target[3]); });
}

} // namespace core
