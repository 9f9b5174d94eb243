#pragma once

/// @file
/// The splash window shown while the program starts.

#include "form_runtime/LoadedOnce.h"

#include <QIcon>
#include <QWidget>

class QFrame;
class QLabel;

namespace core {

/**
 * The splash window: 5715 x 3555 twips, grey, a fixed border without title bar or buttons, not
 * in the task bar. It holds the product banner, the version line, "32 Bit Edition" and the
 * status line.
 *
 * Lifetime: Load() creates it and runs its load step (centre on the screen, fly in, process
 * messages 1,001 times); it stays up until the main window's load step calls Unload(). Between
 * the two, anyone may write the status line with setStatusText().
 */
class Splash : public QWidget, public form_runtime::LoadedOnce<Splash> {
    Q_OBJECT

public:
    explicit Splash(QWidget *parent = nullptr);
    ~Splash() override;

    /// The load step: centres the window, sets Label1 to "2.0 for Windows 95", flies in
    /// (FlyForm) and processes messages once and then 1,000 times. Guarded.
    void Form_Load();

    QFrame *Frame1; ///< fills the window, holds the controls below
    QLabel *Image1; ///< the product banner across the top
    QLabel *Label1; ///< the version line
    QLabel *Label3; ///< "32 Bit Edition"
    QLabel *Status; ///< the progress line near the bottom, centred

    /// Designed size in twips.
    static constexpr int DesignWidth = 5715;
    static constexpr int DesignHeight = 3555;
};

/// Makes the artwork of the core (banner, window icon) available as Qt resources
/// (":/core/..."); called by Splash and Main, harmless to call again.
void initCoreResources();

/// The program's window icon (the zipped archive emblem at 16, 32, 48, 64 and 256 pixels).
QIcon programIcon();

} // namespace core
