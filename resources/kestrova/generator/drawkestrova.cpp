// Draws Kestrova's artwork: its window icon (a green arrow bringing a download down into an
// open tray), the splash's logo and the picture band below it. Run generate.sh after changing
// this file; the PNGs are committed next to it.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

// Set once in main, from argv[1] or else ".", before any save.
QString outDir;

// Corners that no drawing covers stay transparent in the PNG.
QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// The message names only the file, not the output folder. A failure is returned, so main can
// finish the other images and then exit with 1.
bool save(const QImage &img, const QString &name) {
    if (!img.save(outDir + QLatin1Char('/') + name)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        return false;
    }
    return true;
}

/// The emblem in a 100 x 100 box: a blue tray with a brass zipper rim, a paper package going
/// in and a green arrow pointing down into it.
void drawEmblem(QPainter &p, const QRectF &r) {
    // save() and restore() bracket the translation and scaling, so the caller's painter state is
    // unchanged afterwards.
    p.save();
    p.translate(r.topLeft());
    // The drawing uses a 100 x 100 design box. A square r keeps its proportions; any other shape
    // stretches it.
    p.scale(r.width() / 100.0, r.height() / 100.0);
    // Below 24 pixels (the 16-pixel icon), outlines thicken, the zipper teeth spread out and the
    // package is left out, so the shape still reads.
    const bool tiny = r.width() < 24;

    // The tray.
    QPainterPath tray;
    // The tray is a trapezoid from y 60 to 94, 84 units wide at the rim and 68 at the foot.
    tray.moveTo(8, 60);
    tray.lineTo(92, 60);
    tray.lineTo(84, 94);
    tray.lineTo(16, 94);
    tray.closeSubpath();
    QLinearGradient blue(0, 60, 0, 94);
    blue.setColorAt(0, QColor(0x4f, 0x8f, 0xe0));
    blue.setColorAt(1, QColor(0x12, 0x36, 0x80));
    p.setBrush(blue);
    p.setPen(QPen(QColor(0x0b, 0x22, 0x55), tiny ? 5 : 2.2));
    p.drawPath(tray);

    // The zipper along the tray's rim.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0xb9, 0x3a));
    const double step = tiny ? 16 : 7;
    // Each tooth's index (x - 12) / step alternates its top between 60 (odd) and 63 (even). With
    // step 7, x runs 12, 19, ... 82 for 11 teeth; with step 16, x runs 12, 28, 44, 60, 76 for 5.
    for (double x = 12; x < 88; x += step) {
        p.drawRect(QRectF(x, int((x - 12) / step) % 2 ? 60 : 63, step * 0.6, 4));
    }

    // The package going in.
    if (!tiny) {
        // The package spans y 44 to 64, across the rim at 60. It is drawn before the arrow, so the
        // arrow's head covers its upper part.
        p.setBrush(QColor(0xf4, 0xf1, 0xe6));
        p.setPen(QPen(QColor(0x9a, 0xa4, 0xb8), 1.2));
        p.drawRect(QRectF(36, 44, 28, 20));
    }

    // The arrow.
    QPainterPath arrow;
    // The shaft runs from x 40 to 60 and y 6 to 34. The head runs from x 26 to 74 and meets at
    // (50, 58), just above the rim.
    arrow.moveTo(40, 6);
    arrow.lineTo(60, 6);
    arrow.lineTo(60, 34);
    arrow.lineTo(74, 34);
    arrow.lineTo(50, 58);
    arrow.lineTo(26, 34);
    arrow.lineTo(40, 34);
    arrow.closeSubpath();
    QLinearGradient green(0, 6, 0, 58);
    green.setColorAt(0, QColor(0x8c, 0xe0, 0x6a));
    green.setColorAt(1, QColor(0x1f, 0x8a, 0x2c));
    p.setBrush(green);
    p.setPen(QPen(QColor(0x0e, 0x4a, 0x16), tiny ? 4 : 2));
    p.drawPath(arrow);
    p.restore();
}

QImage icon(int size) {
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawEmblem(p, QRectF(0, 0, size, size));
    return img;
}

// The bevel is one-pixel lines on the outermost rows and columns: grey on the top and left, white
// on the bottom and right.
void bevel(QPainter &p, int w, int h) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
}

QImage logo() {
    const int w = 348, h = 96;
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient field(0, 0, 0, h);
    field.setColorAt(0, QColor(0x10, 0x2a, 0x5c));
    field.setColorAt(1, QColor(0x05, 0x12, 0x2e));
    p.fillRect(img.rect(), field);
    // The glow's centre (50, 48) is the centre of the emblem box drawn below: 12 + 76 / 2 and 10 +
    // 76 / 2.
    QRadialGradient glow(QPointF(50, h / 2.0), 70);
    glow.setColorAt(0, QColor(0x8c, 0xe0, 0x6a, 120));
    glow.setColorAt(1, QColor(0x8c, 0xe0, 0x6a, 0));
    p.fillRect(img.rect(), glow);
    drawEmblem(p, QRectF(12, 10, 76, 76));

    QFont name(QStringLiteral("DejaVu Serif"));
    name.setPixelSize(30);
    name.setBold(true);
    p.setFont(name);
    // The name starts at x 98, past the emblem's right edge at 88.
    const QRectF nameBox(98, 10, w - 104, 44);
    // The shadow is drawn first, 2 pixels down and right, so the gradient text drawn over it hides
    // all but its offset edge.
    p.setPen(QColor(0, 0, 0, 160));
    p.drawText(nameBox.translated(2, 2), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Brannoway"));
    // The gradient runs in image coordinates over the height of the name box (10 to 54), so the
    // name shades from pale at its top to gold at its foot.
    QLinearGradient ink(0, 16, 0, 50);
    ink.setColorAt(0, QColor(0xff, 0xf2, 0xc4));
    ink.setColorAt(1, QColor(0xf0, 0xb4, 0x28));
    p.setPen(QPen(QBrush(ink), 1));
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Brannoway"));

    QFont tag(QStringLiteral("DejaVu Sans"));
    tag.setPixelSize(20);
    tag.setBold(true);
    tag.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(tag);
    p.setPen(QColor(0x8c, 0xe0, 0x6a));
    // The tag line sits in y 54 to 84, directly under the name box.
    p.drawText(QRectF(100, 54, w - 108, 30), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("DROVANEL"));
    bevel(p, w, h);
    return img;
}

QImage band() {
    const int w = 348, h = 26;
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient field(0, 0, w, 0);
    field.setColorAt(0, QColor(0x1f, 0x5a, 0xb8));
    field.setColorAt(1, QColor(0x12, 0x36, 0x80));
    p.fillRect(img.rect(), field);
    // Small arrows bringing files down, one after the other, on a zipper line.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0xb9, 0x3a));
    // The teeth are spaced 8 pixels apart. x / 8 % 2 alternates their top: x 4 gives 21, x 12
    // gives 19, and so on up to x 340.
    for (int x = 4; x < w - 4; x += 8) {
        p.drawRect(QRectF(x, x / 8 % 2 ? 19 : 21, 5, 3));
    }
    p.setBrush(QColor(0x8c, 0xe0, 0x6a));
    // Arrows are centred at x 18, 54, ... 306, nine in all. Each tip is at y 17, just above the
    // teeth starting at 19.
    for (int x = 18; x < w - 10; x += 36) {
        QPainterPath arrow;
        arrow.moveTo(x - 3, 3);
        arrow.lineTo(x + 3, 3);
        arrow.lineTo(x + 3, 10);
        arrow.lineTo(x + 7, 10);
        arrow.lineTo(x, 17);
        arrow.lineTo(x - 7, 10);
        arrow.lineTo(x - 3, 10);
        arrow.closeSubpath();
        p.drawPath(arrow);
    }
    bevel(p, w, h);
    return img;
}

} // namespace

int main(int argc, char *argv[]) {
    // Text drawing with QFont needs a QGuiApplication to exist.
    QGuiApplication app(argc, argv);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = save(logo(), QStringLiteral("kestrova-logo.png"));
    // Each save runs before "&& ok" is evaluated, so one failure does not skip the remaining
    // images. The exit status is 1 if any save failed.
    ok = save(band(), QStringLiteral("kestrova-band.png")) && ok;
    for (int size : {16, 32, 48, 64, 256}) {
        ok = save(icon(size), QStringLiteral("kestrova-icon-%1.png").arg(size)) && ok;
    }
    return ok ? 0 : 1;
}
