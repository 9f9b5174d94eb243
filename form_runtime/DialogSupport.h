#pragma once

/// @file
/// What the program's dialogs share: placement in twips relative to the window that opens them,
/// control geometry in twips, the help topics of their controls and the way a dialog ends.

#include <QDialog>
#include <QPoint>
#include <QRect>

#include <functional>
#include <utility>

class QWidget;

namespace form_runtime {

/// Vertical offset of the main window's dialogs below the top of the main window's frame SSFrame1.
inline constexpr int BelowFrameOffsetTwips = 600;
/// Vertical offset of a new-folder prompt below the top of the dialog that opens it.
inline constexpr int BelowHostOffsetTwips = 300;

/**
 * Places a dialog of the main window: its top-left corner goes to
 *   Top  = the main window's Top  + ssFrame1Twips.top() + 600 twips,
 *   Left = the main window's Left + ssFrame1Twips.left(),
 * where the main window's Top and Left are its outer (frame) position on the screen, as VB's
 * Form.Top and Form.Left, and ssFrame1Twips is the frame's designed place inside the window's
 * client area. The sum is taken in twips and then converted to pixels. A dialog that would
 * reach past the available area of the main window's screen is pushed back onto it (never
 * further left or up than the screen's corner).
 *
 * mainWindow null: the dialog keeps its place. The main window's own top-level window is used
 * when mainWindow is a control inside it.
 */
void placeBelowFrame(QWidget *dialog, const QWidget *mainWindow, const QRect &ssFrame1Twips);

/// Places a new-folder prompt at its host's Top + 300 twips and its host's Left (same rules).
void placeBelowHost(QWidget *dialog, const QWidget *host);

/// Centres a dialog on the primary screen: Top = half the screen height less half the dialog's
/// height, Left likewise with the widths.
void centreOnScreen(QWidget *dialog);

/// A control's geometry relative to its parent, in twips.
QRect twipsGeometry(const QWidget *control);

/**
 * The designed place of SSFrame1 in the main window, in twips: the geometry of the child named
 * "SSFrame1" of mainWindow (relative to its parent, the client area); an empty rectangle when
 * there is none. The dialogs use it when their opener passes no rectangle of its own.
 */
QRect ssFrame1TwipsOf(const QWidget *mainWindow);

/// Sets a control's geometry from twips (left, top, width, height), relative to its parent.
void placeTwips(QWidget *control, int left, int top, int width, int height);
/// Gives a dialog a fixed client size in twips.
void fixTwipsSize(QWidget *dialog, int width, int height);

// ---- Help topics ----------------------------------------------------------------------------

/// Name of the dynamic property that holds a control's help topic number.
inline constexpr char HelpContextIdProperty[] = "HelpContextID";

/// Sets a control's help topic (the What's This topic of the help file); 0 removes it.
void setHelpContextID(QWidget *control, int topic);
/// A control's help topic; 0 when it has none.
int helpContextID(const QWidget *control);

/**
 * Makes a control of a form: constructs Control(args..., parent), gives it its name (the object
 * name), puts it at its place in twips (left, top, width, height, relative to parent) and sets
 * its help topic (0: none).
 */
template <class Control, class... Args>
Control *addControl(QWidget *parent, const char *name, const QRect &twips, int topic,
                    Args &&...args) {
    auto *control = new Control(std::forward<Args>(args)..., parent);
    control->setObjectName(QLatin1String(name));
    placeTwips(control, twips.x(), twips.y(), twips.width(), twips.height());
    setHelpContextID(control, topic);
    return control;
}

/**
 * Shows a help topic as a What's This pop-up at a screen position. The program's help service
 * installs its viewer with setHelpTopicViewer(); until then a small pop-up names the topic.
 */
using HelpTopicViewer = std::function<void(int topic, const QPoint &globalPos)>;
void setHelpTopicViewer(HelpTopicViewer viewer);
void showHelpTopic(int topic, const QPoint &globalPos);

/**
 * Routes What's This requests inside dialog (the title bar's "?" button, then a click on a
 * control; or Shift+F1), and F1 on the control that has the focus, to the help topic of the
 * control, or of its nearest ancestor that has one. Controls without a topic offer no help.
 */
void routeWhatsThis(QWidget *dialog);

/// Window flags of the program's dialogs: fixed border, close box, no minimise or maximise
/// button; whatsThis adds the title bar's What's This button.
Qt::WindowFlags dialogFlags(bool whatsThis);
/// Window flags of a fixed dialog with a title bar but neither close box nor window menu.
Qt::WindowFlags dialogFlagsWithoutCloseBox();

/**
 * A visible window of the program, other than except, that stays above the other windows (a
 * splash while the program starts, a main window set always on top); null when there is none.
 * Pop-up menus and tool tips do not count.
 */
QWidget *stayOnTopWindow(const QWidget *except = nullptr);

/**
 * Called just before a dialog is shown: while another window of the program stays on top
 * (stayOnTopWindow), the dialog is made to stay on top as well, so that it never opens hidden
 * beneath that window; otherwise it loses the state this function gave it earlier (a stay-on-top
 * flag it was made with stays). The program's forms (FormDialog) and message boxes (MsgBox) do
 * this themselves.
 */
void keepAboveStayOnTopWindows(QWidget *dialog);

/**
 * The program's main window: the parent of dialogs whose opener names none, and the window they
 * are placed against. The program sets it when its main window is made (null clears it); the
 * pointer clears itself when that window is destroyed.
 */
void setDefaultMainWindow(QWidget *window);
QWidget *defaultMainWindow();

/**
 * Base of the program's modal forms: runs the form's unload step exactly once, however the
 * dialog ends (a button, Esc, the close box, done() from outside), and tells the close box apart.
 *
 * Subclasses implement Form_Unload() and, for the close box, Form_QueryUnload(); Esc clicks
 * the button set by setCancelButton() (none: Esc does nothing).
 */
class FormDialog : public QDialog {
    Q_OBJECT
public:
    /// A dialog over parent (null: defaultMainWindow()).
    explicit FormDialog(QWidget *parent = nullptr);
    /**
     * A dialog of the main window, placed below its SSFrame1 by placeBelowMainFrame():
     * mainWindow null means defaultMainWindow(); an empty ssFrame1Twips means the place of the
     * window's child named "SSFrame1" (ssFrame1TwipsOf).
     */
    FormDialog(QWidget *mainWindow, const QRect &ssFrame1Twips);

    /// Ends the dialog ("Unload Me"): runs Form_Unload once and closes.
    void Unload() { done(QDialog::Accepted); }
    void done(int result) override;
    /// Esc ends the dialog only through the cancel button; reject() from outside still unloads.
    void reject() override;
    /// Showing the dialog first keeps it above a window that stays on top (a splash):
    /// keepAboveStayOnTopWindows().
    void setVisible(bool visible) override;

protected:
    /// The main window the dialog belongs to (its parent).
    QWidget *mainWindow() const { return parentWidget(); }
    /// placeBelowFrame() against the main window and SSFrame1's place given at construction.
    void placeBelowMainFrame() { placeBelowFrame(this, mainWindow(), m_ssFrame1Twips); }
    /// The unload step of the form.
    virtual void Form_Unload() {}
    /// The close box was used (before Form_Unload).
    virtual void Form_QueryUnload() {}
    /// The button that Esc clicks.
    void setCancelButton(QWidget *button) { m_cancelButton = button; }

    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRect m_ssFrame1Twips;
    bool m_unloaded = false;
    QWidget *m_cancelButton = nullptr;
};

} // namespace form_runtime
