/*
 * Registers Brannoway in the Windows registry as the handler of .zip archives with shell verbs,
 * and adds Kestrova as a trusted Netscape helper for download MIME types. RegKey opens or creates
 * one key and closes it when its scope ends; a key made from a parent that failed to open is never
 * opened. Outcome turns each unopened key or failed value write into user-facing text through
 * SetupOutcome. SetRegString and GetRegString convert between QString and null-terminated REG_SZ
 * bytes. Parents are declared before their children, so children close first.
 */
#include "downloads/BrannowayReg.h"

#include "downloads/SetupOutcome.h"
#include "platform/WinPath.h"

#include <QByteArray>

#include <array>

namespace downloads {

using platform::HKEY;

namespace {

const QString Q = QStringLiteral("\"");

// One key of a registration, opened (or created) from its parent and closed at the end of its
// scope. A key whose parent could not be opened is not opened either.
class RegKey {
public:
    RegKey(HKEY root, const QString &rootName, const QString &name)
        : m_path(rootName + u'\\' + name) {
        // RegCreateKeyA opens an existing key or creates a missing one; on failure the handle is
        // 0, which every check treats as not open.
        if (platform::RegCreateKeyA(root, name, &m_handle) != platform::ERROR_SUCCESS) {
            m_handle = 0;
        }
    }
    // The path is built even when opening fails, so the failure message names the full key.
    RegKey(const RegKey &parent, const QString &name) : m_path(parent.m_path + u'\\' + name) {
        if (parent.m_handle == 0 ||
            platform::RegCreateKeyA(parent.m_handle, name, &m_handle) != platform::ERROR_SUCCESS) {
            m_handle = 0;
        }
    }
    ~RegKey() {
        if (m_handle != 0) {
            platform::RegCloseKey(m_handle);
        }
    }
    RegKey(const RegKey &) = delete;
    RegKey &operator=(const RegKey &) = delete;

    HKEY handle() const { return m_handle; }
    const QString &path() const { return m_path; }

private:
    QString m_path;
    HKEY m_handle = 0;
};

// What one registration did: the first key or value that failed, in the user's words.
class Outcome : public SetupOutcome {
public:
    using SetupOutcome::SetupOutcome;

    // Checks that key is open; a key that is not open fails once, at its own level.
    bool opened(const RegKey &key) {
        if (key.handle() == 0) {
            fail(QStringLiteral("The registry key %1 could not be opened.").arg(key.path()));
            return false;
        }
        return true;
    }
    void write(const RegKey &key, const QString &name, const QString &text) {
        // A write to an unopened key is skipped without a message, because opened() already
        // reported that key.
        if (key.handle() != 0 && !SetRegString(key.handle(), name, text)) {
            fail(name.isEmpty() ? QStringLiteral("The default value of the registry key %1 could "
                                                 "not be written.")
                                      .arg(key.path())
                                : QStringLiteral("The value \"%1\" of the registry key %2 could "
                                                 "not be written.")
                                      .arg(name, key.path()));
        }
    }
};

QString quotedCommand(const QString &program) {
    // For C:\B\Brannoway.exe this gives "C:\B\Brannoway.exe" "%1", with both the program and the
    // file argument quoted.
    return Q + program + Q + u' ' + Q + QStringLiteral("%1") + Q;
}

} // namespace

const QStringList &DownloadMimeTypes() {
    static const QStringList types = {
        QStringLiteral("application/msdos-windows"),    QStringLiteral("application/octet-stream"),
        QStringLiteral("application/x-compressed"),     QStringLiteral("application/x-winzip"),
        QStringLiteral("application/x-zip-compressed"), QStringLiteral("application/x-exe"),
        QStringLiteral("application/x-msdownload"),     QStringLiteral("application/zip")};
    return types;
}

// Registry string data can carry its terminator and bytes after it; "abc\0xy" gives "abc".
QString StripAtNull(const QString &text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

bool SetRegString(HKEY key, const QString &name, const QString &text) {
    if (key == 0) {
        return false;
    }
    // The text is written in host spelling with an explicit terminating null byte included in the
    // REG_SZ data.
    const QByteArray data = platform::hostSpelling(text).toUtf8() + '\0';
    return platform::RegSetValueExA(key, name, platform::REG_SZ, data) == platform::ERROR_SUCCESS;
}

// Two queries: the first only learns the type and the size, and the second reads that many bytes.
// A missing value or one that is not a string returns false and leaves text unchanged.
bool GetRegString(HKEY key, const QString &name, QString &text) {
    int type = platform::REG_NONE;
    quint32 size = 0;
    if (platform::RegQueryValueExA(key, name, &type, nullptr, &size) != platform::ERROR_SUCCESS ||
        type != platform::REG_SZ) {
        return false;
    }
    QByteArray buffer(qsizetype(size), '\0');
    if (platform::RegQueryValueExA(key, name, &type, &buffer, &size) != platform::ERROR_SUCCESS ||
        type != platform::REG_SZ) {
        return false;
    }
    // Only the size reported by the second query is decoded, in case the value shrank between the
    // two calls.
    text = StripAtNull(QString::fromUtf8(buffer.left(qsizetype(size))));
    return true;
}

bool RegisterShellIntegration(const QString &P, QString *failure) {
    Outcome outcome(failure);
    const QString root = QStringLiteral("HKEY_CLASSES_ROOT");
    const QString open = quotedCommand(P + QStringLiteral("Brannoway.exe"));

    RegKey fileType(platform::HKEY_CLASSES_ROOT, root, QStringLiteral("brannoway"));
    if (outcome.opened(fileType)) {
        outcome.write(fileType, {}, QStringLiteral("Brannoway Archive"));
    }
    RegKey extension(platform::HKEY_CLASSES_ROOT, root, QStringLiteral(".zip"));
    if (outcome.opened(extension)) {
        outcome.write(extension, {}, QStringLiteral("brannoway"));
        RegKey shellNew(extension, QStringLiteral("ShellNew"));
        if (outcome.opened(shellNew)) {
            outcome.write(shellNew, QStringLiteral("command"), open);
            outcome.write(shellNew, QStringLiteral("NullFile"), QString());
        }
    }
    // Every key below hangs under the brannoway key, so without it the registration stops here,
    // after the .zip key has still been tried.
    if (fileType.handle() == 0) {
        return false;
    }
    {
        RegKey icon(fileType, QStringLiteral("DefaultIcon"));
        if (outcome.opened(icon)) {
            outcome.write(icon, {}, P + QStringLiteral("Brannoway.exe"));
        }
    }
    RegKey shell(fileType, QStringLiteral("shell"));
    if (!outcome.opened(shell)) {
        return false;
    }
    const std::array<std::pair<QString, QString>, 3> verbs = {{
        {QStringLiteral("open"), open},
        {QStringLiteral("Extract contents"), open + QStringLiteral(" /extract")},
        {QStringLiteral("Brannoway assistant"),
         quotedCommand(P + QStringLiteral("Kestrova.exe")) + QStringLiteral(" /install")},
    }};
    for (const auto &[verb, command] : verbs) {
        RegKey verbKey(shell, verb);
        if (outcome.opened(verbKey)) {
            RegKey commandKey(verbKey, QStringLiteral("command"));
            if (outcome.opened(commandKey)) {
                outcome.write(commandKey, {}, command);
            }
        }
    }
    // True only when no key or write failed.
    return outcome.ok();
}

bool ConfigureNetscapeHelper(const QString &P, QString *failure) {
    Outcome outcome(failure);
    RegKey software(platform::HKEY_CURRENT_USER, QStringLiteral("HKEY_CURRENT_USER"),
                    QStringLiteral("Software"));
    RegKey netscape(software, QStringLiteral("Netscape"));
    RegKey navigator(netscape, QStringLiteral("Netscape Navigator"));
    // Short-circuit: only the first unopened level is reported, although its children were also
    // left unopened.
    if (!outcome.opened(software) || !outcome.opened(netscape) || !outcome.opened(navigator)) {
        return false;
    }
    {
        RegKey trusted(navigator, QStringLiteral("User Trusted External Applications"));
        if (outcome.opened(trusted)) {
            outcome.write(trusted, P + QStringLiteral("Kestrova.exe"), QStringLiteral("Yes"));
        }
    }
    RegKey viewers(navigator, QStringLiteral("Viewers"));
    if (!outcome.opened(viewers)) {
        return false;
    }
    const QStringList &types = DownloadMimeTypes();
    QList<bool> present(types.size(), false);
    int i = 0;
    // Scans TYPE0, TYPE1, ... until a value cannot be read or one is blank, marking the known
    // types found. Unknown non-blank types are passed over. Afterwards i is the first index not
    // scanned. Example: TYPE0 = application/zip and no TYPE1 gives i = 1, so the seven other types
    // become TYPE1 to TYPE7.
    for (;; ++i) {
        QString text;
        if (!GetRegString(viewers.handle(), QStringLiteral("TYPE%1").arg(i), text)) {
            break;
        }
        const QString type = text.trimmed().toLower();
        const qsizetype known = types.indexOf(type);
        if (known >= 0) {
            present[known] = true;
        } else if (type.isEmpty()) {
            break;
        }
    }
    for (qsizetype t = 0; t < types.size(); ++t) {
        if (!present[t]) {
            // i advances even when a write fails, so each missing type gets its own index.
            outcome.write(viewers, QStringLiteral("TYPE%1").arg(i), types[t]);
            ++i;
        }
    }
    // Here the program path is not quoted and the file argument is, unlike quotedCommand.
    const QString viewer = P + QStringLiteral("Kestrova.exe ") + Q + QStringLiteral("%1") + Q;
    for (const QString &type : types) {
        // Each MIME type is written as a value name holding the viewer command, replacing whatever
        // it held before.
        outcome.write(viewers, type, viewer);
    }
    return outcome.ok();
}

} // namespace downloads
