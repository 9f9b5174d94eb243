/*
 * Keeps one process-wide error reporter and one fatal handler, both guarded by a single mutex. The
 * set functions replace them, and an empty function selects the stderr printers. The report
 * functions copy the current one under the lock and then call it.
 */
#include "platform/Guard.h"

#include <QMutex>

#include <cstdio>

namespace platform {

namespace {
QMutex handlerMutex;
ErrorReporter currentReporter;
FatalHandler currentFatalHandler;

void defaultReporter(int number) {
    std::fprintf(stderr, "Run-time error %d: %s\n", number,
                 errorDescription(number).toLocal8Bit().constData());
}

void defaultFatalHandler(const RuntimeError &error) {
    std::fprintf(stderr, "%s\n", error.what());
}
} // namespace

void setErrorReporter(ErrorReporter reporter) {
    QMutexLocker lock(&handlerMutex);
    currentReporter = std::move(reporter);
}

void reportError(int number) {
    ErrorReporter reporter;
    {
        QMutexLocker lock(&handlerMutex);
        reporter = currentReporter;
    }
    // Called outside the lock: the reporter may show a modal box that itself raises errors.
    if (reporter) {
        reporter(number);
    } else {
        defaultReporter(number);
    }
}

void setFatalHandler(FatalHandler handler) {
    QMutexLocker lock(&handlerMutex);
    currentFatalHandler = std::move(handler);
}

void reportFatal(const RuntimeError &error) {
    FatalHandler handler;
    {
        QMutexLocker lock(&handlerMutex);
        // The copy is called outside the lock, as in reportError, so a handler that installs
        // another handler does not block on the non-recursive mutex.
        handler = currentFatalHandler;
    }
    if (handler) {
        handler(error);
    } else {
        defaultFatalHandler(error);
    }
}

} // namespace platform
