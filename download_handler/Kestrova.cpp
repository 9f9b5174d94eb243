// Kestrova's start.
#include "download_handler/Kestrova.h"

#include "core/ProgramFolder.h"
#include "core/UniError.h"
#include "download_handler/Helper.h"
#include "download_handler/Splash.h"
#include "form_runtime/MsgBox.h"

#include <QApplication>

namespace download_handler {

int Main(QApplication &app) {
    core::InstallErrorReporter();
    form_runtime::installFatalHandler();
    form_runtime::setApplicationTitle(QString::fromUtf16(KestrovaTitle));
    QApplication::setWindowIcon(kestrovaIcon());
    // Without a usable machine folder Kestrova ends with code 1 before any window is made.
    if (!core::checkMachineFolder()) {
        return 1;
    }
    core::prepareProgramFolder();

    Splash::Load();
    Helper helper;
    // A load step that already ended Kestrova returns its exit code, without showing the window or
    // entering the message loop.
    if (!helper.Load()) {
        return helper.exitCode();
    }
    helper.show();
    return app.exec();
}

} // namespace download_handler
