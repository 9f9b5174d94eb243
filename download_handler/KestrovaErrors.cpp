// Kestrova's wording of the ZIP engine's results.
#include "download_handler/Kestrova.h"

#include "core/ZipDeclare.h"
#include "form_runtime/MsgBox.h"
#include "zip_engine/ZipEngine.h"

namespace download_handler {

// Starts from the core text and icon. For the two codes below only the text is replaced, and the
// icon stays the one the core chose.
QString ZipErrorText(int Code, const QString &Op, bool multiVolumeMode, int *icon) {
    QString text = core::ZipErrorText(Code, Op, multiVolumeMode, icon);
    if (Code == ZipEngine::NoDateToStamp) {
        text = QStringLiteral("Could not update the Zip archive date. Archive only contains "
                              "directories or is empty.");
    } else if (Code == ZipEngine::CannotAccess) {
        text = QStringLiteral("Could not access the Zip file or one of the files to process.");
    }
    return text;
}

void ShowZipError(int Code, const QString &Op) {
    // With no engine set, the text is chosen as for single-volume mode.
    const bool multiVolume =
        core::ZipDeclare.MainXz ? core::ZipDeclare.MainXz->MultiVolumeMode() : false;
    int icon = 0;
    const QString text = ZipErrorText(Code, Op, multiVolume, &icon);
    // An empty text means the result needs no box.
    if (!text.isEmpty()) {
        form_runtime::MsgBox(text, icon | vb::vbOKOnly);
    }
}

} // namespace download_handler
