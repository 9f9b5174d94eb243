// The desktop side of the shell's "open": associations and desktop entries of freedesktop.org.
#include "platform/DesktopOpen.h"
#include "platform/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

namespace platform::desktop {

namespace {

/// One group of a key file: key -> raw value (localised keys such as Name[de] are left out).
using Group = QHash<QString, QString>;

/// Reads the groups of a key file (desktop entry, mimeapps.list, mimeinfo.cache). The first
/// occurrence of a key in a group wins.
QHash<QString, Group> readKeyFile(const QString &path) {
    QHash<QString, Group> groups;
    QFile file(path);
    // An unopenable file and one larger than 4 MiB both yield no groups, so callers cannot tell
    // them from a file that has no entries.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024) {
        return groups;
    }
    QString current;
    // Lines are split on \n only, but the trimming below also drops a trailing \r, so CRLF files
    // read the same as LF files.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // A header that repeats an earlier group name resumes that group, and the first value
            // of a key still wins across both parts.
            current = line.mid(1, line.size() - 2);
            // Touching the group records it even when it gets no keys, so a bare [Desktop Entry]
            // header is still found by readDesktopEntry.
            groups[current];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // eq <= 0 skips lines that have no '=' or have an empty key. Key lines before the first
        // header are dropped.
        if (eq <= 0 || current.isEmpty()) {
            continue;
        }
        const QString key = line.left(eq).trimmed();
        // Skipping Name[de] and its kind means Name always reads the unlocalised value.
        if (key.contains(u'[')) {
            continue;
        }
        Group &group = groups[current];
        if (!group.contains(key)) {
            group.insert(key, line.mid(eq + 1).trimmed());
        }
    }
    return groups;
}

/// The string escapes of desktop entry values: \s \n \t \r \\.
QString unescapeValue(const QString &value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end of the value has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        // An unknown escape keeps both characters: \x stays \x.
        default:
            out += u'\\';
            out += next;
        }
    }
    return out;
}

QStringList listValue(const QString &value) {
    // Empty items are dropped, so "a.desktop;b.desktop;" gives two ids. A backslash before ';'
    // gets no special treatment.
    return value.split(u';', Qt::SkipEmptyParts);
}

// Falls back when the variable is unset or empty, keeps only absolute entries, and cleans each
// one. For example, "/usr/share/:rel:/opt//x" gives /usr/share and /opt/x.
QStringList pathList(const char *variable, const QString &fallback) {
    QString value = qEnvironmentVariable(variable);
    if (value.isEmpty()) {
        value = fallback;
    }
    QStringList dirs;
    for (const QString &dir : value.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir)) {
            dirs.append(QDir::cleanPath(dir));
        }
    }
    return dirs;
}

/// The user's folder that variable names, when absolute; else fallback below $HOME; empty
/// without an absolute HOME (the XDG Base Directory rules ignore relative values).
QString homeDir(const char *variable, const QString &fallback) {
    const QString value = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(value)) {
        return QDir::cleanPath(value);
    }
    const QString home = qEnvironmentVariable("HOME");
    return QDir::isAbsolutePath(home) ? QDir::cleanPath(home + fallback) : QString();
}

/// The data folders, most important first ($XDG_DATA_HOME, then $XDG_DATA_DIRS).
QStringList dataDirs() {
    QStringList dirs = pathList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    if (const QString home = homeDir("XDG_DATA_HOME", QStringLiteral("/.local/share"));
        !home.isEmpty()) {
        dirs.prepend(home);
    }
    return dirs;
}

/// The mimeapps.list files in the order the desktop looks them up.
QStringList mimeappsLists() {
    QStringList desktops;
    for (const QString &name :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts)) {
        // "KDE:GNOME" becomes kde and gnome, so each folder is looked up as kde-mimeapps.list,
        // then gnome-mimeapps.list, then mimeapps.list.
        desktops.append(name.toLower());
    }
    QStringList folders = pathList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    if (const QString home = homeDir("XDG_CONFIG_HOME", QStringLiteral("/.config"));
        !home.isEmpty()) {
        folders.prepend(home);
    }
    // Config folders come before the applications folders of the data folders. With the defaults
    // and HOME=/h the order is /h/.config, /etc/xdg, /h/.local/share/applications,
    // /usr/local/share/applications, /usr/share/applications.
    for (const QString &data : dataDirs()) {
        folders.append(data + QStringLiteral("/applications"));
    }
    QStringList files;
    for (const QString &folder : folders) {
        for (const QString &desktop : desktops) {
            files.append(folder + u'/' + desktop + QStringLiteral("-mimeapps.list"));
        }
        files.append(folder + QStringLiteral("/mimeapps.list"));
    }
    return files;
}

/// The desktop file of an application id ("org.example.Editor.desktop"; "vendor-app.desktop"
/// may also be vendor/app.desktop); empty when none is installed.
QString desktopFileOf(const QString &id) {
    // An id that contains a slash or lacks the .desktop suffix is refused outright.
    if (id.contains(u'/') || !id.endsWith(QLatin1String(".desktop"))) {
        return {};
    }
    for (const QString &data : dataDirs()) {
        const QString folder = data + QStringLiteral("/applications/");
        if (QFileInfo(folder + id).isFile()) {
            return folder + id;
        }
        QString nested = id;
        // Dashes are turned into slashes one after another from the left, and the path is tried
        // after each step: "a-b-c.desktop" tries a/b-c.desktop and then a/b/c.desktop. dash > 0
        // means a leading dash ends the loop. The first data folder that has a match wins.
        for (qsizetype dash = nested.indexOf(u'-'); dash > 0; dash = nested.indexOf(u'-', dash)) {
            nested[dash] = u'/';
            if (QFileInfo(folder + nested).isFile()) {
                return folder + nested;
            }
        }
    }
    return {};
}

bool programExists(const QString &program) {
    // A name with a slash must be an executable regular file at that path. A bare name is searched
    // in PATH.
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

// Words break on unquoted spaces and tabs, and a quoted part joins the word it touches: a"b c"d
// gives the single word ab cd. A lone "" gives an empty word, because the opening quote already
// sets inWord.
std::optional<QStringList> splitExec(const QString &exec) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size() &&
                QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                word += exec[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == u'"') {
            quoted = true;
            inWord = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord) {
                words.append(word);
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unterminated quote rejects the whole Exec, so readDesktopEntry returns no entry.
    if (quoted) {
        return std::nullopt;
    }
    if (inWord) {
        words.append(word);
    }
    return words;
}

std::optional<DesktopEntry> readDesktopEntry(const QString &path) {
    const QHash<QString, Group> groups = readKeyFile(path);
    const auto it = groups.constFind(QStringLiteral("Desktop Entry"));
    if (it == groups.constEnd()) {
        return std::nullopt;
    }
    const Group &g = *it;
    // Only the exact values count: Type=Application and Hidden=true. Hidden=True does not hide the
    // entry.
    if (g.value(QStringLiteral("Type")) != QLatin1String("Application") ||
        g.value(QStringLiteral("Hidden")) == QLatin1String("true")) {
        return std::nullopt;
    }
    const QString tryExec = unescapeValue(g.value(QStringLiteral("TryExec")));
    if (!tryExec.isEmpty() && !programExists(tryExec)) {
        return std::nullopt;
    }
    const std::optional<QStringList> exec =
        splitExec(unescapeValue(g.value(QStringLiteral("Exec"))));
    // An Exec that is missing or blank gives no words and the entry is refused.
    if (!exec || exec->isEmpty()) {
        return std::nullopt;
    }
    DesktopEntry entry;
    entry.path = path;
    entry.name = unescapeValue(g.value(QStringLiteral("Name")));
    entry.icon = unescapeValue(g.value(QStringLiteral("Icon")));
    entry.exec = *exec;
    entry.workingFolder = unescapeValue(g.value(QStringLiteral("Path")));
    // Only the exact value true turns the terminal on.
    entry.terminal = g.value(QStringLiteral("Terminal")) == QLatin1String("true");
    return entry;
}

QStringList commandFor(const DesktopEntry &entry, const QString &file) {
    QStringList words;
    bool fileUsed = false;
    for (const QString &word : entry.exec) {
        // A field code that is a whole word becomes exactly one word, so a file name containing
        // spaces stays one argument.
        if (word == QLatin1String("%f") || word == QLatin1String("%F")) {
            words.append(file);
            fileUsed = true;
            continue;
        }
        if (word == QLatin1String("%u") || word == QLatin1String("%U")) {
            words.append(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
            fileUsed = true;
            continue;
        }
        // %i as a whole word becomes two words, or none when the entry has no icon. Inside a
        // longer word it is dropped like any other unknown code.
        if (word == QLatin1String("%i")) {
            if (!entry.icon.isEmpty()) {
                words << QStringLiteral("--icon") << entry.icon;
            }
            continue;
        }
        // Codes inside a longer word are expanded in place: --file=%f with /tmp/x gives
        // --file=/tmp/x. A lone % at the end of a word is kept.
        QString expanded;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (word[i] != u'%' || i + 1 == word.size()) {
                expanded += word[i];
                continue;
            }
            const QChar code = word[++i];
            if (code == u'%') {
                expanded += u'%';
            } else if (code == u'c') {
                expanded += entry.name;
            } else if (code == u'k') {
                expanded += entry.path;
            } else if (code == u'f' || code == u'F') {
                expanded += file;
                fileUsed = true;
            } else if (code == u'u' || code == u'U') {
                expanded += QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
                fileUsed = true;
            }
            // Every other code (deprecated or unknown) is dropped.
        }
        words.append(expanded);
    }
    // Without any file code, the file is appended as the last argument. An empty file adds
    // nothing.
    if (!fileUsed && !file.isEmpty()) {
        words.append(file);
    }
    // The first word must name a program that exists. Otherwise the result is empty and
    // openDocument tries the next application.
    if (words.isEmpty() || !programExists(words.first())) {
        return {};
    }
    if (entry.terminal) {
        // A terminal entry becomes <terminal> -e <words>. Without x-terminal-emulator in PATH the
        // entry cannot run at all.
        const QString terminal =
            QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
        if (terminal.isEmpty()) {
            return {};
        }
        words = QStringList{terminal, QStringLiteral("-e")} + words;
    }
    return words;
}

QString documentType(const QString &hostPath, bool launcherAllowed) {
    const QFileInfo info(hostPath);
    // Folders are decided from the host entry before the name is looked at, so a folder named
    // x.txt is still inode/directory.
    if (host::entryState(hostPath).folder) {
        return QStringLiteral("inode/directory");
    }
    static const QMimeDatabase db;
    // Only the name is matched, so README.TXT is text/plain whatever it holds. A name with no
    // known extension gets the database's default type, application/octet-stream.
    const QMimeType type = db.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    // A launcher is caught both by its MIME type and by a .desktop suffix in any case. When
    // launchers are not allowed it opens as text, and its Exec is never run.
    if (!launcherAllowed &&
        (type.inherits(QStringLiteral("application/x-desktop")) ||
         info.fileName().endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))) {
        return QStringLiteral("text/plain");
    }
    return type.name();
}

QStringList applicationsFor(const QString &mimeType) {
    static const QMimeDatabase db;
    // An unknown type name is looked up as given, with no aliases and no ancestors.
    QStringList types{mimeType};
    const QMimeType type = db.mimeTypeForName(mimeType);
    if (type.isValid()) {
        // The order becomes the canonical name, then its aliases, then its ancestors, nearest
        // first. Each alias is inserted at index 1, so the aliases end up in reverse of the order
        // aliases() gives them.
        types = QStringList{type.name()} + type.allAncestors();
        for (const QString &alias : type.aliases()) {
            types.insert(1, alias);
        }
    }
    QList<QHash<QString, Group>> lists;
    // Only existing files are read, kept in lookup order, so earlier lists win in every pass
    // below.
    for (const QString &file : mimeappsLists()) {
        if (QFileInfo(file).isFile()) {
            lists.append(readKeyFile(file));
        }
    }
    QList<QHash<QString, Group>> caches;
    for (const QString &data : dataDirs()) {
        const QString cache = data + QStringLiteral("/applications/mimeinfo.cache");
        if (QFileInfo(cache).isFile()) {
            caches.append(readKeyFile(cache));
        }
    }
    QStringList result;
    QSet<QString> seen;
    // A repeated id is ignored even when the first attempt found no desktop file. Each application
    // therefore keeps its first, best position, for example for both text/x-csrc and text/plain.
    auto add = [&](const QString &id) {
        if (seen.contains(id)) {
            return;
        }
        seen.insert(id);
        const QString path = desktopFileOf(id);
        if (!path.isEmpty()) {
            result.append(path);
        }
    };
    // All four passes run for one type before the next type starts. So a cached application of
    // text/x-csrc comes before a default for text/plain.
    for (const QString &name : types) {
        // Removals are gathered from every list for this type only. They filter added associations
        // and cache entries, but never a Default Applications entry.
        QSet<QString> removed;
        for (const auto &list : lists) {
            for (const QString &id :
                 listValue(list.value(QStringLiteral("Removed Associations")).value(name))) {
                removed.insert(id);
            }
        }
        for (const auto &list : lists) {
            for (const QString &id :
                 listValue(list.value(QStringLiteral("Default Applications")).value(name))) {
                add(id);
            }
        }
        for (const auto &list : lists) {
            for (const QString &id :
                 listValue(list.value(QStringLiteral("Added Associations")).value(name))) {
                if (!removed.contains(id)) {
                    add(id);
                }
            }
        }
        for (const auto &cache : caches) {
            for (const QString &id :
                 listValue(cache.value(QStringLiteral("MIME Cache")).value(name))) {
                if (!removed.contains(id)) {
                    add(id);
                }
            }
        }
    }
    return result;
}

bool openDocument(const QString &hostPath, const QString &type, const QString &workingFolder,
                  const Starter &start) {
    // An entry that does not parse, yields no command or fails to start is skipped. The first
    // start that returns a positive process id ends the search.
    for (const QString &application : applicationsFor(type)) {
        const std::optional<DesktopEntry> entry = readDesktopEntry(application);
        if (!entry) {
            continue;
        }
        const QStringList command = commandFor(*entry, hostPath);
        if (command.isEmpty()) {
            continue;
        }
        // An explicit workingFolder wins. The entry's Path is used only when the caller gives
        // none.
        const QString folder = workingFolder.isEmpty() && !entry->workingFolder.isEmpty()
                                   ? entry->workingFolder
                                   : workingFolder;
        if (start(command.first(), command.mid(1), folder) > 0) {
            return true;
        }
    }
    return false;
}

} // namespace platform::desktop
