// The file history: four slots in the File menu and in [FileHistory] of the settings file.
#include "archive_window/Mainform.h"

#include "archive_window/TextHelpers.h"
#include "core/Win32ini.h"
#include "form_runtime/Menus.h"
#include "platform/Guard.h"
#include "zip_engine/ZipEngine.h"

#include <QAction>

using platform::guarded;

namespace {

// Keys File1 to File4 in this section hold the paths, newest first, as UpdateFileHistory writes
// them.
const QString HistorySection = QStringLiteral("FileHistory");
const QString SettingsFile = QStringLiteral("BRANWY.INI");

} // namespace

// Slot k shows HistoryFiles[k-1], and HistoryLine is shown exactly when slot 1 is. Reading stops
// at the first empty key, so the later slots are neither read nor changed.
void Mainform::LoadFileHistory() {
    core::SetIniSection(HistorySection, SettingsFile);
    for (int k = 1; k <= 4; ++k) {
        guarded([&] {
            HistoryFiles[k - 1] = core::GetIniString(QStringLiteral("File%1").arg(k), QString());
        });
        QAction *item = History[k - 1];
        if (HistoryFiles[k - 1].isEmpty()) {
            item->setVisible(false);
            if (k == 1) {
                HistoryLine->setVisible(false);
            }
            return;
        }
        item->setVisible(true);
        item->setText(Shorten(HistoryFiles[k - 1]));
        if (k == 1) {
            HistoryLine->setVisible(true);
        }
    }
}

// Moves path to the front and keeps the others in order. Example: with [A, B, C, D], path C gives
// [C, A, B, D]. A new path E gives [E, A, B, C], and D drops out.
void Mainform::UpdateFileHistory(const QString &path) {
    QString *s = HistoryFiles;
    if (path == s[0]) {
        // already the newest
    } else if (path == s[1]) {
        std::swap(s[0], s[1]);
    } else if (path == s[2]) {
        const QString third = s[2];
        s[2] = s[1];
        s[1] = s[0];
        s[0] = third;
    } else if (path == s[3]) {
        const QString fourth = s[3];
        s[3] = s[2];
        s[2] = s[1];
        s[1] = s[0];
        s[0] = fourth;
    } else {
        s[3] = s[2];
        s[2] = s[1];
        s[1] = s[0];
        s[0] = path;
    }
    for (int k = 1; k <= 4; ++k) {
        // The fourth item is left untouched when the third slot is empty.
        if (k == 4 && s[2].isEmpty()) {
            break;
        }
        QAction *item = History[k - 1];
        const bool shown = !s[k - 1].isEmpty();
        if (shown) {
            item->setText(Shorten(s[k - 1]));
        }
        item->setVisible(shown);
        if (k == 1) {
            HistoryLine->setVisible(shown);
        }
    }
    core::SetIniSection(HistorySection, SettingsFile);
    for (int k = 1; k <= 4; ++k) {
        // An empty slot is written as an empty value (a null one would delete the key).
        const QString value = s[k - 1].isEmpty() ? QStringLiteral("") : s[k - 1];
        guarded([&] { core::WriteIniString(QStringLiteral("File%1").arg(k), value); });
    }
    // An archive on drive A: or B: turns on the engine's multi-volume mode and the window's
    // multi-disk look. For example, "a:\x.zip" gives "A:" and turns them on, while "C:\x.zip"
    // turns them off.
    const QString drive = path.left(2).toUpper();
    const bool multi = drive == QLatin1String("A:") || drive == QLatin1String("B:");
    MainXz->setMultiVolumeMode(multi);
    setMultiDiskLook(multi);
}
