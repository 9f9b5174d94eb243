#include "downloads/DownloadNames.h"

#include "platform/WinPath.h"

namespace downloads {

QString DownloadType(const QString &name) {
    const QString ending = name.right(4).toUpper();
    for (const char16_t *type : {ZipType, ExeType}) {
        if (ending == QStringView(type)) {
            return ending;
        }
    }
    return {};
}

QString NewNameRefusal(const QString &newName, const QString &type) {
    const bool zip = type == QStringView(ZipType);
    if (newName.size() <= 4 || newName.right(4).toUpper() != type) {
        return zip ? QStringLiteral("Filename must be in format <Filename>.ZIP")
                   : QStringLiteral("Filename must be in format <Filname>.EXE");
    }
    // A leading dot would make the download a hidden file, which the download lists leave out;
    // a name too long for the host could never be given to the file.
    if (!platform::isValidFileName(newName) || newName.startsWith(QLatin1Char('.')) ||
        !platform::fitsHostNameLength(newName)) {
        return QStringLiteral("Filename must be a plain file name in format <Filename>") + type;
    }
    return {};
}

} // namespace downloads
