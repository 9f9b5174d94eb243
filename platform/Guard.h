#pragma once

#include "platform/RuntimeError.h"

#include <functional>
#include <utility>

namespace platform {

/**
 * Guarded execution of VB procedures.
 *
 * A guarded procedure ("On Error" that reports and resumes with the next statement) runs each
 * statement through guarded():
 * @code
 *   guarded([&] { MkDir(folder); });
 *   guarded([&] { FileCopy(source, folder + "\\X.ZIP"); });   // runs even when MkDir failed
 * @endcode
 * Never wrap a whole procedure in one guarded() call where the next statement must still run.
 * An error-ignoring procedure ("On Error Resume Next") uses silently(); code that handles one
 * specific number itself uses errorNumberOf(). The top level of a program whose procedures are
 * unguarded uses runUnguarded(): the first run-time error reaches the fatal handler, which tells
 * the user and the program ends.
 *
 * Only RuntimeError is caught; any other exception is a programming fault and propagates.
 * Reporter and handler are process-wide and are called on the thread that raised the error.
 */

/// Receives the number of a run-time error that a guarded step raised.
using ErrorReporter = std::function<void(int number)>;
/// Installs the reporter (the program installs ReportError). An empty function restores the
/// default, which prints "Run-time error <n>: <description>" to stderr.
void setErrorReporter(ErrorReporter reporter);
/// Calls the current reporter with number.
void reportError(int number);

/// Receives the error that ended an unguarded program.
using FatalHandler = std::function<void(const RuntimeError &)>;
/// Installs the fatal handler (the form run time installs a message box naming the error). An
/// empty function restores the default, which prints the error to stderr.
void setFatalHandler(FatalHandler handler);
/// Calls the current fatal handler with error.
void reportFatal(const RuntimeError &error);

/// Runs step. A RuntimeError goes to the reporter; returns false then, true otherwise.
template <class F> bool guarded(F &&step) {
    try {
        std::forward<F>(step)();
        return true;
    } catch (const RuntimeError &error) {
        reportError(error.number());
        return false;
    }
}

/// Runs step; a RuntimeError is swallowed (returns false), as "On Error Resume Next" does.
template <class F> bool silently(F &&step) {
    try {
        std::forward<F>(step)();
        return true;
    } catch (const RuntimeError &) {
        return false;
    }
}

/// Runs step and returns the number of the RuntimeError it raised, 0 when it succeeded
/// ("On Error Resume Next" followed by a test of Err.Number). Nothing is reported.
template <class F> int errorNumberOf(F &&step) {
    try {
        std::forward<F>(step)();
        return 0;
    } catch (const RuntimeError &error) {
        return error.number();
    }
}

/// Runs body (returning the exit code) for an unguarded program. A RuntimeError that escapes
/// body goes to the fatal handler and 1 is returned, so that main() returns it and the
/// program ends.
template <class F> int runUnguarded(F &&body) {
    try {
        return std::forward<F>(body)();
    } catch (const RuntimeError &error) {
        reportFatal(error);
        return 1;
    }
}

} // namespace platform
