// The command line: an archive to open, an archive to open and extract, or files to add.
#include "archive_window/Mainform.h"

#include "core/CommandLine.h"
#include "form_runtime/MsgBox.h"

using core::RemoveQuotes;

namespace {

const QString ExtractSwitch = QStringLiteral("/EXTRACT");

// The words of the command line, each without the white space (a tab, a line break) at its
// ends; a word of white space alone is left out.
QStringList trimmedWords(const QStringList &words) {
    QStringList out;
    for (const QString &word : words) {
        const QString trimmed = word.trimmed();
        if (!trimmed.isEmpty()) {
            out.append(trimmed);
        }
    }
    return out;
}

} // namespace

void Mainform::ProcessCommandLine() {
    CommandLineArchive = CommandLine.trimmed();
    if (CommandLineArchive.isEmpty()) {
        return;
    }
    const QString line = CommandLineArchive;
    CommandLineArchive.clear();
    auto reject = [this] {
        form_runtime::MsgBox(QStringLiteral("Error in Command line syntax, Quitting"),
                             vb::vbExclamation | vb::vbOKOnly);
        endProgram(1);
    };
    const core::CommandLineWords split = core::wordsOfCommandLine(line);
    const QStringList parts = trimmedWords(split.words);
    if (split.quoteOpen) {
        reject();
        return;
    }
    if (parts.size() == 1) {
        // The switch alone asks to extract an archive it does not name (in quotes it is one).
        if (parts.first().toUpper() == ExtractSwitch) {
            reject();
            return;
        }
        CommandLineArchive = RemoveQuotes(parts.first());
        return;
    }
    ExtractOnStart = false;
    QStringList names;
    for (const QString &token : parts) {
        if (token.toUpper() == ExtractSwitch) {
            ExtractOnStart = true;
        } else {
            names.append(token);
        }
    }
    if (names.isEmpty() || (names.size() > 1 && ExtractOnStart)) {
        reject();
        return;
    }
    if (names.size() == 1 &&
        RemoveQuotes(names.first()).right(4).toUpper() == QLatin1String(".ZIP")) {
        CommandLineArchive = RemoveQuotes(names.first());
        CommandLineFiles.clear();
        return;
    }
    CommandLineArchive.clear();
    CommandLineFiles.clear();
    for (const QString &name : names) {
        CommandLineFiles += RemoveQuotes(name) + QLatin1Char('\r');
    }
    form_runtime::MsgBox(CommandLineFiles, vb::vbOKOnly);
}
