// Draws the artwork of the application core: the splash window's banner, the program's
// window icon (a zipped archive emblem) and the about box's logo (picture 2747). Run generate.sh
// after changing this file; the PNGs are committed next to it.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

QString outDir;

QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

bool save(const QImage &img, const QString &name) {
    if (!img.save(outDir + QLatin1Char('/') + name)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        return false;
    }
    return true;
}

/// The emblem: a blue archive case with a brass zipper down its middle, half open, a pull tab
/// and a few papers showing in the opening. Drawn into r (square).
void drawEmblem(QPainter &p, const QRectF &r) {
    p.save();
    p.translate(r.topLeft());
    const double s = r.width() / 100.0;
    p.scale(s, s);
    const bool tiny = r.width() < 24;

    // Case body with rounded corners and a slight shadow.
    QPainterPath body;
    body.addRoundedRect(QRectF(14, 8, 72, 86), 9, 9);
    if (!tiny) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawPath(body.translated(2.5, 3));
    }
    QLinearGradient blue(14, 8, 86, 94);
    blue.setColorAt(0, QColor(0x4f, 0x8f, 0xe0));
    blue.setColorAt(0.55, QColor(0x1f, 0x5a, 0xb8));
    blue.setColorAt(1, QColor(0x12, 0x36, 0x80));
    p.setBrush(blue);
    p.setPen(QPen(QColor(0x0b, 0x22, 0x55), tiny ? 5 : 2.2));
    p.drawPath(body);

    // Highlight along the top-left edge.
    if (!tiny) {
        p.setPen(QPen(QColor(255, 255, 255, 90), 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(17.5, 11.5, 65, 79), 6.5, 6.5);
    }

    // The opened lower half: a dark gap with papers.
    QPainterPath gap;
    gap.moveTo(50, 50);
    gap.cubicTo(43, 62, 38, 76, 36, 94);
    gap.lineTo(64, 94);
    gap.cubicTo(62, 76, 57, 62, 50, 50);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x0a, 0x1a, 0x3c));
    p.drawPath(gap);
    if (!tiny) {
        p.setBrush(QColor(0xf4, 0xf1, 0xe6));
        p.drawPolygon(
            QPolygonF({QPointF(43, 94), QPointF(46, 70), QPointF(55, 71), QPointF(57, 94)}));
        p.setPen(QPen(QColor(0x9a, 0xa4, 0xb8), 1.2));
        for (int y = 76; y <= 90; y += 4) {
            p.drawLine(QPointF(47.5, y), QPointF(54.5, y + 0.3));
        }
    }

    // Zipper teeth: closed above the slider, parting below it.
    const QColor brass(0xe8, 0xb9, 0x3a), brassDark(0x8c, 0x62, 0x10);
    p.setPen(QPen(brassDark, tiny ? 2 : 0.8));
    p.setBrush(brass);
    const double step = tiny ? 12 : 5;
    for (double y = 10; y < 44; y += step) {
        const bool left = int((y - 10) / step) % 2 == 0;
        p.drawRect(QRectF(left ? 45 : 50, y, 5, step * 0.7));
    }
    for (double y = 56; y < 92; y += step) {
        const double t = (y - 50) / 44.0;
        const double spread = t * 14;
        p.drawRect(QRectF(44 - spread, y, 5, step * 0.6));
        p.drawRect(QRectF(51 + spread, y + step * 0.5, 5, step * 0.6));
    }

    // Slider and pull tab.
    QLinearGradient gold(40, 40, 60, 72);
    gold.setColorAt(0, QColor(0xff, 0xe5, 0x8a));
    gold.setColorAt(0.5, QColor(0xf0, 0xb4, 0x28));
    gold.setColorAt(1, QColor(0xa8, 0x70, 0x0c));
    p.setBrush(gold);
    p.setPen(QPen(QColor(0x6e, 0x48, 0x06), tiny ? 3 : 1.4));
    QPainterPath slider;
    slider.addRoundedRect(QRectF(41, 40, 18, 13), 3, 3);
    p.drawPath(slider);
    QPainterPath pull;
    pull.moveTo(45, 52);
    pull.lineTo(55, 52);
    pull.lineTo(57, 70);
    pull.quadTo(50, 76, 43, 70);
    pull.closeSubpath();
    p.drawPath(pull);
    if (!tiny) {
        p.setBrush(QColor(0x0a, 0x1a, 0x3c));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(50, 65), 2.6, 2.6);
    }
    p.restore();
}

QImage icon(int size) {
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawEmblem(p, QRectF(0, 0, size, size));
    return img;
}

QImage banner() {
    const int w = 348, h = 118;
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Night-blue field with a soft light behind the emblem.
    QLinearGradient field(0, 0, 0, h);
    field.setColorAt(0, QColor(0x10, 0x2a, 0x5c));
    field.setColorAt(1, QColor(0x05, 0x12, 0x2e));
    p.fillRect(img.rect(), field);
    QRadialGradient glow(QPointF(58, h / 2.0), 80);
    glow.setColorAt(0, QColor(0x6c, 0xa8, 0xff, 150));
    glow.setColorAt(1, QColor(0x6c, 0xa8, 0xff, 0));
    p.fillRect(img.rect(), glow);

    // Fine diagonal pin-stripes, like the weave of a case.
    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    for (int x = -h; x < w; x += 7) {
        p.drawLine(x, h, x + h, 0);
    }

    drawEmblem(p, QRectF(14, 12, 94, 94));

    // Product name with a drop shadow, and the tag line.
    QFont name(QStringLiteral("DejaVu Serif"));
    name.setPixelSize(33);
    name.setBold(true);
    name.setLetterSpacing(QFont::PercentageSpacing, 102);
    p.setFont(name);
    const QRectF nameBox(114, 20, w - 120, 50);
    p.setPen(QColor(0, 0, 0, 160));
    p.drawText(nameBox.translated(2, 2), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Brannoway"));
    QLinearGradient ink(0, 28, 0, 64);
    ink.setColorAt(0, QColor(0xff, 0xf2, 0xc4));
    ink.setColorAt(1, QColor(0xf0, 0xb4, 0x28));
    p.setPen(QPen(QBrush(ink), 1));
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Brannoway"));

    // A zipper rule under the name.
    const double ruleY = 76;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0xb9, 0x3a));
    for (double x = 116; x < w - 14; x += 6) {
        p.drawRect(QRectF(x, ruleY + (int(x) / 6 % 2 ? 0 : 2.5), 4, 3));
    }

    QFont tag(QStringLiteral("DejaVu Sans"));
    tag.setPixelSize(13);
    tag.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    p.setFont(tag);
    p.setPen(QColor(0xc8, 0xd8, 0xf4));
    p.drawText(QRectF(116, 84, w - 124, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("ZIP ARCHIVE MANAGER"));

    // Bevelled edge.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    return img;
}

/// The about box's logo: the emblem on a night-blue tile with a soft light behind it and a
/// zipper rule along its foot.
QImage aboutLogo() {
    const int size = 96;
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(1, 1, size - 2, size - 2), 12, 12);
    QLinearGradient field(0, 0, 0, size);
    field.setColorAt(0, QColor(0x10, 0x2a, 0x5c));
    field.setColorAt(1, QColor(0x05, 0x12, 0x2e));
    p.fillPath(tile, field);
    QRadialGradient glow(QPointF(size / 2.0, size / 2.0 - 4), size * 0.55);
    glow.setColorAt(0, QColor(0x6c, 0xa8, 0xff, 150));
    glow.setColorAt(1, QColor(0x6c, 0xa8, 0xff, 0));
    p.fillPath(tile, glow);
    p.save();
    p.setClipPath(tile);
    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    for (int x = -size; x < size; x += 7) {
        p.drawLine(x, size, x + size, 0);
    }
    p.restore();
    drawEmblem(p, QRectF(14, 6, 68, 68));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe8, 0xb9, 0x3a));
    for (double x = 14; x < size - 14; x += 6) {
        p.drawRect(QRectF(x, 80 + (int(x) / 6 % 2 ? 0 : 2.5), 4, 3));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x0b, 0x22, 0x55), 2));
    p.drawPath(tile);
    return img;
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = save(banner(), QStringLiteral("splash-banner.png"));
    for (int size : {16, 32, 48, 256}) {
        ok = save(icon(size), QStringLiteral("brannoway-icon-%1.png").arg(size)) && ok;
    }
    ok = save(icon(64), QStringLiteral("brannoway-icon.png")) && ok;
    ok = save(aboutLogo(), QStringLiteral("about-logo.png")) && ok;
    return ok ? 0 : 1;
}
