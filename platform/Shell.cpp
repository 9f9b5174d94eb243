#include "platform/Shell.h"

#include "platform/RuntimeError.h"

namespace platform {

long ShellExecuteA(quintptr, const QString &, const QString &, const QString &, const QString &,
                   int) {
    return se::NoAssociation;
}
qint64 Shell(const QString &, int) {
    raiseError(vberr::FileNotFound);
}
QStringList splitCommandLine(const QString &) {
    return {};
}
bool createShortcut(const QString &, const QString &, const QString &, const QString &) {
    return false;
}
QString desktopFolder() {
    return {};
}
QString applicationsFolder() {
    return {};
}
void setShortcutFolders(const QString &, const QString &) {}
unsigned GetWindowsDirectoryA(QString &, unsigned) {
    return 0;
}
unsigned GetSystemDirectoryA(QString &, unsigned) {
    return 0;
}
void setOpenHandler(OpenHandler) {}
void setHelpHandler(HelpHandler) {}
void setProgramStarter(ProgramStarter) {}

} // namespace platform
