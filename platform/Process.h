#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

/**
 * @file
 * Processes of the host, as far as the programs need to know of them: starting one, and whether
 * the program that made a file or folder still runs.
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

} // namespace platform
