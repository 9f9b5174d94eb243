#pragma once

// Fixture of the download tests: fresh download and temporary folders on drive C: of the test's
// prefix and a fresh category store. The window tests add the stand-in main window of the dialog
// tests (../dialogs/DialogTestSupport.h).

#include "core/UniError.h"
#include "core/ZipDeclare.h"
#include "downloads/CategoryStore.h"
#include "platform/Registry.h"
#include "platform/SettingsStore.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <filesystem>
#include <system_error>

namespace downloadtest {

inline const QString ZipFolder = QStringLiteral("C:\\downloads\\zip\\");
inline const QString ExeFolder = QStringLiteral("C:\\downloads\\exe\\");
inline const QString TempFolder = QStringLiteral("C:\\BRANWY\\temp\\");

/// Brannoway's work folder in TempFolder, ending in "\\".
inline QString workFolder() {
    return TempFolder + QStringLiteral("brannoway-") +
           QString::number(QCoreApplication::applicationPid()) + QLatin1Char('\\');
}

/// An empty category store and no rows read.
inline void freshStore() {
    QFile::remove(platform::hiveFilePath(platform::HKEY_CURRENT_USER));
    downloads::CategoryTable.clear();
}

/// Empty download and temporary folders, named in the options as LoadOptions names them.
inline void freshFolders() {
    for (const QString &folder : {ZipFolder, ExeFolder, TempFolder}) {
        // By the host's bytes: Qt cannot remove a file whose name is not UTF-8.
        const QString host = platform::toHostPath(folder);
        std::error_code ignored;
        std::filesystem::remove_all(platform::encodeHostPath(host).toStdString(), ignored);
        QVERIFY(QDir().mkpath(host));
    }
    auto &options = core::ZipDeclare.ProgramOptions;
    options.ZIPFolder = ZipFolder;
    options.EXEFolder = ExeFolder;
    options.TempDir = TempFolder;
}

/// Files a download in the store, as Kestrova does.
inline void file(const QString &name, const QString &category) {
    platform::SaveSetting(QStringLiteral("Brannoway"), QStringLiteral("Categorys"), name, category);
}

/// The store's values as "name=category", in store order.
inline QStringList storeValues() {
    QStringList values;
    for (const auto &[name, data] :
         platform::GetAllSettings(QStringLiteral("Brannoway"), QStringLiteral("Categorys"))) {
        values << name + u'=' + data;
    }
    return values;
}

/// Makes the user hive unreadable for the store (a file that is no REGEDIT4 hive).
inline void damageStore() {
    QFile hive(platform::hiveFilePath(platform::HKEY_CURRENT_USER));
    QVERIFY(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
    hive.write("not a registry hive\r\n");
}

/// The box ReportError shows for a run-time error number.
inline QString errorText(int number) {
    return core::ReportErrorText(number);
}

} // namespace downloadtest
