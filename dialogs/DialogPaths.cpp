#include "dialogs/DialogPaths.h"

#include "platform/FileSystem.h"

namespace dialogs {

QString withBackslash(const QString &path) {
    const QString trimmed = path.trimmed();
    return trimmed.endsWith(QLatin1Char('\\')) ? trimmed : trimmed + QLatin1Char('\\');
}

void deleteFile(const QString &path) {
    // Kill acts on exactly the one file a name without wildcards resolves to.
    platform::Kill(path);
}

} // namespace dialogs
