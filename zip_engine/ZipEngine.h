#pragma once

#include "zip_engine/ZipCodes.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// clang-format off
/**
 * @file
 * The ZIP engine: one object per archive window (several may live in one program), with the
 * properties, methods and events the windows drive.
 *
 * ## What the engine is
 *
 * The engine reads, writes, repairs and splits archives with code of its own: its own reader of
 * the central directory, writer, repair scan and split-set code, on zlib and libdeflate for
 * compressing and decompressing. libzip is only the fallback decoder of the entries the engine
 * does not decode itself (AES, compression methods other than stored and deflate). Its files:
 *
 * | file | what it holds |
 * | --- | --- |
 * | ZipEngine.cpp | the methods: each opens the archive once and runs the steps of the files below |
 * | ZipCodes.h | the result codes, the reasons of SkippingFile, the answers of PwdQuery |
 * | ArchiveFile | the archive of one method: one descriptor, the lock, the checked replace |
 * | ArchiveIndex.cpp, EngineInternal.h | the central directory, read and checked once; the entry records |
 * | FileCollector, PackPlanner | PackFiles: the files a FileSpecList names, and which become entries |
 * | PackPipeline, DeflatePieces, DeflateWalk | compression on worker threads; large files in pieces joined into one deflate stream |
 * | ArchiveWriter | the new archive of every change (PackFiles, DeleteEntries, the comment) |
 * | ExtractPlanner, DecodeScheduler, EntryDecoder, PasswordLoop | test and extraction: where each entry goes, decoding ahead on worker threads, stored and deflated entries and their decryption, passwords |
 * | ZipCrypto | traditional encryption: the keys, the 12-byte header and its check byte |
 * | LibzipEntry, LibzipHandles.h | the fallback decoder through libzip |
 * | Repair | RepairArchive: a new archive from the local headers of a damaged one |
 * | SplitSet | multi-volume sets: writing, joining and reading them |
 * | ZipRecords | the records' fixed fields, the end records, scratch files; files of the host through platform/HostFile.h |
 * | ScratchFiles | the names of scratch files, and the removal of those a crash left |
 *
 * ## Threads and events
 *
 * Every method runs its whole operation synchronously on the calling thread and raises its
 * events (Qt signals) on that thread, from inside the method. Connect with a direct connection
 * (Qt::AutoConnection is direct as long as the receiver lives on the calling thread); handlers
 * that answer the engine (PwdQuery) get their answers back through reference parameters, which
 * only works with a direct connection. Inside a method the engine compresses, decompresses and
 * checks entries on worker threads of its own; events never come from those threads. A handler
 * may process window messages and may set `Abort`; it must not start another method of the
 * same engine object (a second object is fine).
 *
 * ## Paths
 *
 * Every path the engine receives (`ArchivePath`, `TargetFolder`, `ScratchFolder`, the lines of
 * `FileSpecList`) is a Windows path ("C:\DL\X.ZIP"); relative ones are relative to the current
 * drive and folder of the platform layer (platform::ChDir). Names inside archives use "/";
 * events present them in Windows form with "\" ("docs\readme.txt", a folder entry "docs\").
 * Names are read as the peers (Info-ZIP's unzip, 7-Zip) read them: as UTF-8 when the entry's
 * UTF-8 flag is set; otherwise from an Info-ZIP Unicode path field (0x7075) whose CRC matches
 * the name; otherwise as UTF-8 when the bytes are valid UTF-8 and not plain ASCII (Info-ZIP's
 * zip on Unix writes names so, without the flag); as code page 437 otherwise. Comments follow
 * the same rules (without the field). New entries are written in UTF-8, with the flag when the
 * name is not plain ASCII; an entry replaced by PackFiles keeps its old name's bytes. A host file
 * whose name is not UTF-8 (its Windows path spells those bytes with stand-ins, see
 * platform/WinPath.h) is stored under the name's bytes without the flag, as Info-ZIP's zip
 * stores it: unzip and 7-Zip on Linux extract it under the same bytes; this engine, like Python's
 * zipfile, reads the name back as code page 437, and that reading is the name a later add
 * compares. Extraction names each file with the UTF-8 of its entry's name.
 *
 * ## FileSpecList
 *
 * One specification per line; lines are separated by carriage returns (line feeds are accepted
 * as well); blanks around a line are ignored and so are empty lines.
 *
 * For PackFiles each line is one of
 *  - a full path of a file ("C:\DATA\A.TXT") or a bare or relative name ("A.TXT", "SUB\A.TXT",
 *    resolved against the current folder);
 *  - a folder (full or relative; with or without a trailing "\");
 *  - a wildcard pattern in its last component ("*.*", "C:\DATA\*.TXT", "SUB\?.DOC"), which
 *    matches files of that folder (Windows rules: "*.*" is every name, case-insensitive).
 *
 * For UnpackFiles and DeleteEntries each line is an entry name or a wildcard pattern, matched
 * case-insensitively against the whole entry name in "\" form ("docs\a.txt", "docs\*.txt",
 * "*.txt" matches entries at every depth since "*" spans "\"); "*.*" and "*" are every entry; a
 * line ending in "\" names that folder entry and everything below it. Patterns and case follow
 * the one rule of the file functions (platform/NameMatch.h: "README." is "README", "*." every
 * name whose last part has no dot, "name.*" also "name"), so a pattern picks the same names in
 * an archive as in a folder. An empty FileSpecList means every entry for UnpackFiles (so a
 * caller that never set it extracts the whole archive) and nothing for DeleteEntries (result
 * 10). The lines are what a user types; entries the user picked are named with EntryNames.
 *
 * ## EntryNames: exact entry names
 *
 * A list of entry names, each as `Listing` gives it (its Filename: "\" form, a folder entry
 * ending in "\"). While it is not empty, UnpackFiles and DeleteEntries work on exactly the
 * entries whose listed name equals one of the names character for character (no trimming, no
 * case folding, no wildcards, no folder below a folder entry; blanks, "*", "?", CR and LF are
 * characters like any other) and do not read FileSpecList; a name that no entry has selects
 * nothing (10 when no name does). An archive lists a name once; where a damaged one lists it
 * twice, both entries are selected (extraction then keeps the first file, see Safety). Setting
 * FileSpecList empties EntryNames, so that the patterns of a later command are never overruled
 * by the names of an earlier one; PackFiles never reads EntryNames.
 *
 * ## The add switches
 *
 * The folder a specification "starts from" is the current folder for a bare or relative name,
 * and the drive's root for a full path. With `UseStoredPaths` an entry's stored name is the
 * file's path relative to that folder, so a relative spec keeps its relative path and a full
 * path is stored without its drive ("C:\DATA\A.TXT" -> "DATA/A.TXT"); a relative spec that
 * climbs above the current folder ("..\X") is stored like a full path. Without it an entry is
 * stored under its bare file name.
 *
 * | SubfolderSwitchA | UseStoredPaths | SubfolderSwitchB | what a spec adds |
 * |---|---|---|---|
 * | off | off | any | the files it matches: the file, the pattern's files, a folder's own files (not those of its sub-folders); stored by bare name |
 * | off | on  | off | the same files, stored with their paths |
 * | off | on  | on  | the same, plus a folder entry ("DATA/SUB/") for a folder named by a spec line |
 * | on  | off | any | every matching file of the whole tree below (a pattern applies to the files of every sub-folder; a named folder means all of its files); stored by bare name |
 * | on  | on  | off | the same tree, stored with paths; folders get no entries (an empty folder is lost) |
 * | on  | on  | on  | the same, plus one folder entry for every folder met, the named folder and empty ones included |
 *
 * Without `UseStoredPaths`, `SubfolderSwitchB` has no effect (a folder entry without a path has
 * no meaning), and two files that end up with the same bare name stop the add before anything
 * is written: result 370.
 * `AddHiddenFiles`: hidden files and folders (names beginning with ".") met through a pattern,
 * a folder or the recursion are added only when it is set; a file named explicitly is always
 * added. Host symbolic links to files are followed; links to folders are not descended.
 * The archive itself (and the engine's own scratch files) is never added to itself.
 *
 * Only regular files and folders are added. A named pipe, a socket or a device (named in a line,
 * matched by a pattern or met in a folder) is left out with `SkippingFile` reason 4 (400), and
 * so is a folder that cannot be read (named, or met while recursing), reported with its path
 * ending in "\": nothing of it is added, not even its folder entry. A file that cannot be
 * reached because a folder on its path cannot be read is reason 4 too, not 0. A file is read to
 * its end, whatever its size said when the files were collected (a /proc file says 0 bytes): a
 * file of up to 4 MiB is added with the bytes it holds when it is read (one that said 0 bytes
 * is stored uncompressed); one that grew past 4 MiB meanwhile, or a larger file whose size
 * changed while it was read, is not cut: reason 4, 400, and the archive stays as it was.
 *
 * An add whose stored name exists already (names compared case-insensitively) replaces that
 * entry only when the file is newer than it (modification times compared at the two-second
 * resolution of the ZIP format); otherwise `SkippingFile` with reason 3 and the entry stays.
 * This is also the Update command. A folder entry that exists already is kept silently.
 *
 * ## Encryption
 *
 * With `EntryPassword` non-empty, new entries are encrypted with traditional PKWARE encryption
 * (the only method every peer reads). Extraction and test of an encrypted entry (traditional
 * PKWARE, or WinZip AES written by other tools) try `EntryPassword` and then the last password
 * that worked in the running method; when there is none, or it is wrong, `PwdQuery` asks:
 * Cmd 2 = use the returned Password (asked again while it is wrong), 1 = skip this and every
 * further encrypted entry of the method without asking, 0 (or no handler) = skip this entry.
 * A skipped entry raises `SkippingFile` with reason 5 and the method returns 40.
 *
 * ## One reading of the archive
 *
 * Every method opens the archive file once and reads it only through that descriptor, with one
 * reader of its central directory: what `Listing` names is exactly what VerifyArchive,
 * UnpackFiles, DeleteEntries, PackFiles and the comment act on (a file with two end records or
 * two directories is read one way by all of them). The reader checks every size and offset
 * before anything uses it: the directory lies in the file; each entry's local header, name and
 * data lie before the directory; no two entries share bytes (several records pointing into one
 * entry's data, the overlapping "zip bomb"); no size or offset reaches 2^62, nor do all sizes
 * together; a ZIP64 end record agrees with the end record it extends (each field of the end
 * record holds the ZIP64 record's value or its marker, 0xFFFF or 0xFFFFFFFF), so that readers
 * that take either record read one archive. An archive that breaks a rule is damaged: 110 from
 * every method, 0 from EntryCount.
 * Decoding stops as soon as an entry gives more bytes than its directory record declares, and
 * reports the damage (reason 6; 160, or 200 from VerifyArchive).
 *
 * An `ArchivePath` (or a volume of a split set) that names no regular file (a folder, a named
 * pipe, a socket, a device) is never opened or waited on: every method returns 400, EntryCount
 * is 0 and the ArchiveComment getter is empty.
 *
 * ## Large entries in pieces
 *
 * A deflated entry of more than 4 MiB that PackFiles writes without a password is compressed in
 * pieces of 1 MiB (more for entries over 4 GiB) that together are one ordinary deflate stream,
 * with an index of the pieces in a private extra field of its central record; VerifyArchive
 * and UnpackFiles decode such pieces on all cores. The index is only a hint: what the engine tests and extracts is
 * always the entry's one deflate stream, the bytes unzip, 7-Zip and Python's zipfile read. A
 * piece is taken only when its own decoding shows it to be exactly its part of that stream (it
 * ends right after the empty stored block that ends every piece but the last, with no final
 * block before it, or the last piece with the final block; it refers to no byte before its
 * start); from the first piece that is not, and for an index that does not fit the entry (piece
 * counts or sizes of 0 or 2^32 - 1, lengths that do not add up, boundaries shifted or swapped,
 * another version), the entry is read as one stream. An index never makes an entry, or an
 * archive, fail or read as other bytes; only damage of the data itself does, as for any entry.
 * Changes copy a kept entry's index with it; RepairArchive drops every index (the repaired
 * entries read as one stream, on one core).
 *
 * ## Atomic changes
 *
 * PackFiles, DeleteEntries, RepairArchive and the put of ArchiveComment build the new archive
 * completely before it replaces the old one with one rename. With `UseScratchFile` (and a
 * `ScratchFolder`; otherwise the system's temporary folder) the new archive is built in the
 * scratch folder and only then copied next to the original and renamed over it; without it,
 * it is built next to the original. Whatever happens (Abort, full disk, a failing file, a
 * crash) the original archive stays byte for byte as it was. A new archive appears only when
 * it is complete. Entries kept by a change are copied byte for byte (never recompressed).
 *
 * The new archive gets the old file's permissions (and, where the system allows, its owner and
 * group); a new one gets 0666 less the creation mask. When `ArchivePath` is a symbolic link,
 * the file it names is changed and the link stays. Scratch files are named after the archive
 * (".NAME.PID-N.tmp" in its folder or the scratch folder); those that a method of a process
 * that no longer runs (a crash, a kill) left are removed at the next change of that archive.
 *
 * ## Archives changed by others
 *
 * Before the new archive replaces the old one, the file at the path must still be the one the
 * method read, unchanged (the same file, size, modification and change time; for a new
 * archive: still nothing there); otherwise nothing is replaced and the method returns 180. A
 * reading method whose archive was replaced or changed meanwhile returns 180 as well (what it
 * extracted before is the archive's as it was read). Two changes of one archive by our programs
 * (or by two engine objects) do not overlap: each change holds an advisory lock (flock) on the
 * archive (on its folder while it does not exist) from its first reading to the replacement;
 * the other waits, raising `GlobalStatus` with all values 0 about every 100 ms (so that
 * handlers process messages; `Abort` gives up: 190), and then starts from the first one's
 * result.
 *
 * ## Abort
 *
 * Every method clears `Abort` when it starts. Set from an event handler, it ends the method at
 * the engine's next event with 190; changes are then discarded, files extracted before stay.
 * UnpackFiles decodes entries ahead on its workers, but an entry's file takes its name (and
 * replaces the file there) only in the entry's turn, in archive order: when the method ends
 * early (Abort, a full disk), exactly the entries whose `Status` reached Completion 100 are on
 * disk; the entries decoded ahead are removed with the folders made for them, and the files they
 * would have replaced stay as they were. An entry that fails leaves the file it would have
 * replaced as it was, too.
 *
 * ## Events
 *
 *  - `Status` at the start (Completion 0) and the end (Completion 100) of every entry and at
 *    least every 256 KiB of its data in between; while a change copies the kept entries of an
 *    archive (or the finished archive from the scratch folder), at least every 256 KiB of
 *    copied data (Filename the entry being copied, or the archive).
 *  - `GlobalStatus` after every `Status`, CompletionBytes rising from 0 to 100 across the method
 *    (by bytes; by entries when the sizes are all 0).
 *  - `Listing` once per entry during EnumerateEntries, in archive order.
 *  - `SkippingFile` for every file or entry left out, with the reasons of `SkipReason`.
 *  - `PwdQuery` as described above; `Newdisk` for multi-volume sets (below).
 *
 * ## Multi-volume sets
 *
 * With `MultiVolumeMode` set, an archive is a split set (name.z01, name.z02, ..., name.zip
 * last), each volume at most the capacity of the medium of `ArchivePath`
 * (platform::volumeCapacity: 1,457,664 bytes on A: and B:, unlimited elsewhere, which gives
 * one volume). PackFiles rebuilds the whole set and raises `Newdisk` before each volume it
 * writes (DiskNumber 1, 2, ..., 0 for the last); reading a set raises `Newdisk` with the
 * number of a volume that is missing (the handler inserts the disk, or sets `Abort`, which
 * cancels: 190). A volume still missing after three `Newdisk` events (no handler, or one that
 * changed nothing) ends the method with 100. Without `MultiVolumeMode` every method but
 * EntryCount returns 410 for a split set. DeleteEntries and RepairArchive do not work on sets
 * (410 in either mode).
 *
 * ## Result codes
 *
 * Every method returns one of the result codes of zip_engine/ZipCodes.h (ZipEngine::Result),
 * where they are listed with their meaning and the order in which the worst of several wins.
 *
 * ## Safety
 *
 * UnpackFiles never writes outside `TargetFolder`: entries whose names hold a ".." component
 * (or one made of dots and blanks only), start with "/" or "\", carry a drive letter or ":"
 * ("C:\x"), name a device (CON, NUL, COM1, LPT1 ... also COM and LPT with the superscript
 * digits ¹ ² ³, CONIN$ and CONOUT$, with any extension, trailing dots or blanks) or hold
 * characters no Windows name may hold (< > " | ? * and control characters) are refused with
 * SkippingFile reason 7. Every other name is written exactly as it is: leading and trailing
 * blanks and trailing dots stay ("a.txt " is not "a.txt"; the file functions spell such a name
 * with stand-ins, platform/WinPath.h), so an entry never writes a file of another name. Symbolic-link entries are written as small plain
 * files holding the link's target text, never as links, and the engine never descends through
 * a link that already exists below `TargetFolder`, so no later entry can land outside. Existing
 * files are replaced; an entry that would write the file an earlier entry of the same
 * extraction wrote (the same name, compared as Windows does, without case; or the same bare
 * name without `UseStoredPaths`) is refused with reason 7 and the first file stays (40). So is
 * an entry whose file has the name of a folder an earlier entry made or went into, or whose
 * folder has the name of an earlier entry's file ("a" then "a/b.txt", "a/b.txt" then "a", a link
 * entry "lnk" then "lnk/x.txt"): the first stays, and nothing is ever written through a file of
 * a link entry.
 *
 * ## Scale
 *
 * ZIP64 is read and written (entries and archives over 4 GiB, more than 65,535 entries).
 * Entries are streamed: memory grows with the number of entries (about 90 bytes each beside
 * the central directory itself), not with their size. `EntryCount` reads the directory with
 * the same rules as the methods (an archive whose 16-bit count wrapped counts what its
 * directory holds) and is cached by path, size, modification and change time and file
 * identity (device and inode).
 */
// clang-format on
class ZipEngine : public QObject, public ZipCodes {
    Q_OBJECT

public:
    /// DOS file attributes as reported in FileAttr / Attr.
    enum DosAttribute {
        AttrReadOnly = 1,
        AttrHidden = 2,
        AttrSystem = 4,
        AttrDirectory = 16,
        AttrArchive = 32
    };

    explicit ZipEngine(QObject *parent = nullptr);
    ~ZipEngine() override;

    // ---- Properties ---------------------------------------------------------------------

    /// True stops the running method at its next event (190). Cleared when a method starts.
    bool Abort() const;
    void setAbort(bool abort);

    /// Deflate level 0-9 of later adds (0 = stored, 1 fastest, 9 smallest); default 6.
    /// Values outside 0-9 are clamped.
    int PackingLevel() const;
    void setPackingLevel(int level);

    /// Folder that UnpackFiles writes into (created when missing). Default: empty = the
    /// current folder.
    QString TargetFolder() const;
    void setTargetFolder(const QString &folder);

    /// Add switch: recurse into sub-folders (see the table above). Default false.
    bool SubfolderSwitchA() const;
    void setSubfolderSwitchA(bool on);

    /// Add switch: include hidden files and folders. Default false.
    bool AddHiddenFiles() const;
    void setAddHiddenFiles(bool on);

    /// The archive is a multi-volume split set (see above). Default false.
    bool MultiVolumeMode() const;
    void setMultiVolumeMode(bool on);

    /// Password for new entries (empty = no encryption) and the first one tried for encrypted
    /// entries. Default empty.
    QString EntryPassword() const;
    void setEntryPassword(const QString &password);

    /// Add switch: store folder entries for the folders met (see the table above). Default false.
    bool SubfolderSwitchB() const;
    void setSubfolderSwitchB(bool on);

    /// Folder for the temporary copy when UseScratchFile is set; empty = the system's
    /// temporary folder.
    QString ScratchFolder() const;
    void setScratchFolder(const QString &folder);

    /// Adds store paths; extraction recreates the stored folders below TargetFolder (off: every
    /// file lands directly in TargetFolder and folder entries are ignored). Default false.
    bool UseStoredPaths() const;
    void setUseStoredPaths(bool on);

    /// Changes are built in ScratchFolder (see "Atomic changes"). Default false.
    bool UseScratchFile() const;
    void setUseScratchFile(bool on);

    /// The archive worked on; empty = none. Setting it does not touch the disk.
    QString ArchivePath() const;
    void setArchivePath(const QString &path);

    /// Number of entries of the archive at ArchivePath: 0 when there is none, it is missing or
    /// it is damaged for the methods (the same reader and rules). Cached by path, size, times
    /// and file identity (one stat call when cached). A split set counts its entries from its
    /// last volume.
    int EntryCount() const;

    /// The archive's comment ("" when none or no archive). Line ends as stored.
    QString ArchiveComment() const;
    /// Stores the comment in the archive at once (atomically), in UTF-8; a comment over the
    /// format's 65,535 bytes is cut at the last whole character before the limit. Returns the
    /// result code (0, 110, 150, 180, 190, 400, 410 ...); an archive that does not exist yet is
    /// created empty with the comment. A read-only archive (see platform::GetAttr) is not
    /// changed: 400.
    qint16 setArchiveComment(const QString &comment);

    /// The file specification list (see above). Setting it empties EntryNames.
    QString FileSpecList() const;
    void setFileSpecList(const QString &list);

    /// Exact entry names for UnpackFiles and DeleteEntries, in place of FileSpecList while not
    /// empty (see "EntryNames" above). Default empty.
    QStringList EntryNames() const;
    void setEntryNames(const QStringList &names);

    // ---- Methods -------------------------------------------------------------------------

    /// Reads and CRC-checks every entry (encrypted ones with the password rules).
    /// 0 all good, 40 some skipped, 200 errors (each failing entry reported with SkippingFile
    /// reason 2 or 6), 210 nothing tested; 100, 110, 180, 190, 410.
    qint16 VerifyArchive();

    /// Rebuilds the archive at ArchivePath from its local headers (lost or damaged central
    /// directory); aggressive also keeps what can be read of damaged entries. The repaired
    /// archive replaces the damaged one only when it is complete. Every damaged entry that
    /// had to be left out is reported with SkippingFile (reason 6) before the replacement;
    /// Abort there still keeps the damaged archive. 0, 100, 110 (nothing can be recovered),
    /// 150, 180, 190, 400, 410.
    qint16 RepairArchive(bool aggressive);

    /// Adds FileSpecList to the archive (creating it when missing) with the add switches,
    /// PackingLevel and EntryPassword. `reserved` must be 0. 0, 10, 30, 40, 100 (a volume
    /// missing), 110, 140, 150, 160, 180, 190, 280, 370, 400, 410.
    qint16 PackFiles(int reserved = 0);

    /// Extracts the entries of EntryNames, or else of FileSpecList, into TargetFolder
    /// (UseStoredPaths: with their folders). `reserved` must be 0. Returns 0, 10, 40 (skips),
    /// 100, 110, 150, 160 (damaged entry data, the entry is skipped with reason 2 or 6 and its
    /// partial file removed), 180, 190, 400 (TargetFolder cannot be created, or a file cannot be
    /// written: reason 4), 410.
    qint16 UnpackFiles(int reserved = 0);

    /// One Listing event per entry, in archive order. 0, 100, 110, 180, 190, 410.
    qint16 EnumerateEntries();

    /// Sets the archive file's modification time to that of its newest file entry.
    /// 0, 100, 110, 380 (only folders or nothing), 400, 410.
    qint16 StampArchiveDate();

    /// Deletes the entries of EntryNames, or else of FileSpecList (a folder line deletes the
    /// folder entry and all below it). Deleting every entry leaves an empty archive. 0, 10,
    /// 100, 110, 150, 160, 180, 190, 280, 400, 410.
    qint16 DeleteEntries();

    // ---- Helpers ---------------------------------------------------------------------------

    /// MS-DOS date and time as packed in FTime ((date << 16) | time) <-> local time.
    static QDateTime dosTimeToDateTime(quint32 dosDateTime);
    static quint32 dateTimeToDosTime(const QDateTime &dateTime);

signals:
    /// One entry of EnumerateEntries. Filename in "\" form (folder entries end in "\"); Size and
    /// PSize uncompressed and compressed bytes; Processed = Size; FileAttr DOS attributes
    /// (DosAttribute); FTime the DOS date and time ((date << 16) | time); CRC the CRC-32;
    /// Ratio the percentage saved (100 - PSize * 100 / Size, 0 for empty entries); Completion
    /// the percentage of the listing done; Method "Stored", "Deflated", "Deflate64", "BZip2",
    /// "LZMA", "XZ", "Zstd", "PPMd", "Shrunk", "Reduced", "Imploded" or "Method n"; Encrypted
    /// for encrypted entries; ComLen and Comment the entry's comment.
    void Listing(const QString &Filename, qint64 Size, qint64 PSize, qint64 Processed, int FileAttr,
                 quint32 FTime, quint32 CRC, int Ratio, int Completion, const QString &Method,
                 bool Encrypted, int ComLen, const QString &Comment);

    /// Progress of one entry: parameters as Listing; Processed = bytes of the entry done
    /// (uncompressed), Completion = that in percent (0 at the start, 100 at the end). For
    /// PackFiles the Filename is the entry's stored name, CRC 0 until the end.
    void Status(const QString &Filename, qint64 Size, qint64 PSize, qint64 Processed, int Attr,
                quint32 FTime, quint32 CRC, int Ratio, int Completion, const QString &Method,
                bool Encrypted, int ComLen, const QString &Comment);

    /// Progress of the whole method: files and bytes in total, done, and done in percent.
    void GlobalStatus(qint64 TotalFiles, qint64 ProcessedFiles, int CompletionFiles,
                      qint64 TotalBytes, qint64 ProcessedBytes, int CompletionBytes);

    /// An encrypted entry needs a password. Filename in "\" form. The handler sets Password and
    /// Cmd (PasswordCommand); both arrive empty / 0.
    void PwdQuery(const QString &Filename, QString &Password, int &Cmd);

    /// Insert disk DiskNumber of a split set (0 = the last). Writing: raised before each
    /// volume; reading: raised for a missing volume, which is looked for again afterwards.
    /// Setting Abort in the handler cancels (190).
    void Newdisk(int DiskNumber);

    /// A file or entry is left out (SkipReason). Filename: the entry in "\" form, or the
    /// Windows path of a file to add.
    void SkippingFile(const QString &Filename, int Reason);

private:
    struct Private;
    std::unique_ptr<Private> d;
    friend struct Private;
};
