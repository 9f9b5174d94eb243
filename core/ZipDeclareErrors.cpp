// ZIP result messages of module ZipDeclare.
#include "core/UniError.h"
#include "core/ZipDeclare.h"

#include "form_runtime/MsgBox.h"
#include "platform/RuntimeError.h"
#include "zip_engine/ZipEngine.h"

namespace core {

QString ZipErrorText(int Code, const QString &Op, bool multiVolumeMode, int *icon) {
    int style = vb::vbCritical;
    QString text;
    switch (Code) {
    case 10:
    case 30:
    case 140:
        break;
    case 40:
        text = QStringLiteral("Some files were skipped while ") + Op + QStringLiteral(".");
        style = vb::vbExclamation;
        break;
    case 100:
        text = QStringLiteral("Could not find the archive file.");
        break;
    case 110:
    case 160:
        text = QStringLiteral("The archive file is corrupted. Try using the Fix option on it.");
        break;
    case 120:
        text = QStringLiteral("Ran out of memory while ") + Op + QStringLiteral(".");
        break;
    case 150:
        text = multiVolumeMode ? QStringLiteral("A full disk was inserted instead of an empty one.")
                               : QStringLiteral("Disk full while ") + Op + QStringLiteral(".");
        break;
    case 180:
        text = QStringLiteral("Another application is currently performing a similar task. Wait "
                              "until the other application has completed its operation.");
        break;
    case 190:
        text = QStringLiteral("The ") + Op + QStringLiteral(" operation was aborted.");
        style = vb::vbExclamation;
        break;
    case 200:
        text = QStringLiteral("Test failed - Errors in the archive.");
        break;
    case 210:
        text = QStringLiteral("No files ended up being tested in the archive.");
        break;
    case 240:
        text = QStringLiteral("The ZIPPACK.DLL or the ZIPUNPACK.DLL file could not be found.");
        break;
    case 280:
        text = QStringLiteral("Problem with the temporary file.");
        break;
    case 350:
        text = QStringLiteral("Attempt to remove parent directory.");
        break;
    case 370:
        text = QStringLiteral("Names repeated in archive after discarding pathnames.");
        break;
    case 380:
        text = QStringLiteral("Could not update the ZIP archive date. Archive only contains "
                              "directories or is empty.");
        break;
    case 400:
        text = QStringLiteral("Could not access the ZIP file or one of the files to process.");
        break;
    case 410:
        text = QStringLiteral("Cannot work on multiple-disk archives when not in Multidisk mode.");
        break;
    default:
        if (Code > 0) {
            text = QStringLiteral("An error occured while ") + Op +
                   QStringLiteral(" the specified files.");
        }
        break;
    }
    if (icon) {
        *icon = text.isEmpty() ? 0 : style;
    }
    return text;
}

void ShowZipError(int Code, const QString &Op) {
    bool multiVolume = true;
    if (Code == 150) {
        // The engine is read at the moment of the call; without one, VB would fail with 91
        // (object not set), report it and go on with the multi-disk text.
        if (ZipDeclare.MainXz) {
            multiVolume = ZipDeclare.MainXz->MultiVolumeMode();
        } else {
            ReportError(platform::vberr::ObjectVariableNotSet);
        }
    }
    int icon = 0;
    const QString text = ZipErrorText(Code, Op, multiVolume, &icon);
    if (text.isEmpty()) {
        return;
    }
    form_runtime::MsgBox(text, icon | vb::vbOKOnly);
}

} // namespace core
