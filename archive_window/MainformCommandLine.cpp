// The command line: an archive to open, an archive to open and extract, or files to add.
#include "archive_window/Mainform.h"

#include "core/CommandLine.h"
#include "form_runtime/MsgBox.h"
#include "platform/Guard.h"

using core::RemoveQuotes;
using platform::guarded;

namespace {

const QString ExtractSwitch = QStringLiteral("/EXTRACT");

// Splits at the blanks outside double quotes; quotes stay in the tokens. A run of blanks is
// one separator.
QStringList tokens(const QString &line) {
    QStringList out;
    QString current;
    bool quoted = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        }
        if (c == QLatin1Char(' ') && !quoted) {
            if (!current.trimmed().isEmpty()) {
                out.append(current.trimmed());
            }
            current.clear();
            continue;
        }
        current.append(c);
    }
    if (!current.trimmed().isEmpty()) {
        out.append(current.trimmed());
    }
    return out;
}

} // namespace

void Mainform::ProcessCommandLine() {
    CommandLineArchive = CommandLine.trimmed();
    if (CommandLineArchive.isEmpty()) {
        CommandLineArchive.clear();
        return;
    }
    const QString line = CommandLineArchive;
    CommandLineArchive.clear();
    auto reject = [this] {
        guarded([&] {
            form_runtime::MsgBox(QStringLiteral("Error in Command line syntax, Quitting"),
                                 vb::vbExclamation | vb::vbOKOnly);
        });
        endProgram(1);
    };
    const QStringList parts = tokens(line);
    if (line.count(QLatin1Char('"')) % 2 != 0) {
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
    guarded([&] { form_runtime::MsgBox(CommandLineFiles, vb::vbOKOnly); });
}
