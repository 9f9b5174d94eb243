#include "core/web_pg.h"

#include "platform/Guard.h"
#include "platform/Shell.h"

#include <QWidget>

namespace core {

namespace {
quintptr handleOf(QWidget *window) {
    return reinterpret_cast<quintptr>(window);
}
} // namespace

long ShellOpenFile(const QString &Folder, const QString &File, QWidget *OwnerWindow) {
    long result = 0;
    platform::guarded([&] {
        result = platform::ShellExecuteA(handleOf(OwnerWindow), QString(), File, QString(), Folder,
                                         platform::SW_SHOWNORMAL);
    });
    return result;
}

long OpenWebPage(const QString &Target, QWidget *OwnerWindow) {
    return platform::ShellExecuteA(handleOf(OwnerWindow), QString(), Target, QString(),
                                   QStringLiteral("c:\\"), platform::SW_SHOWNORMAL);
}

} // namespace core
