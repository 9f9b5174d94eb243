// ZIP result messages of module ZipDeclare.
#include "core/UniError.h"
#include "core/ZipDeclare.h"

#include "form_runtime/MsgBox.h"
#include "platform/RuntimeError.h"
#include "zip_engine/ZipEngine.h"

namespace core {

namespace {

// The message of each result code that has one of its own; "%1" stands for the operation
// word. A text of nullptr: no message.
struct ResultMessage {
    qint16 code;
    const char *text;
    int icon = vb::vbCritical;
};

const ResultMessage ResultMessages[] = {
    {ZipEngine::NothingToDo, nullptr},
    {ZipEngine::AllUpToDate, nullptr},
    {ZipEngine::ArchiveLeftOut, nullptr},
    {ZipEngine::SomeSkipped, "Some files were skipped while %1.", vb::vbExclamation},
    {ZipEngine::ArchiveMissing, "Could not find the archive file."},
    {ZipEngine::ArchiveCorrupted, "The archive file is corrupted. Try using the Fix option on it."},
    {ZipEngine::EntryDataDamaged, "The archive file is corrupted. Try using the Fix option on it."},
    {ZipEngine::OutOfMemory, "Ran out of memory while %1."},
    {ZipEngine::DiskFull, "Disk full while %1."},
    {ZipEngine::ArchiveChanged, "Another application is currently performing a similar task. "
                                "Wait until the other application has completed its operation."},
    {ZipEngine::Aborted, "The %1 operation was aborted.", vb::vbExclamation},
    {ZipEngine::TestFailed, "Test failed - Errors in the archive."},
    {ZipEngine::NothingTested, "No files ended up being tested in the archive."},
    {ZipEngine::LibraryMissing, "The ZIPPACK.DLL or the ZIPUNPACK.DLL file could not be found."},
    {ZipEngine::ScratchFileProblem, "Problem with the temporary file."},
    {ZipEngine::RemovesParentFolder, "Attempt to remove parent directory."},
    {ZipEngine::RepeatedNames, "Names repeated in archive after discarding pathnames."},
    {ZipEngine::NoDateToStamp, "Could not update the ZIP archive date. Archive only contains "
                               "directories or is empty."},
    {ZipEngine::CannotAccess, "Could not access the ZIP file or one of the files to process."},
    {ZipEngine::MultiVolumeNotAllowed,
     "Cannot work on multiple-disk archives when not in Multidisk mode."},
};

// The message of every other code above 0.
const ResultMessage OtherResult = {0, "An error occured while %1 the specified files."};
// The full disk of a multi-disk write is a disk that was not empty.
const ResultMessage FullVolume = {ZipEngine::DiskFull,
                                  "A full disk was inserted instead of an empty one."};

const ResultMessage *messageOf(int Code, bool multiVolumeMode) {
    if (Code == ZipEngine::DiskFull && multiVolumeMode) {
        return &FullVolume;
    }
    for (const ResultMessage &message : ResultMessages) {
        if (message.code == Code) {
            return &message;
        }
    }
    return Code > 0 ? &OtherResult : nullptr;
}

} // namespace

QString ZipErrorText(int Code, const QString &Op, bool multiVolumeMode, int *icon) {
    const ResultMessage *message = messageOf(Code, multiVolumeMode);
    QString text;
    if (message && message->text) {
        text = QString::fromUtf8(message->text);
        if (text.contains(QLatin1String("%1"))) {
            text = text.arg(Op);
        }
    }
    if (icon) {
        *icon = text.isEmpty() ? 0 : message->icon;
    }
    return text;
}

void ShowZipError(int Code, const QString &Op) {
    bool multiVolume = true;
    if (Code == ZipEngine::DiskFull) {
        // The engine is read at the moment of the call; without one, VB would fail with 91
        // (object not set), report it and go on with the multi-disk text.
        if (ZipDeclare.MainXz) {
            multiVolume = ZipDeclare.MainXz->MultiVolumeMode();
        } else {
            ReportError(platform::vberr::ObjectVariableNotSet);
        }
    }
    int icon = 0;
    const QString text = ZipErrorText(Code, Op, multiVolume, &icon);
    if (text.isEmpty()) {
        return;
    }
    form_runtime::MsgBox(text, icon | vb::vbOKOnly);
}

} // namespace core
