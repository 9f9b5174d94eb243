#include "platform/FileSystem.h"

#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

namespace platform {

QString Dir(const QString &, int) {
    raiseError(vberr::InvalidProcedureCall);
}
QString Dir() {
    raiseError(vberr::InvalidProcedureCall);
}
void MkDir(const QString &) {
    raiseError(vberr::InvalidProcedureCall);
}
void RmDir(const QString &) {
    raiseError(vberr::InvalidProcedureCall);
}
void Kill(const QString &) {
    raiseError(vberr::InvalidProcedureCall);
}
void FileCopy(const QString &, const QString &) {
    raiseError(vberr::InvalidProcedureCall);
}
void Name(const QString &, const QString &) {
    raiseError(vberr::InvalidProcedureCall);
}
qint64 FileLen(const QString &) {
    raiseError(vberr::InvalidProcedureCall);
}
QDateTime FileDateTime(const QString &) {
    raiseError(vberr::InvalidProcedureCall);
}
int GetAttr(const QString &) {
    raiseError(vberr::InvalidProcedureCall);
}
bool FileExists(const QString &) {
    return false;
}
bool FolderExists(const QString &) {
    return false;
}
bool matchesPattern(const QString &, const QString &) {
    return false;
}
QStringList listFolder(const QString &, const QString &, int) {
    return {};
}
bool isValidPattern(const QString &) {
    return true;
}

} // namespace platform
