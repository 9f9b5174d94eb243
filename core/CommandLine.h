#pragma once

/// @file
/// The command line as both programs read it: host arguments turned into one Windows command
/// line, its words, and the quote remover of its tokens.

#include <QString>
#include <QStringList>

namespace core {

/**
 * The command line of host arguments (those after the program's name), as a Windows program
 * would receive it:
 * - a switch ("/EXTRACT", "/INSTALL", any case) stays as it is;
 * - a Windows path ("C:\X.ZIP", a drive letter, a colon and a separator) stays as it is;
 * - every other argument is a host path (host spelling: a name that is not UTF-8 keeps its
 *   bytes), relative ones taken against the host's working folder (which the programs never
 *   change), and becomes the Windows path of that file (platform::toWindowsPath); an argument
 *   that no drive can name is left out;
 * - an argument holding a blank is put in double quotes.
 * Call it before anything else reads a relative name: bare names given to the platform layer
 * are relative to the emulated current folder, which the programs set to their program folder.
 */
QString commandLineFromArguments(const QStringList &arguments);

/// The host arguments the program was started with, after its name, in host spelling
/// (core::Application::hostArguments(); QCoreApplication::arguments() when the application is
/// another kind): what commandLineFromArguments() takes.
QStringList programArguments();

/// The words of a command line, as wordsOfCommandLine() finds them.
struct CommandLineWords {
    QStringList words;               ///< each as written, its double quotes kept
    bool blankOutsideQuotes = false; ///< a blank stood outside double quotes somewhere
    bool quoteOpen = false;          ///< the text holds an odd number of double quotes
};

/**
 * Splits a command line into words: a blank outside double quotes separates them (a run of
 * blanks counts as one, and no word is empty); a double quote switches between inside and
 * outside and stays part of its word. Only U+0020 separates: a tab stays in its word. (The
 * command line of a program to start is split by platform::splitCommandLine, with Windows'
 * rules.)
 */
CommandLineWords wordsOfCommandLine(const QString &line);

/// The text with every double-quote character removed; the argument is left unchanged.
QString RemoveQuotes(const QString &StringtoFix);

} // namespace core
