// Draws the artwork of the archive window: the five tool-button pictures, the multi-disk and
// padlock icons, the 44 frames of the busy animation, the window icon and the rule under the
// menu bar. Run generate.sh after changing this file; the PNGs are committed next to it.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <cstdio>

namespace {

QString outDir;

QImage canvas(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void save(const QImage &img, const QString &name) {
    if (!img.save(outDir + QLatin1Char('/') + name)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
    }
}

void begin(QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// A manila folder, open or closed.
void drawFolder(QPainter &p, QRectF r, bool open) {
    // The back of the folder is one outline: a tab across the top left, from 8% to 38% of the
    // width, with the rest of the top edge dropped to 12% of the height. For the open-folder
    // button's rect (3,12,36,30), the tab top is at y=12 and the body top is at y=15.6.
    const QColor back(0xd9, 0xa4, 0x2f), front(0xf6, 0xc8, 0x4c), edge(0x8a, 0x5c, 0x0c);
    QPainterPath tab;
    tab.moveTo(r.left(), r.top() + r.height() * 0.18);
    tab.lineTo(r.left() + r.width() * 0.08, r.top());
    tab.lineTo(r.left() + r.width() * 0.38, r.top());
    tab.lineTo(r.left() + r.width() * 0.46, r.top() + r.height() * 0.12);
    tab.lineTo(r.right(), r.top() + r.height() * 0.12);
    tab.lineTo(r.right(), r.bottom());
    tab.lineTo(r.left(), r.bottom());
    tab.closeSubpath();
    p.setPen(QPen(edge, 1.2));
    p.setBrush(back);
    p.drawPath(tab);
    // sheet of paper peeking out
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    // The sheet is painted after the back and before the flap, so the flap hides its lower part
    // and only its top shows.
    p.drawRect(QRectF(r.left() + r.width() * 0.12, r.top() + r.height() * 0.2, r.width() * 0.7,
                      r.height() * 0.5));
    QPainterPath flap;
    // When open, the flap's top edge starts 18% in and overhangs the right side by 6% of the
    // width, and its bottom right pulls in by 10%, giving a slanted front. With width 36 the top
    // runs from x=9.48 to x=41.16.
    if (open) {
        flap.moveTo(r.left() + r.width() * 0.18, r.top() + r.height() * 0.38);
        flap.lineTo(r.right() + r.width() * 0.06, r.top() + r.height() * 0.38);
        flap.lineTo(r.right() - r.width() * 0.1, r.bottom());
        flap.lineTo(r.left(), r.bottom());
    } else {
        flap.moveTo(r.left(), r.top() + r.height() * 0.3);
        flap.lineTo(r.right(), r.top() + r.height() * 0.3);
        flap.lineTo(r.right(), r.bottom());
        flap.lineTo(r.left(), r.bottom());
    }
    flap.closeSubpath();
    // The gradient runs top to bottom, so the flap is lighter at its upper edge.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, front.lighter(115));
    g.setColorAt(1, front.darker(110));
    p.setPen(QPen(edge, 1.2));
    p.setBrush(g);
    p.drawPath(flap);
}

// The archive: a squat box with a zipper running down its face.
void drawArchive(QPainter &p, QRectF r, double zipOpen = 0.0,
                 QColor body = QColor(0x2f, 0x6d, 0xb5)) {
    // zipOpen is the slider's position as a fraction of the zipper track: 0 is the top with the
    // zipper closed, and 1 is the bottom.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, body.lighter(140));
    g.setColorAt(1, body.darker(130));
    p.setPen(QPen(body.darker(200), 1.3));
    p.setBrush(g);
    p.drawRoundedRect(r, r.width() * 0.12, r.width() * 0.12);
    // the band around the box
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRect(QRectF(r.left() + 1, r.top() + r.height() * 0.12, r.width() - 2, r.height() * 0.1));
    // zipper teeth
    const double cx = r.center().x();
    // The track runs from 26% of the height down to 8% above the bottom, and the teeth split it
    // into equal steps. For the window icon's rect (12,6,40,52) with zipOpen 0.3: top=19.52,
    // bottom=53.84, step≈3.81, slider≈29.82.
    const double top = r.top() + r.height() * 0.26, bottom = r.bottom() - r.height() * 0.08;
    const int teeth = 9;
    const double step = (bottom - top) / teeth;
    const double slider = top + (bottom - top) * zipOpen;
    for (int i = 0; i < teeth; ++i) {
        const double y = top + i * step + step * 0.5;
        // Teeth above the slider are pushed 7% of the width away from the centre line, which shows
        // the opened part. Even teeth sit left of the centre and odd ones right, so they
        // interlock.
        const double gap = y < slider ? r.width() * 0.07 : 0.0;
        p.setBrush(QColor(0xe8, 0xe8, 0xe8));
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 0.8));
        const double tw = r.width() * 0.1;
        if (i % 2 == 0) {
            p.drawRect(QRectF(cx - tw - gap, y - step * 0.3, tw, step * 0.6));
        } else {
            p.drawRect(QRectF(cx + gap, y - step * 0.3, tw, step * 0.6));
        }
    }
    // slider and pull tab
    p.setBrush(QColor(0xf2, 0xc1, 0x2e));
    p.setPen(QPen(QColor(0x7a, 0x55, 0x00), 1));
    const double sw = r.width() * 0.24;
    // The slider is drawn after the teeth so it covers the tooth under it, and the pull tab hangs
    // 1.1 steps below the slider's centre.
    p.drawRoundedRect(QRectF(cx - sw / 2, slider - step * 0.6, sw, step * 1.2), 2, 2);
    p.drawEllipse(QPointF(cx, slider + step * 1.1), sw * 0.22, step * 0.55);
}

// A sheet of paper with a folded corner and a few lines of "text".
void drawPage(QPainter &p, QRectF r, QColor lines = QColor(0x70, 0x80, 0x98)) {
    // The same fold length is used across and down, so the dog-ear is a square corner cut at 45
    // degrees.
    const double fold = r.width() * 0.3;
    QPainterPath page;
    page.moveTo(r.topLeft());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.bottomRight());
    page.lineTo(r.bottomLeft());
    page.closeSubpath();
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.setBrush(QColor(0xd8, 0xd8, 0xd8));
    p.drawPath(corner);
    // The pen grows with the page height but never drops below one pixel, so small pages still
    // show their lines.
    p.setPen(QPen(lines, qMax(1.0, r.height() / 22)));
    for (int i = 0; i < 4; ++i) {
        // Four lines sit at 20%, 40%, 60% and 80% of the area below the fold. The last one ends
        // 40% short of the right edge, like the end of a paragraph.
        const double y = r.top() + fold + (r.height() - fold) * (0.2 + 0.2 * i);
        p.drawLine(QPointF(r.left() + r.width() * 0.15, y),
                   QPointF(r.right() - r.width() * (i == 3 ? 0.4 : 0.15), y));
    }
}

// QLineF::angle counts degrees counter-clockwise while screen y grows downward, so the sine is
// negated to step back from the tip along the line. For example, from (16,20) to (38,8) with width
// 3.5, the head is 7.7 long.
void drawArrow(QPainter &p, QPointF from, QPointF to, QColor c, double width) {
    const QLineF line(from, to);
    const double angle = qDegreesToRadians(line.angle());
    const double head = width * 2.2;
    const QPointF back = to - QPointF(std::cos(angle) * head, -std::sin(angle) * head);
    // The shaft is stroked twice, first wider and darker and then in the colour, which leaves a
    // dark outline one pixel wide on each side.
    p.setPen(QPen(c.darker(150), width + 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, back);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, back);
    QPolygonF tri;
    // n is perpendicular to the shaft. Adding it to the point behind the tip and subtracting it
    // gives the head's two rear corners.
    const QPointF n(std::sin(angle) * head * 0.8, std::cos(angle) * head * 0.8);
    tri << to << back + n << back - n;
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawPolygon(tri);
}

// s is the disc's radius. Each white bar spans 1.1·s and is 0.35·s thick.
void drawPlus(QPainter &p, QPointF c, double s, QColor col) {
    p.setPen(QPen(col.darker(160), 1));
    p.setBrush(col);
    p.drawEllipse(c, s, s);
    p.setPen(QPen(Qt::white, s * 0.35, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x() - s * 0.55, c.y()), QPointF(c.x() + s * 0.55, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - s * 0.55), QPointF(c.x(), c.y() + s * 0.55));
}

void drawStar(QPainter &p, QPointF c, double r) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        // The ten points alternate between the outer radius and 45% of it, 36 degrees apart,
        // starting straight up. y is subtracted so the first point lies above the centre.
        const double a = M_PI / 2 + i * M_PI / 5;
        const double rr = i % 2 ? r * 0.45 : r;
        star << QPointF(c.x() + std::cos(a) * rr, c.y() - std::sin(a) * rr);
    }
    p.setPen(QPen(QColor(0xb0, 0x70, 0x00), 1));
    p.setBrush(QColor(0xff, 0xd7, 0x30));
    p.drawPolygon(star);
}

void drawFloppy(QPainter &p, QRectF r, QColor body) {
    p.setPen(QPen(body.darker(220), 1.2));
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, body.lighter(130));
    g.setColorAt(1, body.darker(120));
    p.setBrush(g);
    QPainterPath path;
    // Only the top-right corner is cut off, by 12% of the width.
    const double c = r.width() * 0.12;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - c, r.top());
    path.lineTo(r.right(), r.top() + c);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.drawPath(path);
    // metal shutter
    p.setBrush(QColor(0xc8, 0xcc, 0xd2));
    p.setPen(QPen(QColor(0x60, 0x64, 0x6a), 1));
    // The shutter hangs from the top edge, and a dark slot is painted inside it.
    p.drawRect(QRectF(r.left() + r.width() * 0.25, r.top(), r.width() * 0.48, r.height() * 0.34));
    p.setBrush(QColor(0x40, 0x44, 0x4a));
    p.drawRect(QRectF(r.left() + r.width() * 0.52, r.top() + r.height() * 0.05, r.width() * 0.12,
                      r.height() * 0.24));
    // label
    p.setBrush(QColor(0xfa, 0xfa, 0xf4));
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 0.8));
    p.drawRect(QRectF(r.left() + r.width() * 0.14, r.top() + r.height() * 0.48, r.width() * 0.72,
                      r.height() * 0.44));
    p.setPen(QPen(QColor(0xc0, 0x40, 0x40), 0.8));
    p.drawLine(QPointF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.6),
               QPointF(r.right() - r.width() * 0.2, r.top() + r.height() * 0.6));
}

QImage toolOpen() {
    QImage img = canvas(48, 48);
    QPainter p(&img);
    begin(p);
    drawFolder(p, QRectF(3, 12, 36, 30), true);
    // The archive is drawn after the folder so it overlaps the folder's upper right corner.
    drawArchive(p, QRectF(26, 4, 18, 22), 0.0);
    return img;
}

QImage toolExtract() {
    QImage img = canvas(48, 48);
    QPainter p(&img);
    begin(p);
    // With the zipper a little over half open, the archive reads as being extracted from.
    drawArchive(p, QRectF(4, 10, 24, 32), 0.55);
    drawPage(p, QRectF(30, 22, 14, 18));
    drawArrow(p, QPointF(16, 20), QPointF(38, 8), QColor(0x2e, 0xa8, 0x3c), 3.5);
    return img;
}

QImage toolNew() {
    QImage img = canvas(48, 48);
    QPainter p(&img);
    begin(p);
    drawArchive(p, QRectF(8, 10, 28, 34), 0.0, QColor(0x3d, 0x8f, 0x4e));
    drawStar(p, QPointF(36, 11), 9);
    return img;
}

QImage toolAdd() {
    QImage img = canvas(48, 48);
    QPainter p(&img);
    begin(p);
    drawArchive(p, QRectF(18, 12, 26, 32), 0.0);
    drawPage(p, QRectF(3, 4, 16, 21));
    // The arrow leads from the page down into the archive. The plus badge is drawn last so nothing
    // covers it.
    drawArrow(p, QPointF(12, 28), QPointF(24, 36), QColor(0xe0, 0x6a, 0x1a), 3);
    drawPlus(p, QPointF(37, 10), 7, QColor(0x2e, 0xa8, 0x3c));
    return img;
}

QImage toolInstall() {
    QImage img = canvas(48, 48);
    QPainter p(&img);
    begin(p);
    // monitor
    p.setPen(QPen(QColor(0x50, 0x50, 0x58), 1.2));
    p.setBrush(QColor(0xd8, 0xd4, 0xc8));
    p.drawRoundedRect(QRectF(4, 6, 32, 25), 3, 3);
    QLinearGradient screen(QPointF(7, 9), QPointF(33, 28));
    screen.setColorAt(0, QColor(0x1a, 0x7a, 0x9a));
    screen.setColorAt(1, QColor(0x0a, 0x3a, 0x5a));
    p.setBrush(screen);
    p.drawRect(QRectF(7, 9, 26, 19));
    p.setBrush(QColor(0xc0, 0xbc, 0xb0));
    p.drawRect(QRectF(14, 31, 12, 4));
    p.drawRoundedRect(QRectF(9, 35, 22, 4), 2, 2);
    // a progress bar of the installation on the screen
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xff, 0xff, 90));
    // A translucent track 20 wide, with a green fill over its first 13 pixels.
    p.drawRect(QRectF(10, 21, 20, 3));
    p.setBrush(QColor(0x6a, 0xe0, 0x6a));
    p.drawRect(QRectF(10, 21, 13, 3));
    // The archive, zipper fully open, is drawn last so it sits over the monitor's lower right.
    drawArchive(p, QRectF(28, 22, 17, 22), 1.0, QColor(0xb5, 0x3a, 0x2f));
    return img;
}

QImage iconMultiOff() {
    QImage img = canvas(32, 32);
    QPainter p(&img);
    begin(p);
    drawFloppy(p, QRectF(5, 5, 22, 22), QColor(0x35, 0x45, 0x60));
    return img;
}

QImage iconMultiOn() {
    QImage img = canvas(32, 32);
    QPainter p(&img);
    begin(p);
    // Three disks are offset 5 pixels diagonally, each drawn over the one before. At 19 pixels
    // each, the last one ends at 30 inside the 32-pixel canvas.
    drawFloppy(p, QRectF(1, 1, 19, 19), QColor(0x60, 0x30, 0x30));
    drawFloppy(p, QRectF(6, 6, 19, 19), QColor(0x30, 0x60, 0x38));
    drawFloppy(p, QRectF(11, 11, 19, 19), QColor(0x35, 0x45, 0x60));
    return img;
}

QImage iconPadlock() {
    QImage img = canvas(32, 32);
    QPainter p(&img);
    begin(p);
    p.setPen(QPen(QColor(0x60, 0x60, 0x68), 3.2));
    p.setBrush(Qt::NoBrush);
    // Arc angles are in sixteenths of a degree, so 0 to 180·16 is the upper half of the ellipse.
    // That half ends at y=12. The legs carry it down to 15, under the body, which starts at 14 and
    // is painted afterwards.
    p.drawArc(QRectF(9, 3, 14, 18), 0, 180 * 16);
    p.drawLine(QPointF(9, 12), QPointF(9, 15));
    p.drawLine(QPointF(23, 12), QPointF(23, 15));
    p.setPen(QPen(QColor(0xc8, 0xc8, 0xd0), 1.2));
    // A thin light arc from 20 to 160 degrees puts a highlight on the shackle.
    p.drawArc(QRectF(9, 3, 14, 18), 20 * 16, 140 * 16);
    QLinearGradient g(QPointF(5, 14), QPointF(27, 30));
    g.setColorAt(0, QColor(0xff, 0xd8, 0x50));
    g.setColorAt(1, QColor(0xb8, 0x82, 0x10));
    p.setPen(QPen(QColor(0x70, 0x4c, 0x00), 1.2));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(5, 14, 22, 16), 3, 3);
    p.setBrush(QColor(0x30, 0x20, 0x00));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(16, 20.5), 2.6, 2.6);
    p.drawRect(QRectF(15, 21, 2, 5));
    return img;
}

// Frame f (1..44) of the busy animation. Frame 1 is the still picture: the archive at rest
// with its zipper closed. The other frames show sheets flying round the archive and into it
// while the zipper slides open and shut, so that a loop of 44 frames joins up seamlessly.
QImage animationFrame(int f) {
    const int size = 57;
    QImage img = canvas(size, size);
    QPainter p(&img);
    begin(p);
    // Frame 1 gives t=0 and frame 44 gives 43/44. A 45th frame would equal frame 1, so the loop
    // wraps without showing a picture twice.
    const double t = (f - 1) / 44.0; // 0 .. <1
    // soft halo behind the archive, pulsing while busy
    const double pulse = f == 1 ? 0.0 : 0.5 - 0.5 * std::cos(2 * M_PI * t * 2);
    QRadialGradient halo(QPointF(28.5, 30), 26);
    halo.setColorAt(0, QColor(0x9c, 0xc8, 0xff, int(90 + 80 * pulse)));
    halo.setColorAt(1, QColor(0x9c, 0xc8, 0xff, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(QPointF(28.5, 30), 27, 27);
    // The zipper opens and closes once per loop, fully open at t=0.5 (frame 23). Frame 12 has
    // t=0.25 and zip=0.5.
    const double zip = f == 1 ? 0.0 : 0.5 - 0.5 * std::cos(2 * M_PI * t);
    // sheets orbiting behind, then in front of the archive
    const int sheets = 3;
    // Each sheet is a third of a turn ahead of the one before. The lambda is called twice, and
    // only the sheets matching front are drawn on each call. Sheets with a positive sine are on
    // the lower, near half of the flattened orbit and are drawn after the archive.
    auto drawSheets = [&](bool front) {
        if (f == 1) {
            return;
        }
        for (int s = 0; s < sheets; ++s) {
            const double a = 2 * M_PI * (t + double(s) / sheets);
            const bool isFront = std::sin(a) > 0;
            if (isFront != front) {
                continue;
            }
            // Near sheets orbit on radius 13 at full size, and far ones on radius 19 at half size.
            // The orbit is squashed to 0.45 vertically and lifted 4 pixels.
            const double radius = 19 - 6 * (0.5 + 0.5 * std::sin(a));
            const QPointF c(28.5 + std::cos(a) * radius, 30 + std::sin(a) * radius * 0.45 - 4);
            const double scale = 0.75 + 0.25 * std::sin(a);
            // Saving and restoring keeps the translate and rotate from reaching the archive and
            // the other sheets.
            p.save();
            p.translate(c);
            p.rotate(std::cos(a) * 25);
            drawPage(p, QRectF(-6 * scale, -8 * scale, 12 * scale, 16 * scale),
                     s == 0   ? QColor(0xc0, 0x50, 0x50)
                     : s == 1 ? QColor(0x40, 0x90, 0x40)
                              : QColor(0x40, 0x60, 0xb0));
            p.restore();
        }
    };
    // The order of back sheets, then archive, then front sheets is what makes the sheets pass
    // behind and in front of the box.
    drawSheets(false);
    drawArchive(p, QRectF(15, 12, 27, 36), zip);
    drawSheets(true);
    // a shadow on the floor
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    // The shadow is painted last, over the bottom of everything else.
    p.drawEllipse(QPointF(28.5, 52), 15, 3);
    return img;
}

QImage windowIcon() {
    QImage img = canvas(64, 64);
    QPainter p(&img);
    begin(p);
    drawArchive(p, QRectF(12, 6, 40, 52), 0.3);
    return img;
}

QImage indentRule() {
    // This image is neither filled nor antialiased. The two lines from 0 to 500 cover every pixel
    // of the 501×2 image with crisp single-pixel rows.
    QImage img(501, 2, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(0, 0, 500, 0);
    p.setPen(QColor(0xff, 0xff, 0xff));
    p.drawLine(0, 1, 500, 1);
    return img;
}

} // namespace

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    // The output folder is the first argument, or the current directory if none is given. It is
    // created if it is missing.
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(outDir);
    save(toolOpen(), QStringLiteral("open.png"));
    save(toolExtract(), QStringLiteral("extract.png"));
    save(toolNew(), QStringLiteral("newzip.png"));
    save(toolAdd(), QStringLiteral("addfile.png"));
    save(toolInstall(), QStringLiteral("install.png"));
    save(iconMultiOff(), QStringLiteral("icon101.png"));
    save(iconMultiOn(), QStringLiteral("icon102.png"));
    save(iconPadlock(), QStringLiteral("icon103.png"));
    save(windowIcon(), QStringLiteral("brannoway.png"));
    save(indentRule(), QStringLiteral("indent.png"));
    // Frames are named with a two-digit zero-padded number, frame01.png through frame44.png.
    for (int f = 1; f <= 44; ++f) {
        save(animationFrame(f), QStringLiteral("frame%1.png").arg(f, 2, 10, QLatin1Char('0')));
    }
    return 0;
}
