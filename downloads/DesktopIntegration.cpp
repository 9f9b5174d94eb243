/*
 * Sets up the user's desktop for the programs in a Windows program folder P: launchers, file-type
 * entries for ZIP archives and downloads, the default opener, hicolor icons and a New Document
 * template. Each of the three public steps builds a SetupOutcome from the caller's failure pointer
 * and passes it to every helper. A helper records its failure there and the step carries on,
 * returning outcome.ok() at the end. Files go under the XDG data folder or the folders
 * xdg-user-dir reports. Desktop tools are run through runTool, whose found/ok split lets a missing
 * optional tool pass while a missing required one is reported; writeIfChanged keeps reruns from
 * rewriting identical files.
 */
#include "downloads/DesktopIntegration.h"

#include "core/UniError.h"
#include "downloads/BrannowayReg.h"
#include "downloads/SetupOutcome.h"
#include "platform/DesktopEntries.h"
#include "platform/RuntimeError.h"
#include "platform/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

// Resources of a static library are registered by name, outside any namespace.
static void registerCoreResources() {
    // Called by installIcon before it opens any :/core/ file, so the icon artwork is registered by
    // then.
    Q_INIT_RESOURCE(core);
}

namespace downloads {

namespace {

QString text(const char16_t *name) {
    // Builds a QString from the header's NUL-terminated UTF-16 name constants.
    return QString::fromUtf16(name);
}

// The folder of the user's data ($XDG_DATA_HOME; a relative value does not count).
QString userDataFolder() {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // Example: XDG_DATA_HOME="data" is relative and ignored, giving $HOME/.local/share;
    // "/srv/u//share/" is cleaned to "/srv/u/share".
    if (!data.isEmpty() && QDir::isAbsolutePath(data)) {
        return QDir::cleanPath(data);
    }
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// One run of a desktop tool found on PATH.
struct ToolRun {
    bool found = false; ///< the tool is installed
    bool ok = false;    ///< it ran to its end and answered 0
    QString output;     ///< what it wrote on its standard output
};

ToolRun runTool(const QString &name, const QStringList &arguments) {
    ToolRun run;
    // findExecutable searches PATH; an empty result leaves found and ok false, so callers can
    // treat a missing optional tool as no error.
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) {
        return run;
    }
    run.found = true;
    QProcess process;
    // Standard input is the null device, so a tool that reads input gets end-of-file at once
    // instead of waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // A tool still running after 60000 ms (one minute) is killed and reaped; found stays true but
    // ok stays false and its output is dropped.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // ok needs both a normal exit and code 0, because a crashed process has no meaningful exit
    // code.
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // Only standard output is kept, decoded with the local 8-bit codec; callers trim it
    // themselves.
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return run;
}

QString notInstalled(const QString &tool, const QString &package) {
    return QStringLiteral("%1 could not be run; it comes with the package %2.").arg(tool, package);
}

QString notWritten(const QString &path) {
    return QStringLiteral("The file %1 could not be written.").arg(path);
}

// Writes data to path unless it holds exactly that already, making the folders on the way.
bool writeIfChanged(const QString &path, const QByteArray &data) {
    QFile current(path);
    // Comparing first leaves an identical file untouched, so running a step again changes neither
    // the file nor its time.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == data) {
        return true;
    }
    // Closed because the open above may have succeeded on different content; QSaveFile below
    // writes the same path.
    current.close();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        return false;
    }
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves the previous file as it was.
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.commit();
}

// The icon of the entries, in the sizes the artwork has, in the user's hicolor theme.
void installIcon(SetupOutcome &outcome) {
    registerCoreResources();
    // Each pair is the pixel size of a hicolor folder and the resource holding that size; size 64
    // comes from the resource without a size suffix.
    const QList<std::pair<int, QString>> sizes = {{16, QStringLiteral("brannoway-icon-16.png")},
                                                  {32, QStringLiteral("brannoway-icon-32.png")},
                                                  {48, QStringLiteral("brannoway-icon-48.png")},
                                                  {64, QStringLiteral("brannoway-icon.png")},
                                                  {256, QStringLiteral("brannoway-icon-256.png")}};
    for (const auto &[size, resource] : sizes) {
        QFile artwork(QStringLiteral(":/core/") + resource);
        // Example: size 48 gives <data>/icons/hicolor/48x48/apps/brannoway.png; %2 appears twice
        // and both take the size.
        const QString path = QStringLiteral("%1/icons/hicolor/%2x%2/apps/%3.png")
                                 .arg(userDataFolder())
                                 .arg(size)
                                 .arg(text(DesktopIconName));
        // A missing resource or an unwritable file fails only that size; the loop goes on with the
        // remaining sizes.
        if (!artwork.open(QIODevice::ReadOnly) || !writeIfChanged(path, artwork.readAll())) {
            outcome.fail(notWritten(path));
        }
    }
}

// The host command that starts the Windows program P + name; empty (and the step failed) when
// it cannot be started.
QStringList programCommand(const QString &P, const QString &name, SetupOutcome &outcome) {
    // P ends in a backslash, so P + name is a full Windows path.
    const QString program = P + name;
    try {
        // Only platform::RuntimeError is caught; the empty list it becomes lets callers skip the
        // entries that need this program.
        return platform::hostCommand(program);
    } catch (const platform::RuntimeError &error) {
        outcome.fail(QStringLiteral("%1 cannot be started: %2")
                         .arg(program, core::ReportErrorText(error.number())));
        return {};
    }
}

// The applications folder, made when missing; empty (and the step failed) when it cannot be.
QString applicationsFolderFor(SetupOutcome &outcome) {
    const QString folder = userApplicationsFolder();
    // mkpath also succeeds when the folder already exists, so a rerun does not fail here.
    if (!QDir().mkpath(folder)) {
        outcome.fail(QStringLiteral("The folder %1 could not be made.").arg(folder));
        return {};
    }
    return folder;
}

// An entry that opens the files of types with command and arguments; not in the menus.
platform::ApplicationEntry fileTypeEntry(const QString &name, const QStringList &command,
                                         const QStringList &arguments, const QStringList &types) {
    platform::ApplicationEntry entry;
    entry.name = name;
    entry.icon = text(DesktopIconName);
    entry.command = command;
    entry.arguments = arguments;
    // NoDisplay keeps these entries out of the application menus, while file managers still offer
    // them under Open With for the listed types.
    entry.noDisplay = true;
    entry.mimeTypes = types;
    return entry;
}

void writeEntry(const QString &folder, const char16_t *fileName,
                const platform::ApplicationEntry &entry, SetupOutcome &outcome) {
    // The entry is written whether or not one exists; a false result from writeDesktopEntry
    // becomes the step's failure.
    const QString path = folder + u'/' + text(fileName);
    if (!platform::writeDesktopEntry(path, entry)) {
        outcome.fail(notWritten(path));
    }
}

// Lets the file managers see the new entries at once (their cache of types and programs).
void updateDesktopDatabase(const QString &folder, SetupOutcome &outcome) {
    const ToolRun run = runTool(QStringLiteral("update-desktop-database"), {folder});
    // A missing update-desktop-database is no failure; only a run that ends badly or times out is.
    if (run.found && !run.ok) {
        outcome.fail(
            QStringLiteral("update-desktop-database failed on the folder %1.").arg(folder));
    }
}

void makeDefaultForArchives(SetupOutcome &outcome) {
    const QString entry = text(OpenEntryName);
    // One xdg-mime default call sets the entry for all archive types at once; its result is judged
    // below together with each type's query.
    const ToolRun set = runTool(QStringLiteral("xdg-mime"),
                                QStringList{QStringLiteral("default"), entry} + ArchiveMimeTypes());
    // Unlike update-desktop-database, xdg-mime is required here, so its absence fails the step.
    if (!set.found) {
        outcome.fail(notInstalled(QStringLiteral("xdg-mime"), QStringLiteral("xdg-utils")));
        return;
    }
    for (const QString &type : ArchiveMimeTypes()) {
        const ToolRun query = runTool(QStringLiteral("xdg-mime"),
                                      {QStringLiteral("query"), QStringLiteral("default"), type});
        // Each type is checked by asking xdg-mime which entry is now its default. A failed set, a
        // failed query or a different answer reports the type where it showed and stops checking.
        // Example: when the set itself failed, the message names application/zip, the first type.
        if (!set.ok || !query.ok || query.output.trimmed() != entry) {
            outcome.fail(QStringLiteral("xdg-mime did not make Brannoway the program that opens "
                                        "files of the type %1.")
                             .arg(type));
            return;
        }
    }
}

void placeTemplate(SetupOutcome &outcome) {
    QString error;
    // error is filled only when xdg-user-dir cannot be run or fails; an empty folder with no error
    // means the user has no templates folder.
    const QString templates = userSpecialFolder(QStringLiteral("TEMPLATES"), &error);
    if (!error.isEmpty()) {
        outcome.fail(error);
        return;
    }
    if (templates.isEmpty()) {
        return; // no New Document menu to offer it in
    }
    const QString path = templates + u'/' + text(TemplateName);
    // The template is the 22-byte empty archive; writeIfChanged makes the templates folder if
    // needed.
    if (!writeIfChanged(path, emptyArchive())) {
        outcome.fail(notWritten(path));
    }
}

} // namespace

QString userApplicationsFolder() {
    return userDataFolder() + QStringLiteral("/applications");
}

QString userSpecialFolder(const QString &name, QString *error) {
    const ToolRun run = runTool(QStringLiteral("xdg-user-dir"), {name});
    // error is filled only here and only when the caller passed a pointer; the empty results
    // further down leave it unset.
    if (!run.found || !run.ok) {
        if (error) {
            *error = run.found ? QStringLiteral("xdg-user-dir %1 failed.").arg(name)
                               : notInstalled(QStringLiteral("xdg-user-dir"),
                                              QStringLiteral("xdg-user-dirs"));
        }
        return {};
    }
    // Only the first line of the output counts. Example: "/home/u/Desktop\n" gives
    // /home/u/Desktop, while "/home/u/" cleans to the home folder and so gives empty.
    const QString answer = run.output.section(u'\n', 0, 0).trimmed();
    // An empty or relative answer counts as no folder, without an error.
    if (answer.isEmpty() || !QDir::isAbsolutePath(answer)) {
        return {};
    }
    const QString folder = QDir::cleanPath(answer);
    return folder == QDir::cleanPath(QDir::homePath()) ? QString() : folder;
}

const QStringList &ArchiveMimeTypes() {
    // Built once on first call; callers get a reference to the same list each time.
    static const QStringList types = {QStringLiteral("application/zip"),
                                      QStringLiteral("application/x-zip-compressed")};
    return types;
}

const QStringList &ProgramMimeTypes() {
    static const QStringList types = {
        QStringLiteral("application/x-msdos-program"),
        QStringLiteral("application/vnd.microsoft.portable-executable")};
    return types;
}

QStringList downloadHandlerMimeTypes() {
    QStringList types = DownloadMimeTypes();
    // add drops empty names and names already present, so the result keeps DownloadMimeTypes'
    // order and holds each name once.
    auto add = [&types](const QString &name) {
        if (!name.isEmpty() && !types.contains(name)) {
            types.append(name);
        }
    };
    for (const QString &name : ProgramMimeTypes()) {
        add(name);
    }
    const QMimeDatabase database;
    // MatchExtension judges only the file name, so these sample names need not exist on disk.
    for (const char *sample : {"download.zip", "download.exe"}) {
        const QMimeType type =
            database.mimeTypeForFile(QLatin1String(sample), QMimeDatabase::MatchExtension);
        // A database without the type answers with its default type, one without even that
        // (none installed) with an invalid type of no name: neither is a name of the file.
        if (!type.isValid() || type.isDefault()) {
            continue;
        }
        add(type.name());
        // Aliases go through add as well, so one already listed under its own name is not added
        // twice.
        for (const QString &alias : type.aliases()) {
            add(alias);
        }
    }
    return types;
}

QByteArray emptyArchive() {
    // Only the four signature bytes are set; the other 18 stay zero, so the disk numbers, entry
    // counts, directory size, offset and comment length all read 0.
    QByteArray record(22, '\0');
    record[0] = 'P';
    record[1] = 'K';
    record[2] = 5;
    record[3] = 6;
    return record;
}

bool createLaunchers(const QString &P, QString *failure) {
    SetupOutcome outcome(failure);
    // target is the Windows path given to the shortcuts; the host command from programCommand only
    // checks that the program can be started.
    const QString target = P + QStringLiteral("Brannoway.exe");
    // Without a startable program nothing is created, not even the icon or the folders.
    if (programCommand(P, QStringLiteral("Brannoway.exe"), outcome).isEmpty()) {
        return false;
    }
    const QString applications = applicationsFolderFor(outcome);
    QString error;
    // A failure to learn the desktop folder is kept in error and reported below, so the menu
    // shortcut is still made.
    const QString desktop = userSpecialFolder(QStringLiteral("DESKTOP"), &error);
    installIcon(outcome);
    // The shortcut folders of the platform are the user's desktop and applications menu.
    platform::setShortcutFolders(desktop, applications);
    const QString name = QStringLiteral("Brannoway");
    // With no desktop folder the desktop shortcut is skipped but the step still fails: error says
    // why, or, when xdg-user-dir answered without error, the home-folder sentence is used.
    if (!desktop.isEmpty()) {
        if (!QDir().mkpath(desktop) ||
            !platform::createShortcut(QStringLiteral("..\\..\\Desktop"), name, target, QString(),
                                      text(DesktopIconName))) {
            outcome.fail(notWritten(desktop + QStringLiteral("/Brannoway.desktop")));
        }
    } else {
        outcome.fail(error.isEmpty() ? QStringLiteral("There is no desktop folder: xdg-user-dir "
                                                      "DESKTOP names the home folder.")
                                     : error);
    }
    // In the menus beside the other archivers.
    const QStringList categories = {QStringLiteral("Utility"), QStringLiteral("Archiving"),
                                    QStringLiteral("Compression")};
    // An empty applications folder was already reported by applicationsFolderFor, so here it only
    // skips the menu shortcut.
    if (!applications.isEmpty() &&
        !platform::createShortcut(QStringLiteral("..\\"), name, target, QString(),
                                  text(DesktopIconName), categories)) {
        outcome.fail(notWritten(applications + QStringLiteral("/Brannoway.desktop")));
    }
    return outcome.ok();
}

bool integrateWithFileManagers(const QString &P, QString *failure) {
    SetupOutcome outcome(failure);
    // Both programs are checked before anything is written, so a missing one fails the step while
    // the other's entries are still made.
    const QStringList brannoway = programCommand(P, QStringLiteral("Brannoway.exe"), outcome);
    const QStringList kestrova = programCommand(P, QStringLiteral("Kestrova.exe"), outcome);
    installIcon(outcome);
    const QString applications = applicationsFolderFor(outcome);
    if (!applications.isEmpty()) {
        // %f is the desktop entry field code for a single local file path.
        const QString file = QStringLiteral("%f");
        if (!brannoway.isEmpty()) {
            writeEntry(
                applications, OpenEntryName,
                fileTypeEntry(QStringLiteral("Brannoway"), brannoway, {file}, ArchiveMimeTypes()),
                outcome);
            writeEntry(applications, ExtractEntryName,
                       fileTypeEntry(QStringLiteral("Extract contents"), brannoway,
                                     {file, QStringLiteral("/extract")}, ArchiveMimeTypes()),
                       outcome);
        }
        if (!kestrova.isEmpty()) {
            writeEntry(applications, AssistantEntryName,
                       fileTypeEntry(QStringLiteral("Brannoway assistant"), kestrova,
                                     {file, QStringLiteral("/install")}, ArchiveMimeTypes()),
                       outcome);
        }
        // Run after the entries are written, so the database lists them.
        updateDesktopDatabase(applications, outcome);
        if (!brannoway.isEmpty()) {
            // The default is set only when brannoway.desktop was written, since xdg-mime would
            // otherwise name an entry that is not there.
            makeDefaultForArchives(outcome);
        }
    }
    // The template depends on neither the applications folder nor the programs, so it is placed
    // even when those failed.
    placeTemplate(outcome);
    return outcome.ok();
}

bool registerDownloadHandler(const QString &P, QString *failure) {
    SetupOutcome outcome(failure);
    const QStringList kestrova = programCommand(P, QStringLiteral("Kestrova.exe"), outcome);
    installIcon(outcome);
    const QString applications = applicationsFolderFor(outcome);
    // The entry needs both the folder and the program; either failure was already recorded.
    if (!applications.isEmpty() && !kestrova.isEmpty()) {
        writeEntry(applications, DownloadEntryName,
                   fileTypeEntry(QStringLiteral("Brannoway Drovanel"), kestrova,
                                 {QStringLiteral("%f")}, downloadHandlerMimeTypes()),
                   outcome);
        updateDesktopDatabase(applications, outcome);
    }
    return outcome.ok();
}

} // namespace downloads
