/*
 * Builds the text of a freedesktop Application entry and writes it to a file. Exec words pass
 * through two layers: quoteExecWord applies the Exec quoting rules to each word, then
 * escapeDesktopString escapes the joined line as a string. Field codes among the arguments are
 * left unquoted so the desktop can substitute them. writeDesktopEntry rewrites the file only when
 * its bytes or execute bits differ.
 */
#include "platform/DesktopEntries.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace platform {

namespace {

bool isFieldCode(const QString &word) {
    // "%f" is a field code; "%%" is a literal percent, and "%fx" is quoted like any other word.
    return word.size() == 2 && word[0] == u'%' && word[1] != u'%';
}

QString listValue(const QStringList &items) {
    QString value;
    for (const QString &item : items) {
        // Every item, the last included, ends with ';': {"text/plain","image/png"} gives
        // "text/plain;image/png;".
        value += escapeDesktopString(item) + u';';
    }
    return value;
}

constexpr QFileDevice::Permissions Executable =
    QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

} // namespace

QString quoteExecWord(const QString &word) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty word is quoted as "" so it still counts as an argument.
    const bool needsQuotes = word.isEmpty() || std::any_of(word.begin(), word.end(), [](QChar c) {
                                 return reserved.contains(c);
                             });
    QString quoted = word;
    if (needsQuotes) {
        QString inner;
        for (QChar c : word) {
            // Inside the quotes only these four characters are backslashed: a b"c becomes "a
            // b\"c".
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
                inner += u'\\';
            }
            inner += c;
        }
        quoted = u'"' + inner + u'"';
    }
    // Doubling happens after quoting and also applies to unquoted words: 50% becomes 50%%.
    quoted.replace(u'%', QStringLiteral("%%"));
    return quoted;
}

QString escapeDesktopString(const QString &value) {
    QString escaped;
    for (QChar c : value) {
        switch (c.unicode()) {
        // Applied after quoting, this doubles every backslash: C:\x y is quoted to "C:\\x y" and
        // then becomes "C:\\\\x y".
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString desktopEntryText(const ApplicationEntry &entry) {
    QStringList words;
    for (const QString &word : entry.command) {
        words.append(quoteExecWord(word));
    }
    for (const QString &word : entry.arguments) {
        words.append(isFieldCode(word) ? word : quoteExecWord(word));
    }
    QString text;
    auto line = [&text](const char *key, const QString &value) {
        text += QLatin1String(key) + u'=' + value + u'\n';
    };
    text += QStringLiteral("[Desktop Entry]\n");
    line("Type", QStringLiteral("Application"));
    line("Version", QStringLiteral("1.0"));
    line("Name", escapeDesktopString(entry.name));
    if (!entry.comment.isEmpty()) {
        line("Comment", escapeDesktopString(entry.comment));
    }
    if (!entry.icon.isEmpty()) {
        line("Icon", escapeDesktopString(entry.icon));
    }
    // The string escape is applied to the whole joined line, not word by word.
    line("Exec", escapeDesktopString(words.join(u' ')));
    if (!entry.workingFolder.isEmpty()) {
        line("Path", escapeDesktopString(entry.workingFolder));
    }
    line("Terminal", QStringLiteral("false"));
    if (entry.noDisplay) {
        line("NoDisplay", QStringLiteral("true"));
    }
    if (!entry.mimeTypes.isEmpty()) {
        line("MimeType", listValue(entry.mimeTypes));
    }
    if (!entry.categories.isEmpty()) {
        line("Categories", listValue(entry.categories));
    }
    return text;
}

bool writeDesktopEntry(const QString &path, const ApplicationEntry &entry) {
    const QByteArray text = desktopEntryText(entry).toUtf8();
    QFile current(path);
    // A missing file fails the open and is written; an existing file is skipped only when all
    // three execute bits are set and its bytes match.
    if ((current.permissions() & Executable) == Executable && current.open(QIODevice::ReadOnly) &&
        current.readAll() == text) {
        return true;
    }
    // The read handle is released before QSaveFile replaces the file.
    current.close();
    QSaveFile out(path);
    // QSaveFile commits by replacing the file in one step; a short write or a failed commit leaves
    // the old file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        return false;
    }
    // The execute bits are added to the committed file's permissions, and the result reports
    // whether that succeeded.
    return QFile::setPermissions(path, QFile::permissions(path) | Executable);
}

} // namespace platform
