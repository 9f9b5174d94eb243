/*
 * Turns host arguments into one Windows-style command line and splits such a line back into words.
 * commandLineFromArguments keeps switches and drive-letter paths as they are. It converts every
 * other non-empty argument to a Windows path, drops one that has none, and quotes a part holding a
 * blank. programArguments supplies the arguments, taking them from core::Application when that is
 * the running application.
 */
#include "core/CommandLine.h"

#include "core/Application.h"
#include "platform/WinPath.h"

#include <QCoreApplication>

namespace core {

namespace {

bool isSwitch(const QString &argument) {
    static const QStringList switches = {QStringLiteral("/EXTRACT"), QStringLiteral("/INSTALL")};
    return switches.contains(argument.toUpper());
}

// At least three characters are needed, the third a backslash or slash, so "C:X.ZIP" is handled as
// a host path.
bool isWindowsPath(const QString &argument) {
    return argument.size() >= 3 && !platform::driveLetterOf(argument).isNull() &&
           (argument[2] == QLatin1Char('\\') || argument[2] == QLatin1Char('/'));
}

} // namespace

QString commandLineFromArguments(const QStringList &arguments) {
    QStringList parts;
    for (const QString &argument : arguments) {
        QString part = argument;
        if (!part.isEmpty() && !isSwitch(part) && !isWindowsPath(part)) {
            // A host path: the programs work on the Windows path of the same file.
            part = platform::toWindowsPath(argument);
            if (part.isEmpty()) {
                continue;
            }
        }
        // An argument that already holds a quote is not wrapped again.
        if (part.contains(QLatin1Char(' ')) && !part.contains(QLatin1Char('"'))) {
            part = QLatin1Char('"') + part + QLatin1Char('"');
        }
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

CommandLineWords wordsOfCommandLine(const QString &line) {
    CommandLineWords result;
    QString word;
    // The line `a "b c"  d` gives the words a, "b c" and d. quoteOpen ends false, and
    // blankOutsideQuotes is true.
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            result.quoteOpen = !result.quoteOpen;
        } else if (c == QLatin1Char(' ') && !result.quoteOpen) {
            result.blankOutsideQuotes = true;
            if (!word.isEmpty()) {
                result.words.append(word);
                word.clear();
            }
            continue;
        }
        word += c;
    }
    if (!word.isEmpty()) {
        result.words.append(word);
    }
    return result;
}

QStringList programArguments() {
    if (const Application *app = Application::instance()) {
        return app->hostArguments();
    }
    return QCoreApplication::arguments().mid(1);
}

QString RemoveQuotes(const QString &StringtoFix) {
    QString out = StringtoFix;
    out.remove(QLatin1Char('"'));
    return out;
}

} // namespace core
