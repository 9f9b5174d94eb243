#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

/**
 * @file
 * Processes of the host, as far as the programs need to know of them: whether the program that
 * made a file or folder still runs; a helper program run for its answer.
 */
namespace platform {

/// The process id of this program.
qint64 currentProcessId();

/**
 * True when the process pid may still run: it exists, or it exists but is not ours to ask
 * (another user's). False only when no process of that id exists, or for an id that cannot be
 * a process (0, negative, too large). A finished child that was not waited for yet still
 * counts as running. A process id the host gave again to a new process counts as running too:
 * the answer errs on the side of "still in use". Never raises.
 */
bool isProcessRunning(qint64 pid);

/// How a program that runAndWait started ended, as far as it waited.
struct WaitedRun {
    enum class End {
        NotStarted,   ///< it could not be started (missing, not executable, no working folder)
        Exited,       ///< it ended within the wait
        StillRunning, ///< it still ran when the wait was over, and runs on
    };
    End end = End::NotStarted;
    /// For Exited: its exit status; -1 when a signal ended it. 0 when its status could not be
    /// had (someone else collected it).
    int exitCode = -1;
};

/**
 * Starts program (a host path) with arguments in workingFolder (a host folder; empty: this
 * program's working folder), its standard input from /dev/null and its output where this
 * program's goes, and waits at most waitMs milliseconds for it to end. A program still running
 * then runs on undisturbed; it is collected when it ends. Never raises.
 */
WaitedRun runAndWait(const QString &program, const QStringList &arguments,
                     const QString &workingFolder, int waitMs);

} // namespace platform
