#pragma once

#include <QtGlobal>

/**
 * @file
 * Processes of the host, as far as the programs need to know of them: whether the program that
 * made a file or folder still runs.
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

} // namespace platform
