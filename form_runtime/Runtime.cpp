/*
 * Provides VB run-time helpers: event pumping, twip and pixel conversion, the MousePointer
 * property, and the numeric conversions CInt, Val and CDbl. Conversions use the primary screen's
 * logical DPI, or 96 when there is no GUI application or screen, so at 96 DPI one pixel is 15
 * twips. Val and CDbl share radixLiteral and radixValue for "&H" and "&O" literals. Val reads as
 * much of a number as it can and returns 0 otherwise, while CDbl demands the whole trimmed text
 * and raises a type mismatch.
 */
#include "form_runtime/Runtime.h"

#include "platform/RuntimeError.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace form_runtime {

namespace {

// A dynamic property on the widget remembers the VB pointer number, because a QCursor cannot be
// mapped back to it.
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

// std::lround rounds halves away from zero: 7.5 gives 8 and -7.5 gives -8, unlike CInt's
// half-to-even rounding.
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

// At 96 DPI, 1440 twips / 15 gives 96 pixels, and 7 twips / 15 = 0.47 gives 0.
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
    // The range is checked before the null test, so a bad value raises even when there is no
    // widget.
    if (pointer < 0 || pointer > mouse::vbSizeAll) {
        platform::raiseError(platform::vberr::InvalidPropertyValue,
                             QStringLiteral("MousePointer %1").arg(pointer));
    }
    if (!widget) {
        return;
    }
    // Storing the number first lets mousePointer return 0 for a widget never set, since a missing
    // property converts to 0.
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

qint16 CInt(double value) {
    if (std::isnan(value)) {
        platform::raiseError(platform::vberr::Overflow);
    }
    const double rounded = std::nearbyint(value); // the default rounding mode is half to even
    // Checked after rounding: 32767.4 gives 32767, but 32767.5 rounds to even 32768 and overflows,
    // while 2.5 gives 2 and 3.5 gives 4.
    if (rounded < -32768.0 || rounded > 32767.0) {
        platform::raiseError(platform::vberr::Overflow);
    }
    return qint16(rounded);
}

namespace {

/// The value of "&H" (base 16) or "&O" (base 8) digits as VB reads them: up to &HFFFF the
/// literal is an Integer and up to &HFFFFFFFF a Long, both two's complement, so "&HFFFF" is -1
/// and "&H8000" is -32768; a trailing "&" makes a Long of any value ("&HFFFF&" is 65535).
/// Larger values overflow (run-time error 6).
double radixValue(const QString &digits, int base, bool asLong) {
    bool ok = false;
    // Too many digits make toULongLong fail, and that too is reported as overflow.
    const qulonglong value = digits.toULongLong(&ok, base);
    if (!ok || value > 0xFFFFFFFFull) {
        platform::raiseError(platform::vberr::Overflow, digits);
    }
    // Example: "&H8000" is 0x8000, which fits 16 bits and becomes -32768, while "&H10000" goes
    // past 0xFFFF and is read as the Long 65536.
    if (!asLong && value <= 0xFFFFu) {
        return double(qint16(quint16(value)));
    }
    return double(qint32(quint32(value)));
}

struct RadixLiteral {
    int base = 0;   // 16 or 8; 0 when the text holds no "&H" / "&O" prefix
    QString digits; // the digits after the prefix, up to the first other character
    QString rest;   // what follows the digits
};

RadixLiteral radixLiteral(const QString &text) {
    RadixLiteral literal;
    // Example: "&HZZ" yields base 16 with empty digits and rest "ZZ"; text without a leading "&"
    // yields base 0.
    if (text.size() < 2 || text[0] != QLatin1Char('&')) {
        return literal;
    }
    const QChar kind = text[1].toUpper();
    literal.base = kind == QLatin1Char('H') ? 16 : kind == QLatin1Char('O') ? 8 : 0;
    if (literal.base == 0) {
        return literal;
    }
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]*"));
    static const QRegularExpression oct(QStringLiteral("^[0-7]*"));
    literal.digits = (literal.base == 16 ? hex : oct).match(text.mid(2)).captured();
    literal.rest = text.mid(2 + literal.digits.size());
    return literal;
}

} // namespace

double Val(const QString &text) {
    // Blanks are removed everywhere, not just at the ends, so "1 2 3" reads as 123 and "& H10" as
    // "&H10".
    QString compact;
    for (const QChar c : text) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
            c != QLatin1Char('\r')) {
            compact += c;
        }
    }
    if (const RadixLiteral literal = radixLiteral(compact); literal.base != 0) {
        if (literal.digits.isEmpty()) {
            return 0.0;
        }
        // A "&" right after the digits forces a Long: "&HFFFF&" gives 65535 where "&HFFFF" gives
        // -1.
        return radixValue(literal.digits, literal.base, literal.rest.startsWith(QLatin1Char('&')));
    }
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eEdD][+-]?\\d+)?"));
    const auto m = number.match(compact);
    // The match is anchored only at the start, so "12abc" gives 12, while "abc" or a lone "."
    // gives 0.
    if (!m.hasMatch()) {
        return 0.0;
    }
    QString digits = m.captured();
    digits.replace(QLatin1Char('d'), QLatin1Char('e')).replace(QLatin1Char('D'), QLatin1Char('e'));
    return digits.toDouble();
}

double CDbl(const QString &text) {
    const QString trimmed = text.trimmed();
    if (const RadixLiteral literal = radixLiteral(trimmed); literal.base != 0) {
        // Any text after the digits, even the Long marker "&", raises a type mismatch here, unlike
        // Val.
        if (literal.digits.isEmpty() || !literal.rest.isEmpty()) {
            platform::raiseError(platform::vberr::TypeMismatch, text);
        }
        return radixValue(literal.digits, literal.base, false);
    }
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    // The pattern is anchored at both ends and accepts no "D" exponent, so "12abc" or "1D2" raises
    // a type mismatch.
    if (!number.match(trimmed).hasMatch()) {
        platform::raiseError(platform::vberr::TypeMismatch, text);
    }
    return trimmed.toDouble();
}

} // namespace form_runtime
