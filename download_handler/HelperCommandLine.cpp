// Kestrova's command line: the downloaded file and the "/INSTALL" switch.
#include "download_handler/Helper.h"

#include "core/CommandLine.h"
#include "form_runtime/MsgBox.h"

#include <QStringList>

namespace download_handler {

namespace {

const QString InstallSwitch = QStringLiteral("/INSTALL");

} // namespace

// The trimmed line is first taken whole as the file. A line with an unclosed quote is refused. A
// line with no blank outside quotes is one file with its quotes removed. Otherwise each word is
// either the /INSTALL switch, in any case, or a file. Example: "a b.zip" /install gives the file a
// b.zip with install mode on.
CommandLineParts parseCommandLine(const QString &commandLine) {
    CommandLineParts parts;
    const QString text = commandLine.trimmed();
    if (text.isEmpty()) {
        return parts;
    }
    parts.file = text;
    const core::CommandLineWords split = core::wordsOfCommandLine(text);
    if (split.quoteOpen) {
        parts.ok = false;
        return parts;
    }
    if (!split.blankOutsideQuotes) {
        parts.file = core::RemoveQuotes(text);
        return parts;
    }
    QStringList files;
    for (const QString &word : split.words) {
        if (word.toUpper() == InstallSwitch) {
            parts.installMode = true;
        } else {
            files.append(word);
        }
    }
    // Refused: no file word at all (the switch alone), or several files together with the switch.
    if (files.isEmpty() || (files.size() > 1 && parts.installMode)) {
        parts.ok = false;
    } else if (files.size() == 1) {
        parts.file = core::RemoveQuotes(files.first());
    } else {
        parts.file = files.first(); // as written, quotes kept: the type check refuses it
    }
    return parts;
}

void Helper::ProcessCommandLine() {
    const CommandLineParts parts = parseCommandLine(CommandLine);
    // A blank line leaves CommandFile and InstallMode as they were.
    if (CommandLine.trimmed().isEmpty()) {
        return;
    }
    CommandFile = parts.file;
    if (!parts.ok) {
        ask(QStringLiteral("Error in Command line syntax, Quitting"),
            vb::vbOKOnly | vb::vbExclamation);
        // A refused line is reported once, and then Kestrova ends.
        endAtOnce();
    }
    InstallMode = parts.installMode;
}

} // namespace download_handler
