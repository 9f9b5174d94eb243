#include "core/ProgramFolder.h"
#include "core/UniError.h"
#include "form_runtime/MsgBox.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    core::InstallErrorReporter();
    form_runtime::setApplicationTitle(QStringLiteral("Brannoway Drovanel"));
    core::prepareProgramFolder();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Brannoway Drovanel"));
    window.resize(480, 320);
    window.show();
    return app.exec();
}
