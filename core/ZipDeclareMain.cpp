// The start-up procedure of module ZipDeclare.
#include "core/ZipDeclare.h"

#include "core/OLEDragandDrop.h"
#include "core/ProgramFolder.h"
#include "core/Splash.h"
#include "core/UniError.h"
#include "form_runtime/DialogSupport.h"
#include "form_runtime/MsgBox.h"
#include "form_runtime/Runtime.h"
#include "platform/Guard.h"
#include "platform/RuntimeError.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>

namespace core {

using platform::guarded;

// Main returns 1 here, before the program folder is prepared, the splash is loaded or any window
// is made.
int Main(QApplication &app, const MainformFactory &createMainform) {
    Q_UNUSED(app);
    InstallErrorReporter();
    InstallHelpSystem();
    initCoreResources();
    form_runtime::setApplicationTitle(QStringLiteral("Brannoway"));
    QApplication::setWindowIcon(programIcon());
    if (!checkMachineFolder()) {
        return 1;
    }
    prepareProgramFolder();

    Splash *splash = nullptr;
    guarded([&] { splash = Splash::Load(); });
    // The splash is loaded and then the event queue is pumped 4000 times before it is shown. Each
    // DoEvents call is guarded on its own, so one failing pass does not stop the rest.
    for (int i = 0; i < 4000; ++i) {
        guarded([] { form_runtime::DoEvents(); });
    }
    guarded([&] {
        if (Splash *s = Splash::loaded()) {
            s->show();
        }
    });
    guarded([] { form_runtime::DoEvents(); });
    guarded([&] {
        // A missing factory or a null window raises ObjectVariableNotSet inside the guard.
        // Mainform then stays unset and no window is shown, yet start-up still goes on to
        // WatchDroppedFiles.
        QMainWindow *window = createMainform ? createMainform() : nullptr;
        if (!window) {
            platform::raiseError(platform::vberr::ObjectVariableNotSet, QStringLiteral("Mainform"));
        }
        ZipDeclare.Mainform = window;
        form_runtime::setDefaultMainWindow(window);
        window->show();
    });
    Q_UNUSED(splash);
    // Main's result is whatever WatchDroppedFiles returns.
    return WatchDroppedFiles();
}

} // namespace core
