#pragma once

#include <QtGlobal>

// clang-format off
/**
 * @file
 * The codes of the ZIP engine: the result code every method returns, the reasons of
 * `SkippingFile` and the answers of `PwdQuery`. ZipEngine carries them as its own
 * (ZipEngine::SomeSkipped, ZipEngine::UnsafeName); the programs' result texts are keyed on
 * these names. Code that needs the codes and not the engine includes this header alone.
 *
 * ## Result codes (16-bit)
 *
 * | code | meaning |
 * | --- | --- |
 * | 0 | success |
 * | 10 | nothing to do: FileSpecList is empty or matches no file (PackFiles) or no entry (UnpackFiles, DeleteEntries); nothing changed |
 * | 30 | PackFiles changed nothing because every file it matched was already up to date (each reported with SkippingFile reason 3) |
 * | 40 | some files or entries were skipped (SkippingFile reasons 0, 1, 5, 7; reasons 2 and 6 give 160, or 200 from VerifyArchive; reason 4 gives 400); the others were processed |
 * | 100 | the archive does not exist (or ArchivePath is empty); a volume of a split set is missing (three Newdisk events changed nothing) |
 * | 110 | the archive is corrupted: not a ZIP archive, truncated, its central directory unreadable; RepairArchive: nothing can be recovered |
 * | 120 | out of memory |
 * | 140 | PackFiles left out the archive itself (matched by a pattern or folder) and had nothing else to report |
 * | 150 | the disk is full (the archive or scratch file, or an extracted file, could not be written) |
 * | 160 | entry data of the archive is damaged (local header missing or inconsistent, data beyond its place, more data than declared, bad CRC) while extracting or changing it |
 * | 180 | another program replaced, changed, created or removed the archive while the method read it; nothing was replaced |
 * | 190 | aborted (`Abort`, Newdisk answered with `Abort`, or Abort while waiting for another change of the archive) |
 * | 200 | VerifyArchive: at least one entry failed its check (bad CRC, damaged data) |
 * | 210 | VerifyArchive: no file entry was tested (empty archive, folders only, every entry skipped) |
 * | 240 | never returned: a compression library is missing (the programs' result texts still name it) |
 * | 280 | the temporary (scratch) file could not be created |
 * | 300 | PackFiles in MultiVolumeMode: the volume size is too small for the set (below 1,024 bytes, or smaller than an entry's local header or central record, or than the end records, none of which a reader accepts split across volumes); the archive is unchanged |
 * | 350 | never returned: an attempt to remove a parent folder (the programs' result texts still name it) |
 * | 370 | PackFiles without UseStoredPaths: two files would get the same name; nothing was added |
 * | 380 | StampArchiveDate: the archive holds no file entry (only folders, or nothing) |
 * | 400 | the archive, its folder or a file to process could not be opened or accessed (permission; the archive is no regular file; a file or folder to add that cannot be read or is no regular file, or a file to extract that cannot be written: SkippingFile reason 4) |
 * | 410 | the archive is a multi-volume set and MultiVolumeMode is off (or the method does not work on sets) |
 *
 * When several problems occur the worst decides (in this order: 190, 180, 150, 120, 110, 100,
 * 160, 280, 400, 200, 40, 140, 30, 10).
 */
// clang-format on
struct ZipCodes {
    /// Reasons of `SkippingFile`.
    enum SkipReason {
        FileNotFound = 0,    ///< a file named in FileSpecList does not exist
        BadVersion = 1,      ///< the entry uses a compression or encryption method not supported
        BadCrc = 2,          ///< the entry's data does not match its CRC (extraction: file removed)
        AlreadyUpToDate = 3, ///< the archive's entry is as new as the file: not replaced
        /// a file to add could not be read or is no regular file (a named pipe, socket or
        /// device), a folder to add could not be read, or a file to write could not be opened
        /// (400)
        UnableToOpen = 4,
        PasswordIncorrect = 5, ///< encrypted entry skipped: no right password given
        DataCorrupt = 6,       ///< the entry's data is damaged (cannot be decompressed)
        UnsafeName = 7 ///< the entry's name would write outside TargetFolder, names a device, or
                       ///< names a file or folder an earlier entry of the same extraction wrote
    };

    /// Answers of `PwdQuery` (the Cmd parameter).
    enum PasswordCommand { SkipEntry = 0, SkipAllEntries = 1, UsePassword = 2 };

    /// Result codes, see the table above.
    enum Result : qint16 {
        Ok = 0,
        NothingToDo = 10,
        AllUpToDate = 30,
        SomeSkipped = 40,
        ArchiveMissing = 100,
        ArchiveCorrupted = 110,
        OutOfMemory = 120,
        ArchiveLeftOut = 140,
        DiskFull = 150,
        EntryDataDamaged = 160,
        ArchiveChanged = 180,
        Aborted = 190,
        TestFailed = 200,
        NothingTested = 210,
        LibraryMissing = 240, ///< never returned
        ScratchFileProblem = 280,
        VolumeTooSmall = 300,
        RemovesParentFolder = 350, ///< never returned
        RepeatedNames = 370,
        NoDateToStamp = 380,
        CannotAccess = 400,
        MultiVolumeNotAllowed = 410
    };
};
