#include "platform/Shell.h"

#include "platform/DesktopEntries.h"
#include "platform/DesktopOpen.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/ProgramLinks.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <unistd.h>

namespace platform {

namespace {

struct ShellState {
    QMutex mutex;
    OpenHandler openHandler;
    HelpHandler helpHandler;
    ProgramStarter starter;
    WineLocator wineLocator;
    QString desktopOverride;
    QString applicationsOverride;
};

ShellState &shellState() {
    static ShellState s;
    return s;
}

const QString WindowsFolder = QStringLiteral("C:\\WINDOWS");
const QString SystemFolder = QStringLiteral("C:\\WINDOWS\\SYSTEM");

// How long the opener is given to say that it cannot open something. An opener that hands the
// target to the desktop ends at once; one that runs the application itself and waits for it
// (xdg-open without a desktop of its own) is taken to have opened it once the wait is over.
constexpr int OpenerWaitMs = 3000;

// The desktop's opener, xdg-open, in workingFolder: true when it opened target (it ended with
// status 0, or still runs the application it started), false when it is missing, could not
// start or failed.
bool xdgOpen(const QString &target, const QString &workingFolder) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        return false;
    }
    const WaitedRun run = runAndWait(opener, {target}, workingFolder, OpenerWaitMs);
    return run.end == WaitedRun::End::StillRunning ||
           (run.end == WaitedRun::End::Exited && run.exitCode == 0);
}

qint64 startProgram(const QString &program, const QStringList &args, const QString &workingFolder) {
    ProgramStarter starter;
    {
        QMutexLocker lock(&shellState().mutex);
        starter = shellState().starter;
    }
    return starter ? starter(program, args, workingFolder)
                   : startDetached(program, args, workingFolder);
}

bool isRunnableFile(const QString &hostPath) {
    return host::entryState(hostPath).file &&
           ::access(encodeHostPath(hostPath).constData(), X_OK) == 0;
}

bool isAddress(const QString &file) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(file).hasMatch();
}

// The desktop's way of opening a document: the application for its type by name. A file that
// the desktop might run when asked to open it (an execute bit, a desktop entry) never goes to
// xdg-open, which decides by content and lets some desktops run such files.
bool defaultOpen(const QString &target, const QString &workingFolder, bool launcherAllowed) {
    if (isAddress(target)) {
        return xdgOpen(target, workingFolder);
    }
    const QString type = desktop::documentType(target, launcherAllowed);
    if (desktop::openDocument(target, type, workingFolder, startProgram)) {
        return true;
    }
    const bool mightRun =
        isRunnableFile(target) || target.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
    return !mightRun && xdgOpen(target, workingFolder);
}

bool openWithHandler(const QString &target, const QString &workingFolder) {
    OpenHandler handler;
    {
        QMutexLocker lock(&shellState().mutex);
        handler = shellState().openHandler;
    }
    return handler ? handler(target) : defaultOpen(target, workingFolder, false);
}

// The extensions Windows runs rather than opens.
bool isWindowsProgramName(const QString &name) {
    static const QStringList programTypes = {QStringLiteral("exe"), QStringLiteral("com"),
                                             QStringLiteral("bat"), QStringLiteral("cmd"),
                                             QStringLiteral("pif")};
    return name.contains(u'.') && programTypes.contains(name.section(u'.', -1).toLower());
}

// .EXE and .COM run as wine's first argument; batch files and PIF shortcuts through its start.
QStringList wineArguments(const QString &name, const QString &hostPath) {
    const QString suffix = name.section(u'.', -1).toLower();
    if (suffix == QLatin1String("exe") || suffix == QLatin1String("com")) {
        return {hostPath};
    }
    return {QStringLiteral("start"), QStringLiteral("/unix"), hostPath};
}

QString lastComponent(const QString &path) {
    const int cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

// A host program ready to be started: the program and the arguments that precede the user's.
struct Launch {
    QString program;
    QStringList leadingArgs;
};

// What a failed look-up found: nothing, something that cannot run, or a Windows program that
// only Wine could run (its Windows path).
struct Found {
    enum Kind { Nothing, NotRunnable, NeedsWine } kind = Nothing;
    QString program;
};

// Finds how to run the program at winPath; records in found what existed there. A program type
// runs through Wine, or as the declared link of the program folder it names; a native program
// runs when it is one itself, never in place of a program type of the same base name.
std::optional<Launch> launchFor(const QString &winPath, Found &found) {
    const QString hostPath = toHostPath(winPath);
    const QString name = lastComponent(hostPath);
    if (!isWindowsProgramName(name)) {
        if (isRunnableFile(hostPath)) {
            return Launch{hostPath, {}};
        }
        if (host::entryState(hostPath).reached && found.kind == Found::Nothing) {
            found.kind = Found::NotRunnable;
        }
        return std::nullopt;
    }
    if (const QString link = declaredProgramLink(hostPath); !link.isEmpty()) {
        return Launch{link, {}};
    }
    if (host::entryState(hostPath).file) {
        const QString wine = wineProgram();
        if (!wine.isEmpty()) {
            return Launch{wine, wineArguments(name, hostPath)};
        }
        found = Found{Found::NeedsWine, fullWindowsPath(winPath)};
    }
    return std::nullopt;
}

// Resolves the first word of a command line as Windows does; raises 53, 5 or WineMissing. A bare
// name is looked for in the folders of the emulated machine only, never on the host's PATH, and
// a name without an extension is an ".EXE" first.
Launch resolveProgram(const QString &word) {
    const bool hasFolder = word.contains(u'\\') || word.contains(u'/') || word.contains(u':');
    QStringList candidates;
    if (hasFolder) {
        candidates.append(word);
    } else {
        for (const QString &folder : {CurDir(), WindowsFolder, SystemFolder}) {
            candidates.append(folder.endsWith(u'\\') ? folder + word : folder + u'\\' + word);
        }
    }
    Found found;
    const bool noExtension = !lastComponent(word).contains(u'.');
    for (const QString &candidate : candidates) {
        if (noExtension) {
            if (auto launch = launchFor(candidate + QStringLiteral(".EXE"), found)) {
                return *launch;
            }
        }
        // A Windows program found is the one named: never a native file beside it, nor a
        // program of that name further on.
        if (found.kind == Found::NeedsWine) {
            break;
        }
        if (auto launch = launchFor(candidate, found)) {
            return *launch;
        }
        if (found.kind == Found::NeedsWine) {
            break;
        }
    }
    if (found.kind == Found::NeedsWine) {
        throw WineMissing(found.program);
    }
    raiseError(found.kind == Found::NotRunnable ? vberr::InvalidProcedureCall : vberr::FileNotFound,
               word);
}

// The host folder a program starts in: workingFolder (a Windows folder), or the current folder
// when it is empty. Raises 76 for a working folder that is not there.
QString hostWorkingFolder(const QString &workingFolder) {
    if (workingFolder.isEmpty()) {
        QString current;
        try {
            current = toHostPath(CurDir());
        } catch (const RuntimeError &) {
        }
        return host::entryState(current).folder ? current : host::workingFolder();
    }
    const QString host = toHostPath(workingFolder);
    if (!host::entryState(host).folder) {
        raiseError(vberr::PathNotFound, workingFolder);
    }
    return host;
}

// Arguments as the started program gets them: a Windows path spelled with the stand-ins of
// names Windows cannot spell goes over as its host path.
QStringList hostArguments(const QStringList &args) {
    QStringList out;
    out.reserve(args.size());
    for (const QString &arg : args) {
        if (!hasStandIns(arg)) {
            out.append(arg);
            continue;
        }
        try {
            out.append(toHostPath(arg));
        } catch (const RuntimeError &) {
            out.append(hostSpelling(arg));
        }
    }
    return out;
}

qint64 start(const Launch &launch, const QStringList &args, const QString &detail,
             const QString &hostFolder) {
    const qint64 pid =
        startProgram(launch.program, launch.leadingArgs + hostArguments(args), hostFolder);
    if (pid <= 0) {
        raiseError(vberr::InvalidProcedureCall, detail);
    }
    return pid;
}

// ---- The shortcuts createShortcut wrote ----------------------------------------------------
//
// <prefix>/shortcuts.list holds one line per shortcut written: the SHA-256 of the text written
// (hex), a tab, the file's canonical host path. Only a file that is one of them, at that path and
// with that text still, is a shortcut to start; any other desktop entry is a document.

constexpr qint64 MaxShortcutSize = 1024 * 1024;

QString shortcutRecordPath() {
    return prefixPath() + QStringLiteral("/shortcuts.list");
}

QByteArray textHash(const QByteArray &text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

// The record's lines as path -> hash; empty when there is none or it cannot be read.
QHash<QString, QByteArray> readShortcutRecord() {
    QHash<QString, QByteArray> record;
    QFile file(shortcutRecordPath());
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxShortcutSize) {
        return record;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab == 64) {
            record.insert(QString::fromUtf8(line.mid(tab + 1)), line.left(tab));
        }
    }
    return record;
}

// Notes the shortcut at hostPath, written with text; false when the record cannot be written.
bool recordShortcut(const QString &hostPath, const QByteArray &text) {
    const QString file = QFileInfo(hostPath).canonicalFilePath();
    if (file.isEmpty()) {
        return false;
    }
    FileLock lock;
    if (!lock.open(shortcutRecordPath() + QStringLiteral(".lock"), FileLock::Kind::SideFile)) {
        return false;
    }
    lock.acquire();
    QHash<QString, QByteArray> record = readShortcutRecord();
    record.insert(file, textHash(text));
    QByteArray lines;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        if (QFileInfo::exists(it.key())) { // shortcuts deleted since are forgotten
            lines += it.value() + '\t' + it.key().toUtf8() + '\n';
        }
    }
    QSaveFile out(shortcutRecordPath());
    return out.open(QIODevice::WriteOnly) && out.write(lines) == lines.size() && out.commit();
}

// True when hostPath is a shortcut createShortcut wrote, holding still what it wrote.
bool isRecordedShortcut(const QString &hostPath) {
    if (!hostPath.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive)) {
        return false;
    }
    const QString file = QFileInfo(hostPath).canonicalFilePath();
    const QByteArray recorded = readShortcutRecord().value(file);
    QFile content(file);
    if (recorded.isEmpty() || !content.open(QIODevice::ReadOnly) ||
        content.size() > MaxShortcutSize) {
        return false;
    }
    return textHash(content.readAll()) == recorded;
}

// Starts the command of one of the program's own shortcuts.
long startShortcut(const QString &hostPath, const QString &hostFolder) {
    const std::optional<desktop::DesktopEntry> entry = desktop::readDesktopEntry(hostPath);
    if (!entry) {
        return se::NoAssociation;
    }
    const QStringList command = desktop::commandFor(*entry, QString());
    if (command.isEmpty()) {
        return se::FileNotFound;
    }
    const QString folder = entry->workingFolder.isEmpty() ? hostFolder : entry->workingFolder;
    return startProgram(command.first(), command.mid(1), folder) > 0 ? se::Success
                                                                     : se::AccessDenied;
}

long shellExecuteFailure(int number) {
    switch (number) {
    case vberr::PathNotFound:
    case vberr::DeviceUnavailable:
    case vberr::DiskNotReady:
        return se::PathNotFound;
    case vberr::FileNotFound:
    case vberr::BadFileName:
        return se::FileNotFound;
    default:
        return se::AccessDenied;
    }
}

QString hostFolderOr(const QString &winFolder, const QString &fallback) {
    try {
        return toHostPath(winFolder);
    } catch (const RuntimeError &) {
        return fallback;
    }
}

QString shortcutHostFolder(const QString &folder) {
    const QString programs = QStringLiteral("C:\\WINDOWS\\Start Menu\\Programs");
    const bool absolute =
        !driveLetterOf(folder).isNull() || folder.startsWith(u'\\') || folder.startsWith(u'/');
    const QString full = fullWindowsPath(
        absolute ? folder : (folder.isEmpty() ? programs : programs + u'\\' + folder));
    const QString upper = full.toUpper();
    const QString desktop = QStringLiteral("C:\\WINDOWS\\DESKTOP");
    const QString startMenu = QStringLiteral("C:\\WINDOWS\\START MENU");
    const QString programsUpper = programs.toUpper();
    auto below = [&](const QString &root) -> std::optional<QString> {
        if (upper == root) {
            return QString();
        }
        if (upper.startsWith(root + u'\\')) {
            return full.mid(root.size() + 1).replace(u'\\', u'/');
        }
        return std::nullopt;
    };
    auto under = [](const QString &base, const QString &rest) {
        return rest.isEmpty() ? base : base + u'/' + rest;
    };
    if (auto rest = below(desktop)) {
        return under(desktopFolder(), *rest);
    }
    if (auto rest = below(programsUpper)) {
        return under(applicationsFolder(), *rest);
    }
    if (auto rest = below(startMenu)) {
        return under(applicationsFolder(), *rest);
    }
    return toHostPath(full);
}

unsigned copyToBuffer(const QString &text, QString &buffer, unsigned size) {
    const unsigned length = unsigned(text.size());
    if (size <= length) {
        return length + 1;
    }
    buffer = text;
    return length;
}

} // namespace

QStringList splitCommandLine(const QString &commandLine) {
    QStringList words;
    QString word;
    bool inQuotes = false;
    bool hasWord = false;
    for (QChar c : commandLine) {
        if (c == u'"') {
            inQuotes = !inQuotes;
            hasWord = true;
        } else if (!inQuotes && (c == u' ' || c == u'\t')) {
            if (hasWord) {
                words.append(word);
                word.clear();
                hasWord = false;
            }
        } else {
            word += c;
            hasWord = true;
        }
    }
    if (hasWord) {
        words.append(word);
    }
    return words;
}

WineMissing::WineMissing(QString program)
    : RuntimeError(vberr::InvalidProcedureCall,
                   QStringLiteral("%1 needs Wine, which is not installed").arg(program)),
      m_program(std::move(program)) {}

QString wineProgram() {
    WineLocator locator;
    {
        QMutexLocker lock(&shellState().mutex);
        locator = shellState().wineLocator;
    }
    return locator ? locator() : QStandardPaths::findExecutable(QStringLiteral("wine"));
}

void setWineLocator(WineLocator locator) {
    QMutexLocker lock(&shellState().mutex);
    shellState().wineLocator = std::move(locator);
}

qint64 Shell(const QString &commandLine, int windowStyle, const QString &workingFolder) {
    static const int styles[] = {0, 1, 2, 3, 4, 6};
    if (std::find(std::begin(styles), std::end(styles), windowStyle) == std::end(styles)) {
        raiseError(vberr::InvalidProcedureCall, commandLine);
    }
    const QStringList words = splitCommandLine(commandLine);
    if (words.isEmpty() || words.first().isEmpty()) {
        raiseError(vberr::InvalidProcedureCall, commandLine);
    }
    const Launch launch = resolveProgram(words.first());
    return start(launch, words.mid(1), commandLine, hostWorkingFolder(workingFolder));
}

long ShellExecuteA(quintptr, const QString &verb, const QString &file, const QString &params,
                   const QString &folder, int) {
    const QString action = verb.toLower();
    if (!action.isEmpty() && action != QLatin1String("open") &&
        action != QLatin1String("explore")) {
        return se::NoAssociation;
    }
    if (file.isEmpty()) {
        return se::FileNotFound;
    }
    QString winPath = file;
    if (file.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(file);
        if (!url.isLocalFile()) {
            return se::FileNotFound;
        }
        winPath = toWindowsPath(hostPathOfUrl(url));
        if (winPath.isEmpty()) {
            return se::FileNotFound;
        }
    } else if (isAddress(file)) {
        QString hostFolder;
        try {
            hostFolder = hostWorkingFolder(folder);
        } catch (const RuntimeError &error) {
            return shellExecuteFailure(error.number());
        }
        return openWithHandler(file, hostFolder) ? se::Success : se::NoAssociation;
    }
    const bool relative =
        driveLetterOf(winPath).isNull() && !winPath.startsWith(u'\\') && !winPath.startsWith(u'/');
    if (relative && !folder.isEmpty()) {
        winPath = folder.endsWith(u'\\') ? folder + winPath : folder + u'\\' + winPath;
    }
    QString hostPath;
    QString hostFolder;
    try {
        hostPath = toHostPath(winPath);
        hostFolder = hostWorkingFolder(folder);
    } catch (const RuntimeError &error) {
        return shellExecuteFailure(error.number());
    }
    const host::EntryState entry = host::entryState(hostPath);
    const QString name = lastComponent(hostPath);
    const bool program = !entry.folder && isWindowsProgramName(name);
    if (!entry.reached) {
        if (!host::entryState(QFileInfo(hostPath).path()).folder) {
            return se::PathNotFound;
        }
        if (!program) {
            return se::FileNotFound;
        }
    }
    if (name.endsWith(QLatin1String(".hlp"), Qt::CaseInsensitive)) {
        HelpHandler help;
        {
            QMutexLocker lock(&shellState().mutex);
            help = shellState().helpHandler;
        }
        return help && help(hostPath, params) ? se::Success : se::NoAssociation;
    }
    if (program) {
        try {
            Found found;
            const std::optional<Launch> launch = launchFor(winPath, found);
            if (!launch) {
                return found.kind == Found::NeedsWine     ? se::BadFormat
                       : found.kind == Found::NotRunnable ? se::NoAssociation
                                                          : se::FileNotFound;
            }
            start(*launch, splitCommandLine(params), file, hostFolder);
            return se::Success;
        } catch (const RuntimeError &error) {
            return shellExecuteFailure(error.number());
        }
    }
    if (entry.file && isRecordedShortcut(hostPath)) {
        return startShortcut(hostPath, hostFolder);
    }
    // A document opens in its own folder unless a working folder is given.
    const QString documentFolder =
        !folder.isEmpty() ? hostFolder
        : entry.folder    ? hostPath
                          : hostPath.left(std::max(qsizetype(1), hostPath.lastIndexOf(u'/')));
    return openWithHandler(hostPath, documentFolder) ? se::Success : se::NoAssociation;
}

QStringList hostCommand(const QString &winProgram) {
    const Launch launch = resolveProgram(fullWindowsPath(winProgram));
    QStringList words;
    const QString prefix = prefixPath();
    if (prefix != defaultPrefixPath()) {
        words << QStringLiteral("env") << QStringLiteral("BRANNOWAY_PREFIX=") + prefix;
    }
    return words << launch.program << launch.leadingArgs;
}

bool createShortcut(const QString &folder, const QString &name, const QString &target,
                    const QString &arguments, const QString &icon, const QStringList &categories) {
    if (name.trimmed().isEmpty() || target.isEmpty()) {
        return false;
    }
    try {
        const QString hostFolder = shortcutHostFolder(folder);
        if (!QDir().mkpath(hostFolder)) {
            return false;
        }
        ApplicationEntry entry;
        entry.name = name;
        entry.icon = icon;
        entry.categories = categories;
        try {
            entry.command = hostCommand(target);
        } catch (const RuntimeError &) {
            // A shortcut may point at a program that is not there (yet), as on Windows.
            entry.command = {toHostPath(target)};
        }
        entry.arguments = hostArguments(splitCommandLine(arguments));
        entry.workingFolder = QFileInfo(toHostPath(target)).path();
        QString fileName = name;
        fileName.replace(u'/', u'_');
        const QString path = hostFolder + u'/' + fileName + QStringLiteral(".desktop");
        if (!writeDesktopEntry(path, entry)) {
            return false;
        }
        // Unrecorded, the shortcut still works on the desktop; ShellExecuteA opens it as text.
        recordShortcut(path, desktopEntryText(entry).toUtf8());
        return true;
    } catch (const RuntimeError &) {
        return false;
    }
}

QString desktopFolder() {
    {
        QMutexLocker lock(&shellState().mutex);
        if (!shellState().desktopOverride.isEmpty()) {
            return shellState().desktopOverride;
        }
    }
    return hostFolderOr(QStringLiteral("C:\\WINDOWS\\Desktop"),
                        prefixPath() + QStringLiteral("/drive_c/WINDOWS/Desktop"));
}

QString applicationsFolder() {
    {
        QMutexLocker lock(&shellState().mutex);
        if (!shellState().applicationsOverride.isEmpty()) {
            return shellState().applicationsOverride;
        }
    }
    return hostFolderOr(QStringLiteral("C:\\WINDOWS\\Start Menu\\Programs"),
                        prefixPath() + QStringLiteral("/drive_c/WINDOWS/Start Menu/Programs"));
}

void setShortcutFolders(const QString &desktopHostFolder, const QString &applicationsHostFolder) {
    QMutexLocker lock(&shellState().mutex);
    shellState().desktopOverride = desktopHostFolder;
    shellState().applicationsOverride = applicationsHostFolder;
}

unsigned GetWindowsDirectoryA(QString &buffer, unsigned size) {
    return copyToBuffer(WindowsFolder, buffer, size);
}

unsigned GetSystemDirectoryA(QString &buffer, unsigned size) {
    return copyToBuffer(SystemFolder, buffer, size);
}

void setOpenHandler(OpenHandler handler) {
    QMutexLocker lock(&shellState().mutex);
    shellState().openHandler = std::move(handler);
}

void setHelpHandler(HelpHandler handler) {
    QMutexLocker lock(&shellState().mutex);
    shellState().helpHandler = std::move(handler);
}

void setProgramStarter(ProgramStarter starter) {
    QMutexLocker lock(&shellState().mutex);
    shellState().starter = std::move(starter);
}

} // namespace platform
