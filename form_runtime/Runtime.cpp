#include "form_runtime/Runtime.h"

#include "platform/RuntimeError.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace form_runtime {

namespace {

constexpr char PointerProperty[] = "form_runtime_mousePointer";
constexpr double TwipsPerInch = 1440.0;

double logicalDpi(Qt::Orientation orientation) {
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const double dpi = orientation == Qt::Horizontal ? screen->logicalDotsPerInchX()
                                                             : screen->logicalDotsPerInchY();
            if (dpi > 0) {
                return dpi;
            }
        }
    }
    return 96.0;
}

int roundHalfAway(double value) {
    return int(std::lround(value));
}

} // namespace

void DoEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

double twipsPerPixelX() {
    return TwipsPerInch / logicalDpi(Qt::Horizontal);
}

double twipsPerPixelY() {
    return TwipsPerInch / logicalDpi(Qt::Vertical);
}

int twipsToPixels(int twips) {
    return roundHalfAway(twips / twipsPerPixelX());
}

int pixelsToTwips(int pixels) {
    return roundHalfAway(pixels * twipsPerPixelX());
}

int twipsToPixelsY(int twips) {
    return roundHalfAway(twips / twipsPerPixelY());
}

int pixelsToTwipsY(int pixels) {
    return roundHalfAway(pixels * twipsPerPixelY());
}

void setMousePointer(QWidget *widget, int pointer) {
    static const Qt::CursorShape shapes[] = {
        Qt::ArrowCursor,     // 0: unused, the default pointer unsets the cursor
        Qt::ArrowCursor,     // 1
        Qt::CrossCursor,     // 2
        Qt::IBeamCursor,     // 3
        Qt::ArrowCursor,     // 4: VB's icon pointer has no Qt counterpart
        Qt::SizeAllCursor,   // 5
        Qt::SizeBDiagCursor, // 6
        Qt::SizeVerCursor,   // 7
        Qt::SizeFDiagCursor, // 8
        Qt::SizeHorCursor,   // 9
        Qt::UpArrowCursor,   // 10
        Qt::WaitCursor,      // 11
        Qt::ForbiddenCursor, // 12
        Qt::BusyCursor,      // 13
        Qt::WhatsThisCursor, // 14
        Qt::SizeAllCursor,   // 15
    };
    if (pointer < 0 || pointer > mouse::vbSizeAll) {
        platform::raiseError(platform::vberr::InvalidPropertyValue,
                             QStringLiteral("MousePointer %1").arg(pointer));
    }
    if (!widget) {
        return;
    }
    widget->setProperty(PointerProperty, pointer);
    if (pointer == mouse::vbDefault) {
        widget->unsetCursor();
    } else {
        widget->setCursor(shapes[pointer]);
    }
}

int mousePointer(const QWidget *widget) {
    return widget ? widget->property(PointerProperty).toInt() : 0;
}

} // namespace form_runtime
