/*
 * Builds the about box in code, with controls placed in twips, and wires two timers and two event
 * filters to its handlers. Form_Load runs at the end of the constructor: it sets the logo, the
 * first animation frame and the version, then starts both timers; Form_Unload stops them. Timer2
 * steps FrameNumber through 1 to FrameCount and shows the matching entry of m_frames. Timer1
 * clears CreditsTrigger, which a non-right press on Label2 sets and a right press uses.
 */
#include "dialogs/AboutBox.h"

#include "core/web_pg.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/Guard.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

using form_runtime::addControl;
using platform::guarded;

// The logo is picture 2747 of the core's artwork.
static QPixmap aboutLogo() {
    // Registers the "core" resource set so the ":/core/..." path can be found.
    Q_INIT_RESOURCE(core);
    return QPixmap(QStringLiteral(":/core/about-logo.png"));
}

AboutBox::AboutBox(QWidget *parent, QVector<QPixmap> frames)
    : FormDialog(parent), m_frames(std::move(frames)) {
    setObjectName(QStringLiteral("AboutBox"));
    // An ordinary sizable window with minimise and maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("About Brannoway"));
    setModal(true);

    Frame1 = addControl<QGroupBox>(this, "Frame1", {120, 60, 1680, 1740}, 0);
    Logo = addControl<QLabel>(Frame1, "Logo", {105, 165, 1470, 1470}, 0);
    Logo->setAlignment(Qt::AlignCenter);

    Label1 = addControl<QLabel>(this, "Label1", {1980, 165, 3300, 345}, 0,
                                QStringLiteral("Brannoway Version X.XX"));
    QFont big = Label1->font();
    big.setBold(true);
    // Bold, at 1.25 times the label's own point size.
    big.setPointSizeF(big.pointSizeF() * 1.25);
    Label1->setFont(big);
    Label2 = addControl<QLabel>(this, "Label2", {1980, 600, 3300, 720}, 0,
                                QStringLiteral("Copyright \u00a9 the Brannoway authors. This "
                                               "program is protected by copyright law."));
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Frame2 = addControl<QGroupBox>(this, "Frame2", {5400, 60, 1200, 1230}, 0);
    AnimationPicture = addControl<QLabel>(Frame2, "AnimationPicture", {142, 195, 915, 915}, 0);
    AnimationPicture->setAlignment(Qt::AlignCenter);

    Website = addControl<QLabel>(this, "Website", {1980, 1440, 4620, 285}, 0);
    // Plain text, so the address set when the program is built is shown as it stands and never
    // read as rich text.
    Website->setTextFormat(Qt::PlainText);
    Website->setText(homePage());
    QFont link = Website->font();
    link.setUnderline(true);
    Website->setFont(link);
    QPalette blue = Website->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Website->setPalette(blue);
    Website->setCursor(Qt::PointingHandCursor);

    WebPage = addControl<QPushButton>(this, "WebPage", {1980, 2040, 2220, 405}, 0,
                                      QStringLiteral("Connect to Website"));
    // With auto-default off, this button does not take over Enter when it has focus, so Enter
    // stays on OK.
    WebPage->setAutoDefault(false);
    Command1 =
        addControl<QPushButton>(this, "Command1", {5400, 2040, 1200, 405}, 0, QStringLiteral("OK"));
    Command1->setDefault(true);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(50);

    // The 6720 by 2610 twips size is converted with separate horizontal and vertical factors.
    resize(form_runtime::twipsToPixels(6720), form_runtime::twipsToPixelsY(2610));
    move(form_runtime::twipsToPixels(DesignLeft), form_runtime::twipsToPixelsY(DesignTop));

    // Label2 and Website are plain labels. Their mouse events reach the handlers only through
    // eventFilter below.
    Label2->installEventFilter(this);
    Website->installEventFilter(this);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Timer(); });
    connect(WebPage, &QPushButton::clicked, this, [this] { WebPage_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    // Form_Load runs last, once every control and timer it uses exists.
    Form_Load();
}

AboutBox::~AboutBox() = default;

QString AboutBox::homePage() {
    return QStringLiteral(BRANNOWAY_HOME_PAGE);
}

QString AboutBox::creditsText() {
    return QStringLiteral("Brannoway 2.0 and its Drovanel were designed, written and tested by "
                          "the Brannoway team.\r\n\r\nThank you to everyone who tried the early "
                          "versions and told us what to make better.");
}

void AboutBox::Form_Load() {
    Logo->setPixmap(aboutLogo());
    FrameNumber = 1;
    // With no frames, the animation picture stays empty; Timer2 then never sets it either.
    if (!m_frames.isEmpty()) {
        AnimationPicture->setPixmap(m_frames.first());
    }
    Label1->setText(QStringLiteral("Brannoway Version ") + QStringLiteral("2.0"));
    Timer1->start();
    Timer2->start();
}

void AboutBox::Form_Unload() {
    Timer1->stop();
    Timer2->stop();
}

void AboutBox::Timer1_Timer() {
    CreditsTrigger = false;
}

void AboutBox::Timer2_Timer() {
    // After 44, FrameNumber wraps to 1. Numbers beyond m_frames' size are skipped, so with 10
    // frames, ticks 11 to 44 leave frame 10 showing.
    FrameNumber += 1;
    if (FrameNumber > FrameCount) {
        FrameNumber = 1;
    }
    if (FrameNumber <= m_frames.size()) {
        AnimationPicture->setPixmap(m_frames.at(FrameNumber - 1));
    }
}

void AboutBox::Label2_MouseDown(Qt::MouseButton button) {
    // Any button but the right one arms the trigger. A right press shows the credits only when
    // armed, and disarms in both cases. Timer1 clears the trigger every second regardless of when
    // the press came, so an armed press may be dropped anywhere from at once to a second later.
    if (button != Qt::RightButton) {
        CreditsTrigger = true;
        return;
    }
    if (CreditsTrigger) {
        guarded([] { form_runtime::MsgBox(creditsText(), vb::vbOKOnly | vb::vbExclamation); });
    }
    CreditsTrigger = false;
}

void AboutBox::openHomePage() {
    long result = 0;
    // If OpenWebPage throws, guarded reports the error and the second message is not shown.
    if (!guarded([&] { result = core::OpenWebPage(homePage(), this); })) {
        return;
    }
    // A shell result of 32 or less means the page was not opened.
    if (result <= 32) {
        guarded([] {
            form_runtime::MsgBox(QStringLiteral("The web page ") + homePage() +
                                     QStringLiteral(" could not be opened. You can type its "
                                                    "address into your web browser."),
                                 vb::vbOKOnly | vb::vbExclamation);
        });
    }
}

void AboutBox::WebPage_Click() {
    openHomePage();
}

void AboutBox::Website_Click() {
    openHomePage();
}

void AboutBox::Command1_Click() {
    Unload();
}

bool AboutBox::eventFilter(QObject *watched, QEvent *event) {
    // Returning true takes the event from the label itself. Website acts only on release of the
    // left button, so a press dragged away still counts once released over it.
    if (watched == Label2 && event->type() == QEvent::MouseButtonPress) {
        Label2_MouseDown(static_cast<QMouseEvent *>(event)->button());
        return true;
    }
    if (watched == Website && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Website_Click();
        return true;
    }
    return FormDialog::eventFilter(watched, event);
}
