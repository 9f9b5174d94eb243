#pragma once

/// @file
/// Kestrova's splash window, shown while the Helper window's load step works.

#include "form_runtime/LoadedOnce.h"

#include <QWidget>

class QFrame;
class QLabel;

namespace download_handler {

/**
 * The splash: grey (&H00C0C0C0&), a fixed border without title bar or buttons, not in the task
 * bar, kept above the other windows while it is up. In Frame1: Image1 (the logo, across the
 * top), Image2 (a picture band below it), Label1 "2.0 for Windows 95", Label3 "32 Bit Edition"
 * and Status, a bold centred line at the bottom, first "Initialising Assistant...".
 *
 * Lifetime: Load() creates it and runs its load step (centred on the screen, shown, messages
 * processed once); the Helper window's load step writes Status through setStatusText() and
 * closes it with Unload().
 */
class Splash : public QWidget, public form_runtime::LoadedOnce<Splash> {
    Q_OBJECT

public:
    explicit Splash(QWidget *parent = nullptr);
    ~Splash() override;

    /// Centres the window on the screen, shows it and processes messages once.
    void Form_Load();

    QFrame *Frame1;
    QLabel *Image1;
    QLabel *Image2;
    QLabel *Label1;
    QLabel *Label3;
    QLabel *Status;
};

/// Kestrova's artwork as Qt resources (":/kestrova/..."); harmless to call again.
void initKestrovaResources();
/// Kestrova's window icon (a download arrow over the archive case) in several sizes.
QIcon kestrovaIcon();

} // namespace download_handler
