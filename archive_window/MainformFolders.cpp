// Adding a whole folder, or a whole drive (as one pattern or entry by entry).
#include "archive_window/Mainform.h"

#include "core/ZipDeclare.h"
#include "dialogs/AddDirectory.h"
#include "form_runtime/MsgBox.h"
#include "platform/FileSystem.h"
#include "platform/Guard.h"
#include "platform/WinPath.h"
#include "zip_engine/ZipEngine.h"

#include <QLabel>

using platform::guarded;

namespace {

const QChar CR(13);

// Makes folder the current drive and, on it, the current folder.
void makeCurrent(const QString &folder) {
    guarded([&] { platform::ChDrive(folder); });
    guarded([&] { platform::ChDir(folder); });
}

void setAddSwitches(ZipEngine *engine, bool hidden, bool subs) {
    guarded([&] { engine->setAddHiddenFiles(hidden); });
    guarded([&] { engine->setSubfolderSwitchA(subs); });
    guarded([&] { engine->setUseStoredPaths(subs); });
    guarded([&] { engine->setSubfolderSwitchB(subs); });
}

bool isDotEntry(const QString &name) {
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..");
}

} // namespace

void Mainform::MNUAddDirectory_Click() {
    Add_directory();
}

QString Mainform::folderSpecList() {
    auto &zd = core::ZipDeclare;
    const auto &options = zd.ProgramOptions;
    const QString folder = zd.AddFolderPath;
    if (!options.IncludeDirectories) {
        return options.IncludeFolderName ? folder + QStringLiteral("*.*") : QStringLiteral("*.*");
    }
    int attributes = platform::vbNormal | platform::vbDirectory;
    if (options.IncludeHidden) {
        attributes |= platform::vbHidden | platform::vbSystem;
    }
    QString list;
    QString name;
    guarded([&] { name = platform::Dir(folder + QStringLiteral("*.*"), attributes); });
    while (!name.isEmpty()) {
        processPendingMessages();
        const QString entry = name.trimmed();
        if (!isDotEntry(entry)) {
            list += CR;
            if (options.IncludeFolderName) {
                list += folder;
            }
            list += entry;
        }
        processPendingMessages();
        name.clear();
        if (!guarded([&] { name = platform::Dir(); })) {
            break;
        }
    }
    return list;
}

void Mainform::Add_directory() {
    auto &zd = core::ZipDeclare;
    auto &options = zd.ProgramOptions;
    if (!core::PasswordReadyForAdding()) {
        return;
    }
    // 1., 2.
    guarded([&] { EnableControls(false); });
    guarded([&] {
        bracketed([&] {
            processPendingMessages();
            AddDirectory dialog(this);
            dialog.exec();
        });
    });
    // 3.
    if (zd.AddFolderCancelled) {
        guarded([&] { EnableControls(true); });
        return;
    }
    // 4., 5.
    guarded([&] { EmptyArchiveDelete(); });
    makeCurrent(zd.AddFolderPath);
    // 6. the dialog's choice holds for this command only; the settings file is not written
    const bool changed = zd.AddFolderIncludeSubs != options.IncludeDirectories;
    const bool previous = options.IncludeDirectories;
    if (changed) {
        options.IncludeDirectories = zd.AddFolderIncludeSubs;
    }
    // 7.
    setAddSwitches(MainXz, options.IncludeHidden, options.IncludeDirectories);
    // 8. a drive root
    if (zd.AddFolderPath.size() == 3) {
        guarded([&] { AddHardDrive(); });
        makeCurrent(options.DefaultDirectory);
        if (changed) {
            options.IncludeDirectories = previous;
        }
        return;
    }
    // 9., 10.
    QString list;
    guarded([&] { list = folderSpecList(); });
    guarded([&] { MainXz->setFileSpecList(list); });
    if (list.isEmpty()) {
        guarded([&] { form_runtime::MsgBox(QStringLiteral("Nothing to ADD"), vb::vbInformation); });
    }
    // 11., 12.
    StatusText = QStringLiteral(" Preparing to add Folder...");
    StatusPanel->setText(StatusText);
    processPendingMessages();
    int code = 0;
    guarded([&] { code = MainXz->PackFiles(0); });
    processPendingMessages();
    // 13.
    addTail(code, AddKind::Folder);
    guarded([&] { EnableControls(true); });
    // 14. - 16.
    setAddSwitches(MainXz, false, false);
    guarded([&] { MainXz->setFileSpecList(QString()); });
    if (changed) {
        options.IncludeDirectories = previous;
    }
    makeCurrent(options.DefaultDirectory);
}

void Mainform::AddHardDrive() {
    auto &zd = core::ZipDeclare;
    const auto &options = zd.ProgramOptions;
    const QString root = zd.AddFolderPath;
    if (!options.IncludeDirectories) {
        makeCurrent(root);
        guarded([&] { MainXz->setFileSpecList(QStringLiteral("*.*")); });
        StatusText = QStringLiteral(" Preparing to add Disk...");
        StatusPanel->setText(StatusText);
        processPendingMessages();
        int code = 0;
        guarded([&] { code = MainXz->PackFiles(0); });
        processPendingMessages();
        addTail(code, AddKind::Disk);
        guarded([&] { EnableControls(true); });
        setAddSwitches(MainXz, false, false);
        guarded([&] { MainXz->setFileSpecList(QString()); });
        makeCurrent(options.DefaultDirectory);
        return;
    }

    // Entry by entry: one engine call per entry of the root.
    zd.AddingEntryByEntry = true;
    QStringList entries;
    QString name;
    guarded([&] {
        name =
            platform::Dir(root + QStringLiteral("*.*"), platform::vbNormal | platform::vbDirectory);
    });
    while (!name.isEmpty()) {
        if (!isDotEntry(name.trimmed())) {
            entries.append(name);
        }
        name.clear();
        if (!guarded([&] { name = platform::Dir(); })) {
            break;
        }
    }
    if (entries.isEmpty()) {
        guarded([&] { form_runtime::MsgBox(QStringLiteral("Nothing to do."), vb::vbInformation); });
        zd.AddingEntryByEntry = false;
        setAddSwitches(MainXz, false, false);
        guarded([&] { EnableControls(true); });
        return;
    }
    makeCurrent(root);
    EntriesToAdd = entries;
    int code = 0;
    for (const QString &entry : std::as_const(EntriesToAdd)) {
        guarded([&] { MainXz->setFileSpecList(entry); });
        StatusText = QStringLiteral(" Preparing to add ") + entry + QStringLiteral(" ...");
        StatusPanel->setText(StatusText);
        processPendingMessages();
        code = 0;
        guarded([&] { code = MainXz->PackFiles(0); });
        processPendingMessages();
        if (code > 0) {
            guarded([&] { core::ShowZipError(code, QStringLiteral("adding")); });
        }
    }
    zd.AddingEntryByEntry = false;
    // Each call's code has been reported already; the last one decides the completion box.
    addTail(code, AddKind::Disk, false);
    guarded([&] { EnableControls(true); });
    setAddSwitches(MainXz, false, false);
    makeCurrent(options.DefaultDirectory);
}
