/*
 * Builds Kestrova's splash window in code from its bundled pictures, and supplies the resource
 * registration and the window icon that the rest of Kestrova uses. The artwork is registered once,
 * and both the icon and the splash constructor trigger that registration before they load any
 * ":/kestrova/" file. The constructor nests an outer raised border, a sunken Frame1 and a vertical
 * column of pictures and centred lines. Every child widget is parented, so Qt deletes it with the
 * window. Form_Load then centres the window, shows it and processes pending events once.
 */
#include "download_handler/Splash.h"

#include "form_runtime/DialogSupport.h"
#include "form_runtime/Runtime.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

// Q_INIT_RESOURCE cannot be used inside a namespace, so this function stays at file scope and the
// namespaced function below calls it.
static void initKestrovaResourcesOutsideNamespace() {
    Q_INIT_RESOURCE(kestrova);
}

namespace download_handler {

void initKestrovaResources() {
    // A function-local static is initialised once, even with several threads, so later calls do
    // nothing.
    static const bool done = [] {
        initKestrovaResourcesOutsideNamespace();
        return true;
    }();
    Q_UNUSED(done);
}

QIcon kestrovaIcon() {
    initKestrovaResources();
    QIcon icon;
    // Each size is a separate file; QIcon picks the nearest one for each place the icon is drawn.
    for (const char *size : {"16", "32", "48", "64", "256"}) {
        icon.addFile(QStringLiteral(":/kestrova/kestrova-icon-%1.png").arg(QLatin1String(size)));
    }
    return icon;
}

namespace {

QLabel *addLine(QWidget *parent, QVBoxLayout *layout, const char *name, const QString &text,
                bool bold) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return label;
}

QLabel *addPicture(QWidget *parent, QVBoxLayout *layout, const char *name, const QString &file) {
    auto *picture = new QLabel(parent);
    picture->setObjectName(QLatin1String(name));
    picture->setPixmap(QPixmap(file));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    return picture;
}

} // namespace

Splash::Splash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    initKestrovaResources();
    setObjectName(QStringLiteral("Splash"));
    // Closing the splash deletes it, so no pointer to it may be used after it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without auto-fill the palette's grey Window colour would not paint the background.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    // The fixed dialog border, drawn by an outer raised frame.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *border = new QFrame(this);
    border->setFrameStyle(QFrame::Panel | QFrame::Raised);
    border->setLineWidth(2);
    outer->addWidget(border);
    auto *inner = new QVBoxLayout(border);
    inner->setContentsMargins(6, 6, 6, 6);
    Frame1 = new QFrame(border);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    inner->addWidget(Frame1);

    auto *layout = new QVBoxLayout(Frame1);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    Image1 = addPicture(Frame1, layout, "Image1", QStringLiteral(":/kestrova/kestrova-logo.png"));
    Image2 = addPicture(Frame1, layout, "Image2", QStringLiteral(":/kestrova/kestrova-band.png"));
    layout->addStretch(1);
    Label1 = addLine(Frame1, layout, "Label1", QStringLiteral("2.0 for Windows 95"), true);
    Label3 = addLine(Frame1, layout, "Label3", QStringLiteral("32 Bit Edition"), false);
    layout->addStretch(1);
    Status = addLine(Frame1, layout, "Status", QStringLiteral("Initialising Assistant..."), true);
    Status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The line height plus 6 leaves room for the sunken panel's frame, so the status text is not
    // clipped.
    Status->setMinimumHeight(QFontMetrics(Status->font()).height() + 6);
    // The window is sized to its layout here, so that Form_Load centres it at its final size.
    adjustSize();
}

Splash::~Splash() = default;

void Splash::Form_Load() {
    form_runtime::centreOnScreen(this);
    show();
    form_runtime::DoEvents();
}

} // namespace download_handler
