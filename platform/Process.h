#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

/**
 * @file
 * Processes of the host, as far as the programs need to know of them: starting one, whether
 * the program that made a file or folder still runs, and a helper program run for its answer.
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

/**
 * Starts program (a host path, or a bare name looked up on PATH) with args, in workingFolder (a
 * host folder; empty: this process' working folder), detached: in a session of its own, running
 * on when this program ends; it is waited for when it ends, so that it leaves no zombie. The
 * program, its arguments and the folder reach the host as the bytes of their host spelling
 * (encodeHostPath, WinPath.h): a name that is not UTF-8 arrives as that name (Qt's QProcess
 * would send its stand-in as UTF-8 text). Returns the process id, or -1 when it could not be
 * started (not found, not runnable, the folder missing).
 */
qint64 startDetached(const QString &program, const QStringList &args,
                     const QString &workingFolder = {});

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
 * then runs on undisturbed; it is collected when it ends. The words and the folder reach the
 * host as startDetached's do. Never raises.
 */
WaitedRun runAndWait(const QString &program, const QStringList &arguments,
                     const QString &workingFolder, int waitMs);

} // namespace platform
