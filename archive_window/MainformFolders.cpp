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
#include <QScopeGuard>

using platform::guarded;

namespace {

// Separator between entries of the spec list that is handed to the engine.
const QChar CR(13);

// Makes folder the current drive and, on it, the current folder.
void makeCurrent(const QString &folder) {
    // Each step has its own guarded call, so a failed drive change still tries ChDir.
    guarded([&] { platform::ChDrive(folder); });
    guarded([&] { platform::ChDir(folder); });
}

// All three sub-folder switches follow subs. Calling with false, false after a command sets the
// engine back for the next one.
void setAddSwitches(ZipEngine *engine, bool hidden, bool subs) {
    engine->setAddHiddenFiles(hidden);
    engine->setSubfolderSwitchA(subs);
    engine->setUseStoredPaths(subs);
    engine->setSubfolderSwitchB(subs);
}

bool isDotEntry(const QString &name) {
    // An empty name, "." and ".." are skipped, so the folder's own and parent entries never reach
    // the list.
    return name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..");
}

} // namespace

void Mainform::MNUAddDirectory_Click() {
    Add_directory();
}

// Without sub-folders, the whole folder is one "*.*" pattern, prefixed with the folder only when
// IncludeFolderName is set. With sub-folders, each entry of the folder is listed and preceded by
// CR. For example, "C:\Data\" holding a.txt and Sub gives "\rC:\Data\a.txt\rC:\Data\Sub". No
// separator is added between folder and name.
QString Mainform::folderSpecList() {
    auto &zd = core::ZipDeclare;
    const auto &options = zd.ProgramOptions;
    const QString folder = zd.AddFolderPath;
    if (!options.IncludeDirectories) {
        return options.IncludeFolderName ? folder + QStringLiteral("*.*") : QStringLiteral("*.*");
    }
    // Folders are always listed; hidden and system entries only when IncludeHidden is set.
    int attributes = platform::vbNormal | platform::vbDirectory;
    if (options.IncludeHidden) {
        attributes |= platform::vbHidden | platform::vbSystem;
    }
    QString list;
    QString name;
    // A call with a pattern starts the listing, and each later Dir() call with no pattern gives
    // the next name. The loop ends on an empty name, or when guarded reports a failure.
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

// The folder becomes the current folder for the add, so the relative "*.*" pattern and the names
// without a folder resolve inside it. DefaultDirectory is made current again afterwards.
void Mainform::Add_directory() {
    auto &zd = core::ZipDeclare;
    if (!core::PasswordReadyForAdding()) {
        return;
    }
    EnableControls(false);
    guarded([&] {
        bracketed([&] {
            processPendingMessages();
            AddDirectory dialog(this);
            dialog.exec();
        });
    });
    // A cancelled dialog unlocks the window and changes nothing else.
    if (zd.AddFolderCancelled) {
        EnableControls(true);
        return;
    }
    guarded([&] { EmptyArchiveDelete(); });
    makeCurrent(zd.AddFolderPath);
    addChosenFolder();
    makeCurrent(zd.ProgramOptions.DefaultDirectory);
}

void Mainform::addChosenFolder() {
    auto &zd = core::ZipDeclare;
    auto &options = zd.ProgramOptions;
    // The dialog's sub-folder choice holds for this command only; the settings file is not
    // written.
    const auto restore = qScopeGuard([&options, previous = options.IncludeDirectories] {
        options.IncludeDirectories = previous;
    });
    options.IncludeDirectories = zd.AddFolderIncludeSubs;
    setAddSwitches(MainXz, options.IncludeHidden, options.IncludeDirectories);
    // A three-character path, such as "C:\", is taken as a drive root.
    if (zd.AddFolderPath.size() == 3) {
        // A drive root.
        AddHardDrive();
        return;
    }
    const QString list = folderSpecList();
    MainXz->setFileSpecList(list);
    // The box only informs; the pack below still runs with the empty list.
    if (list.isEmpty()) {
        guarded([&] { form_runtime::MsgBox(QStringLiteral("Nothing to ADD"), vb::vbInformation); });
    }
    const int code = packWithStatus(QStringLiteral(" Preparing to add Folder..."));
    addTail(code, AddKind::Folder);
    EnableControls(true);
    setAddSwitches(MainXz, false, false);
    MainXz->setFileSpecList(QString());
}

// Shows the status and lets events run on both sides of the engine call. Returns 0 when the call
// fails inside guarded.
int Mainform::packWithStatus(const QString &status) {
    StatusText = status;
    StatusPanel->setText(StatusText);
    processPendingMessages();
    int code = 0;
    guarded([&] { code = MainXz->PackFiles(0); });
    processPendingMessages();
    return code;
}

void Mainform::AddHardDrive() {
    auto &zd = core::ZipDeclare;
    const auto &options = zd.ProgramOptions;
    const QString root = zd.AddFolderPath;
    // Without sub-folders, the drive is added as one "*.*" pattern from its root.
    if (!options.IncludeDirectories) {
        makeCurrent(root);
        MainXz->setFileSpecList(QStringLiteral("*.*"));
        const int code = packWithStatus(QStringLiteral(" Preparing to add Disk..."));
        addTail(code, AddKind::Disk);
        EnableControls(true);
        setAddSwitches(MainXz, false, false);
        MainXz->setFileSpecList(QString());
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
        // The name is stored untrimmed, and unlike folderSpecList no hidden or system entries are
        // asked for.
        if (!isDotEntry(name.trimmed())) {
            entries.append(name);
        }
        name.clear();
        if (!guarded([&] { name = platform::Dir(); })) {
            break;
        }
    }
    // The current folder has not been changed yet, so only the flag, the switches and the lock are
    // undone.
    if (entries.isEmpty()) {
        guarded([&] { form_runtime::MsgBox(QStringLiteral("Nothing to do."), vb::vbInformation); });
        zd.AddingEntryByEntry = false;
        setAddSwitches(MainXz, false, false);
        EnableControls(true);
        return;
    }
    makeCurrent(root);
    EntriesToAdd = entries;
    int code = 0;
    for (const QString &entry : std::as_const(EntriesToAdd)) {
        MainXz->setFileSpecList(entry);
        code =
            packWithStatus(QStringLiteral(" Preparing to add ") + entry + QStringLiteral(" ..."));
        // Each failing entry is reported at once and the loop goes on with the next one.
        if (code > 0) {
            guarded([&] { core::ShowZipError(code, QStringLiteral("adding")); });
        }
    }
    zd.AddingEntryByEntry = false;
    // Each call's code has been reported already; the last one decides the completion box.
    addTail(code, AddKind::Disk, false);
    EnableControls(true);
    setAddSwitches(MainXz, false, false);
    makeCurrent(options.DefaultDirectory);
}
