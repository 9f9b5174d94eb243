#pragma once

/// @file
/// Module OLEDragandDrop: files dropped on the main window, and the program's outermost message
/// loop that collects them.
///
/// The main window accepts drops of files from any file manager (text/uri-list of local file
/// URLs) while DragAcceptFiles(window, true) is in force. A drop that the outermost loop
/// delivers is stored here, each drop once: DroppedFiles holds the Windows paths
/// (platform::toWindowsPath of each local file) at 0 .. DroppedFileCount - 1 and one more empty
/// element at index DroppedFileCount; ZipDeclare.FilesDropped is set true. A second drop before
/// the main window's timer takes the first replaces it. URLs that are not local files are left
/// out; a drop without any local file is refused. Paths are stored whole, whatever their length
/// (a cut path would name another file). A drop of more than 32,767 files does not fit the
/// counter: run-time error 6 (overflow) is reported and the drop is not taken; the previous drop
/// and FilesDropped stay as they were.
///
/// Drops delivered by an inner event loop are not collected (the drag is refused): while a modal
/// dialog is open, and while any event handler is running (an engine operation processing
/// messages, a dialog's exec()). Telling those apart needs a core::Application; with a plain
/// QApplication only modal dialogs and nested exec() loops are recognised.
///
/// The loop waits for events (QApplication::exec): an idle program uses no processor time.
///
/// Mainform itself must not handle file drops; it switches them with DragAcceptFiles.

#include <QStringList>

class QWidget;

namespace core {

/// Module state of OLEDragandDrop.
struct OLEDragandDropModule {
    /// The paths of the last drop (indexes 0 .. DroppedFileCount; the last element is empty).
    QStringList DroppedFiles;
    /// The number of files of the last drop.
    qint16 DroppedFileCount = 0;
};

/// The one instance (tests reset it with `OLEDragandDrop = {}`).
inline OLEDragandDropModule OLEDragandDrop;

/// Switches the acceptance of dropped files for window (the main window; setAcceptDrops).
void DragAcceptFiles(QWidget *window, bool accept);

/**
 * The outermost message loop: collects drops on ZipDeclare.Mainform (read on every drop) and
 * dispatches every event of the program, waiting while there is none. Returns the exit code when
 * the application quits (the main window closed, QCoreApplication::exit).
 */
int WatchDroppedFiles();

/// Starts collecting drops without entering the loop (WatchDroppedFiles calls it), for tests
/// that deliver events themselves. The loop level current at this call, plus one for the loop
/// about to start, counts as outermost. Idempotent.
void StartDropCollection();
/// Stops collecting drops (removes the filter).
void StopDropCollection();

} // namespace core
