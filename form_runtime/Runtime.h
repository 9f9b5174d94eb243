#pragma once

/// @file
/// Small pieces of VB's run time on Qt: DoEvents, twips, the numeric mouse pointer and the
/// conversions CInt, Val and CDbl.

#include <QtGlobal>

class QString;
class QWidget;

namespace form_runtime {

/// Processes the pending window messages once (timers, paint, input), as VB's DoEvents does.
/// Returns at once when nothing is pending; never waits.
void DoEvents();

/// Twips per pixel of the primary screen (15 at 96 dpi): 1440 divided by its logical dpi.
double twipsPerPixelX();
double twipsPerPixelY();

/// Converts twips to pixels and back on the primary screen's logical dpi, rounding to the
/// nearest pixel (half away from zero). Without a screen 96 dpi is assumed.
int twipsToPixels(int twips);
int pixelsToTwips(int pixels);
int twipsToPixelsY(int twips);
int pixelsToTwipsY(int pixels);

/// VB's mouse-pointer numbers.
namespace mouse {
constexpr int vbDefault = 0;
constexpr int vbArrow = 1;
constexpr int vbCrosshair = 2;
constexpr int vbIbeam = 3;
constexpr int vbIconPointer = 4;
constexpr int vbSizePointer = 5;
constexpr int vbSizeNESW = 6;
constexpr int vbSizeNS = 7;
constexpr int vbSizeNWSE = 8;
constexpr int vbSizeWE = 9;
constexpr int vbUpArrow = 10;
constexpr int vbHourglass = 11;
constexpr int vbNoDrop = 12;
constexpr int vbArrowHourglass = 13;
constexpr int vbArrowQuestion = 14;
constexpr int vbSizeAll = 15;
} // namespace mouse

/**
 * Sets the mouse pointer of a window or control by VB's number and shows the matching cursor
 * over it: 0 the default (the widget's own cursor, inherited from its parent), 11 hourglass
 * (Qt::WaitCursor), 13 arrow with hourglass (Qt::BusyCursor), 14 arrow with question mark
 * (Qt::WhatsThisCursor), and VB's other standard numbers 1 to 15. The number is kept on the
 * widget and read back by mousePointer().
 *
 * Any other number raises run-time error 380 (invalid property value) and changes nothing.
 */
void setMousePointer(QWidget *widget, int pointer);

/// The number last set by setMousePointer(), 0 when none was set.
int mousePointer(const QWidget *widget);

/// Rounds as VB's CInt does (half to even); raises run-time error 6 outside -32768..32767.
qint16 CInt(double value);
/// VB's Val: the number at the start of text (blanks ignored); 0 when there is none. "&H" (hex)
/// and "&O" (octal) read as VB reads them: up to &HFFFF an Integer, up to &HFFFFFFFF a Long, two's
/// complement ("&HFFFF" is -1, "&HFFFF&" is 65535); more raises run-time error 6.
double Val(const QString &text);
/// VB's CDbl of a text: the whole text (blanks around it ignored) must be a number or an "&H" /
/// "&O" literal (read as Val reads it, without the "&" suffix), else run-time error 13.
double CDbl(const QString &text);

} // namespace form_runtime
