/*
 * Builds the grey startup window shown while the program initialises, and holds the resource
 * set-up and program icon that other windows share. The constructor nests a raised border, a
 * sunken box, the banner image, two version labels and a sunken status line. It sizes the window
 * from the design size in twips. Form_Load then centres it on the primary screen, writes the
 * version text, flies the window in with FlyForm and processes pending events about a thousand
 * times before it returns.
 */
#include "core/Splash.h"

#include "core/FlyingForms.h"
#include "core/ZipDeclare.h"
#include "form_runtime/Runtime.h"
#include "platform/Guard.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

// Q_INIT_RESOURCE has to be used outside any namespace, so the namespaced initCoreResources
// reaches it through this file-level helper.
static void initCoreResourcesOutsideNamespace() {
    Q_INIT_RESOURCE(core);
}

namespace core {

using platform::guarded;

void initCoreResources() {
    // A function-local static is initialised only once, even with several threads, so every later
    // call does nothing and the "core" resources are registered once.
    static const bool done = [] {
        initCoreResourcesOutsideNamespace();
        return true;
    }();
    Q_UNUSED(done);
}

QIcon programIcon() {
    initCoreResources();
    QIcon icon;
    // Adds one file per size suffix, including the unsuffixed file, so QIcon can pick the closest
    // size when it paints.
    for (const char *size : {"-16", "-32", "-48", "", "-256"}) {
        icon.addFile(QStringLiteral(":/core/brannoway-icon%1.png").arg(QLatin1String(size)));
    }
    return icon;
}

namespace {

QFont dialogFont(bool bold) {
    // "MS Sans Serif" 8.25 where it exists; a plain sans-serif of the same size elsewhere.
    QFont font;
    // Qt tries the families in this order and uses the first one installed, so the text keeps the
    // same point size whichever font is found.
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}

} // namespace

Splash::Splash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    initCoreResources();
    setObjectName(QStringLiteral("Splash"));
    // Closing the splash deletes it, so no caller may use its pointer after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setWindowIcon(programIcon());
    setWindowTitle(QString());
    // Width and height are converted separately because the horizontal and vertical
    // twips-per-pixel rates may differ.
    resize(form_runtime::twipsToPixels(DesignWidth), form_runtime::twipsToPixelsY(DesignHeight));

    // The window's fixed dialog border, drawn by an outer raised frame.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The fly-in grows the window from nothing: the layout must not impose a minimum size.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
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
    layout->setSpacing(2);

    Image1 = new QLabel(Frame1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/core/splash-banner.png")));
    Image1->setAlignment(Qt::AlignCenter);
    layout->addWidget(Image1);

    // Form_Load overwrites this text with the real version.
    Label1 = new QLabel(QStringLiteral("X.XX for Windows 95"), Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(dialogFont(true));
    Label1->setAlignment(Qt::AlignCenter);
    layout->addStretch(1);
    layout->addWidget(Label1);

    Label3 = new QLabel(QStringLiteral("32 Bit Edition"), Frame1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(dialogFont(false));
    Label3->setAlignment(Qt::AlignCenter);
    layout->addWidget(Label3);

    layout->addStretch(1);

    Status = new QLabel(QStringLiteral("Initialising Brannoway..."), Frame1);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setFont(dialogFont(true));
    Status->setAlignment(Qt::AlignCenter);
    Status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // One font height plus 6 pixels keeps the text clear of the sunken panel's border.
    Status->setMinimumHeight(QFontMetrics(Status->font()).height() + 6);
    layout->addWidget(Status);
}

Splash::~Splash() = default;

void Splash::Form_Load() {
    // With no primary screen, a 640 by 480 pixel screen is assumed for centring.
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->geometry()
                             : QRect(0, 0, 640, 480);
    const double screenWidth = form_runtime::pixelsToTwips(screen.width());
    const double screenHeight = form_runtime::pixelsToTwipsY(screen.height());
    // Centre in twips: on a screen 9600 twips wide, a design width of 6000 gives a left edge of
    // 9600/2 − 6000/2 = 1800.
    const double top = screenHeight / 2 - DesignHeight / 2.0;
    const double left = screenWidth / 2 - DesignWidth / 2.0;
    Label1->setText(QStringLiteral("2.0") + QStringLiteral(" for Windows 95"));
    // FlyForm takes top, left, height, width in that order; a failure is reported and loading goes
    // on.
    guarded([&] { FlyForm(this, CInt(top), CInt(left), CInt(DesignHeight), CInt(DesignWidth)); });
    guarded([] { form_runtime::DoEvents(); });
    // Each event pass is guarded on its own, so an error in one pass neither stops the loop nor
    // the start-up.
    for (int i = 0; i < 1000; ++i) {
        guarded([] { form_runtime::DoEvents(); });
    }
}

} // namespace core
