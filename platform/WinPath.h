#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QIODevice>
#include <QList>
#include <QString>

#include <optional>

class QFile;
class QUrl;

/**
 * @file
 * The emulated machine: prefix, drive letters, Windows paths and the current drive/folder.
 *
 * Program code works on Windows paths: a drive letter, a colon, backslashes ("C:\DOWNLOADS\ZIP"),
 * a three-character path for a drive root ("C:\"). This module maps them onto the host.
 *
 * Prefix: the folder that holds the emulated machine, $BRANNOWAY_PREFIX or else
 * $XDG_DATA_HOME/brannoway ($HOME/.local/share/brannoway). It is created on first use together
 * with drive_c/WINDOWS/SYSTEM (C:\WINDOWS\SYSTEM).
 *
 * Drives, kept in <prefix>/drives.ini (written with the defaults on first use):
 * - C: -> <prefix>/drive_c, Z: -> / (the whole host file system);
 * - A: and B: are removable: until configured with mapDrive() they are "not ready" (71); a
 *   configured removable drive whose folder is missing (medium not mounted) is not ready
 *   either. Their capacity defaults to 1,457,664 bytes (a 3.5" floppy);
 * - any other letter may be mapped; a letter that is not mapped raises 68 (device unavailable).
 * drives.ini holds one section per letter; a relative root is relative to the prefix, and
 * capacity 0 (or none) means unlimited (1,457,664 for A: and B:):
 * @code
 *   [C]            [A]                    [D]
 *   root=drive_c   root=/media/floppy     root=/srv/archives
 *                  removable=true         capacity=0
 *                  capacity=1457664
 * @endcode
 *
 * Path rules (those of the Windows file system, not of the host):
 * - "\" and "/" both separate; repeated separators collapse; "." and ".." are resolved
 *   textually (".." at a root stays at the root); trailing dots and blanks of a component are
 *   dropped, as Windows does.
 * - Components are resolved case-insensitively against the entries on disk (an exact match
 *   first, then the first case-insensitive match in name order); a missing component keeps the
 *   given spelling, so a path for a file about to be created maps onto the folder that holds it.
 * - Bad names raise 52: < > " | ? * or a control character in a component, a ":" other than
 *   the drive's, a reserved device name as a component (CON, PRN, AUX, NUL, COM1-COM9,
 *   LPT1-LPT9, also with an extension such as "NUL.TXT"), UNC paths ("\\server\share").
 * - A full path longer than 259 characters (MAX_PATH less the terminating NUL) raises 76.
 *
 * Host names that no Windows path can spell get a Windows spelling that maps back to that same
 * host file, with stand-ins from the private-use range (U+F000 plus a code):
 * - each character Windows forbids in a name: the control characters 1-31, " * : < > ? | and a
 *   "\" inside the host name ("a:b" is spelled "a", U+F03A, "b"; "..\x" is one name): U+F000
 *   plus the character's code;
 * - the trailing dots and blanks that Windows would drop ("abc." is "abc", U+F02E);
 * - each byte of a host name that is not part of UTF-8 text (an old archive unpacked by another
 *   tool leaves such names): U+F000 plus the byte, U+F080 to U+F0FF ("bad" 0xFF ".zip" is
 *   "bad", U+F0FF, ".zip"), never U+FFFD, so that the file is not taken for a file really named
 *   "bad\uFFFD.zip" beside it;
 * - a stand-in character that a host name holds itself (its UTF-8 bytes on the disk) is spelled
 *   with the byte stand-ins of those bytes, so that no host name reads as another.
 * Every function that maps a Windows path to the host turns the stand-ins back, so the plain
 * name "abc" never reaches the host file "abc." and "*" never reaches a file named "*". Text that
 * did not come from the host (an archive entry's name) and holds a stand-in of a character has no
 * Windows spelling (windowsSpelling() gives ""); its host name is hostNameOfText(), the name of
 * its UTF-8 bytes.
 * The character stand-ins never leave the program: what is stored (archive entry names,
 * settings files, the registry) or handed to another program uses hostSpelling(), in which only
 * the byte stand-ins remain. Those stay in stored text (settings files and the registry hold
 * text, not bytes; read back, they name the same file), while the bytes themselves go to the
 * host's calls (encodeHostPath) and into the name of an archive entry.
 *
 * Host paths inside the program are QStrings in that host spelling: every character stands for
 * its UTF-8 bytes except the byte stand-ins U+F080 to U+F0FF, each of which stands for its one
 * byte. decodeHostPath() reads a name or path from the host (readdir, getcwd, argv, a link) in
 * this form and encodeHostPath() gives the bytes for a host call; every place that hands a path
 * to the host or reads one from it goes through the two (Qt's QFile::encodeName and decodeName,
 * and with them QDir and QFileInfo, read such bytes as U+FFFD and so reach another file or none).
 *
 * Current drive and folder follow VB: one current drive, and one current folder per drive
 * (ChDir changes the folder of the drive it names without changing the current drive). At start
 * the current drive and folder are those of the process' working folder seen as a Windows path
 * (a program started from a shell in /home/x/dl has Z:\home\x\dl current), other drives start
 * at their roots.
 *
 * Cost: a component with an exact match costs one stat call; one without costs a listing of its
 * folder. Code that creates many files in one folder (extraction) maps the folder once and
 * appends host names itself.
 *
 * All functions are thread-safe; path resolution on the disk runs outside the module's lock.
 */
namespace platform {

/// A drive of the emulated machine.
struct DriveInfo {
    QChar letter;     ///< upper-case letter
    QString hostRoot; ///< absolute host folder the drive's root maps onto
    bool removable;   ///< A:, B: and drives mapped as removable
    bool ready;       ///< mapped and its host folder exists
    qint64 capacity;  ///< bytes the medium holds; 0 = unlimited
};

/// Capacity of a 3.5" high-density diskette, the default of A: and B:.
constexpr qint64 FloppyCapacity = 1457664;

/// The prefix folder (absolute host path, no trailing "/"), created on first use with
/// drive_c/WINDOWS/SYSTEM and drives.ini. Raises 76 when there is none (prefixKnown()).
QString prefixPath();

/// The prefix of a program started without $BRANNOWAY_PREFIX: $XDG_DATA_HOME/brannoway, or
/// $HOME/.local/share/brannoway when XDG_DATA_HOME is not set or not an absolute path, as the
/// XDG Base Directory rules say (absolute, no trailing "/"); empty when HOME is not an absolute
/// path either (unset). Does not create it.
QString defaultPrefixPath();

/// False when no prefix can be named: no setPrefixPath(), $BRANNOWAY_PREFIX unset or empty and
/// no defaultPrefixPath(). The programs check this before anything uses the prefix.
bool prefixKnown();

/// Points the emulated machine at another prefix (tests) and resets drives and current
/// folders; an empty path returns to $BRANNOWAY_PREFIX / the default.
void setPrefixPath(const QString &hostPath);

/// Mapped drives in letter order; A: and B: are listed only when configured.
QList<DriveInfo> drives();

/// The drive of letter (either case); std::nullopt when it is not mapped. A: and B: are
/// returned even when not configured (removable, not ready, empty hostRoot).
std::optional<DriveInfo> driveInfo(QChar letter);

/// Maps letter onto hostRoot and persists the change in drives.ini. A: and B: are always
/// removable; a capacity of 0 gives them 1,457,664 bytes (other drives: unlimited).
void mapDrive(QChar letter, const QString &hostRoot, bool removable = false, qint64 capacity = 0);

/// Removes the mapping of letter (persisted). A: and B: become "not ready" again.
void unmapDrive(QChar letter);

/// Capacity in bytes of the medium that holds winPath (0 = unlimited); raises 68 for an
/// unmapped drive.
qint64 volumeCapacity(const QString &winPath);

/// Absolute or relative Windows path -> host path (no trailing "/" except for "/").
/// Raises 52 (bad name), 68 (unmapped drive), 71 (removable drive not ready), 76 (too long).
QString toHostPath(const QString &winPath);

/// Host path from outside (command line, drop, file dialog; in host spelling: hostNameOfText()
/// of a path Qt gives) -> Windows path of the drive whose root contains it, the longest
/// matching root winning, Z: otherwise ("C:\X\Y.ZIP", "C:\" for a root), names spelled with
/// stand-ins where Windows cannot spell them (the stand-in of a character that the path holds
/// itself is taken as its UTF-8 bytes). A relative host path is taken relative to the process'
/// working folder. Returns an empty string when no drive holds it (Z: unmapped). Never raises.
QString toWindowsPath(const QString &hostPath);

/// The host path (or name) of the host's bytes, in the program's host spelling (see above):
/// UTF-8 text as it reads, byte stand-ins for the bytes that are not UTF-8 and for the bytes of
/// a stand-in character. encodeHostPath() gives back exactly these bytes.
QString decodeHostPath(QByteArrayView bytes);
/// The bytes the host's calls take for hostPath: each byte stand-in its byte, every other
/// character its UTF-8.
QByteArray encodeHostPath(const QString &hostPath);

/// The host name (or path) of a text that did not come from the host, such as an archive
/// entry's name or a path Qt gives (a file dialog's choice): the one whose bytes are the text's
/// UTF-8, so that a private-use character the text holds is that character on the disk, never
/// the byte or character its code stands for. (Qt reads a name that is not UTF-8 with U+FFFD
/// and its dialogs do not list such files: a U+FFFD from Qt is that character.)
QString hostNameOfText(const QString &text);

/// Opens file on the host file at hostPath (host spelling) by the path's bytes, as QFile::open()
/// would with mode: for reading; for writing (made when missing, emptied); for both (made when
/// missing). QFile::open() on such a path would open another file or none. False when the host
/// refuses; file stays closed then.
bool openHostFile(QFile &file, const QString &hostPath, QIODevice::OpenMode mode);

/// The host path of a local file's URL ("file:///tmp/bad%FF.zip", a drop's), from the bytes it
/// carries percent-encoded, so that a name that is not UTF-8 keeps them (QUrl::toLocalFile()
/// reads them as U+FFFD).
QString hostPathOfUrl(const QUrl &url);

/// The Windows spelling of one host name (stand-ins, see above); empty when it has none (it
/// holds the stand-in of a character itself: only text from elsewhere does).
QString windowsSpelling(const QString &hostName);
/// text with every stand-in of a character replaced by the character it stands for (the byte
/// stand-ins stay): the form of a name or path that is stored or handed to another program, and
/// the host path of a Windows path's names.
QString hostSpelling(const QString &text);
/// True when text holds a stand-in (of a character or of a byte).
bool hasStandIns(const QString &text);
/// A path read back from storage (a settings file, the registry), where it was kept with host
/// names, spelled for Windows again: for a full Windows path ("C:\..."), each name after the
/// drive gets its Windows spelling; any other text, and a path with a name that has none, is
/// returned unchanged.
QString windowsSpellingOfPath(const QString &storedPath);

/// Resolves winPath against the current drive and folder and normalises it: "x.zip" and
/// "sub\x" are relative to the current folder of the current drive, "\x" to the root of the
/// current drive, "C:x" to the current folder of C:. The result has an upper-case drive
/// letter, backslashes, no "." / ".." components and no trailing "\" except for a root ("C:\").
/// Raises 52 (bad name), 68 (relative to an unmapped drive), 76 (result over 259 characters).
/// Does not touch the disk (apart from validating the drive of a drive-relative path).
QString fullWindowsPath(const QString &winPath);

/// fullWindowsPath for a search pattern: the last component may hold the wildcards "*" and "?"
/// ("C:\DL\*.ZIP"); it is kept as given (no trimming of dots, so "*." stays).
QString fullWindowsPattern(const QString &winPath);

/// The drive letter of a full Windows path ("C:\X" -> 'C'), a null QChar when there is none.
QChar driveLetterOf(const QString &winPath);

/// True when winPath is a drive root ("C:\", three characters).
bool isDriveRoot(const QString &winPath);

/// True when name is a valid single component (no bad characters, no device name).
bool isValidFileName(const QString &name);

/// The longest name of one file or folder that the host's file systems take: 255 bytes of its
/// host spelling (UTF-8), as Windows takes 255 characters.
inline constexpr int MaxHostNameBytes = 255;

/// True when name, as one component of a host path, is no longer than MaxHostNameBytes: no file
/// of a longer name can be made, nor a file renamed to it.
bool fitsHostNameLength(const QString &name);

/// VB ChDrive: makes the drive of the first character of drive current ("" does nothing).
/// Raises 68 (not mapped), 71 (not ready), 5 (not a letter).
void ChDrive(const QString &drive);

/// VB ChDir: sets the current folder of the drive that path names (the current drive for a
/// path without one); the current drive does not change. Raises 76 when the folder is missing,
/// 5 for an empty path, plus the errors of toHostPath.
void ChDir(const QString &path);

/// VB CurDir: the current folder of drive (first character; "" = the current drive), e.g.
/// "C:\" or "C:\DOWNLOADS". Raises 68 for an unmapped drive.
QString CurDir(const QString &drive = {});

namespace host {
/// Host file system primitives behind the Windows functions (one implementation per host,
/// WinPathPosix.cpp), on host paths in host spelling; the layers above use them where they hold
/// host paths themselves (the engine's files, identity checks), never QFileInfo on such a path.

/// errno of a failed host call -> VB run-time error number.
int errorNumberFromErrno(int err, int fallback);
/// True when the host says the object is read-only for us: no write permission, or no write
/// bit for its owner (so that the attribute also shows when running as root).
bool isReadOnly(const QString &hostPath);
/// Names in folder (without "." and ".."), unsorted, read without stat calls.
QStringList entryNames(const QString &folder);
/// A host object as one stat call sees it, links followed: exists (a dangling link too),
/// reached (what a link names exists), folder, regular file, read-only (as isReadOnly), size
/// and last modification (milliseconds since the epoch).
struct EntryState {
    bool exists = false;
    bool reached = false;
    bool folder = false;
    bool file = false;
    bool readOnly = false;
    qint64 size = 0;
    qint64 modifiedMs = 0;
};
EntryState entryState(const QString &hostPath);
/// The process' working folder (getcwd), in host spelling.
QString workingFolder();
/// hostPath with every link and "." or ".." resolved (realpath); empty when it does not exist.
QString canonicalPath(const QString &hostPath);
/// Bytes of the regular files below hostRoot (links not followed).
qint64 usedBytes(const QString &hostRoot);
/// True when the object's owner write bit is clear (the Windows read-only attribute proper;
/// Kill and FileCopy refuse such files with 75, while a refusing medium gives 70).
bool hasReadOnlyBit(const QString &hostPath);
/// The entry of folder whose name equals name case-insensitively (the first in name order when
/// several do); empty when none. Reads the folder once, without stat calls.
QString findEntryIgnoringCase(const QString &folder, const QString &name);
/// Free bytes on the host file system that holds hostPath (-1 when unknown).
qint64 freeBytes(const QString &hostPath);
/// Same host object (device and inode).
bool sameFile(const QString &a, const QString &b);
} // namespace host

} // namespace platform
