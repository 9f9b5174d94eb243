#pragma once

#include "form_runtime/DialogSupport.h"

#include <QPixmap>
#include <QVector>

class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

/**
 * The about box "About Brannoway": the logo, the version line "Brannoway Version 2.0", the
 * notice line, the home-page address and a small animation that runs through the main
 * window's busy frames (one every 50 ms, 2, 3 ... 44, 1, 2 ... from the first tick on).
 *
 * The home page (homePage()) opens through the shell from the address label and from
 * "Connect to Website"; when the shell cannot open it, a message names the address.
 * A left (or middle) press on the notice line followed within the second by a right press
 * shows the credits; Timer1 forgets the first press every second.
 *
 * It opens at its designed place on the screen (2250, 2205 twips), with an ordinary sizable
 * border; OK (Enter) and the close box end it. Every step reports a run-time error through
 * ReportError and goes on.
 *
 * Use: `AboutBox box(mainWindow, mainWindow->ImageList1); box.exec();`.
 */
class AboutBox : public form_runtime::FormDialog {
    Q_OBJECT
public:
    /// frames: the busy animation's pictures, element 0 being frame 1.
    AboutBox(QWidget *parent, QVector<QPixmap> frames);
    ~AboutBox() override;

    /// The home page's address (set when the program is built: BRANNOWAY_HOME_PAGE).
    static QString homePage();
    /// The credits message.
    static QString creditsText();

    static constexpr int DesignLeft = 2250;
    static constexpr int DesignTop = 2205;
    static constexpr int FrameCount = 44;

    QGroupBox *Frame1 = nullptr;
    QLabel *Logo = nullptr;
    QGroupBox *Frame2 = nullptr;
    QLabel *AnimationPicture = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Website = nullptr;
    QPushButton *WebPage = nullptr;
    QPushButton *Command1 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;

    /// The frame of the animation shown last (1 to 44).
    int FrameNumber = 1;
    /// Set by a press other than the right button on Label2; read by the next right press.
    bool CreditsTrigger = false;

    void Form_Load();
    void Timer1_Timer();
    void Timer2_Timer();
    void Label2_MouseDown(Qt::MouseButton button);
    void WebPage_Click();
    void Website_Click();
    void Command1_Click();

protected:
    void Form_Unload() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openHomePage();

    QVector<QPixmap> m_frames;
};
