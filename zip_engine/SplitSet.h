#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/// @file
/// Multi-volume ("split") ZIP archives in the PKWARE / Info-ZIP layout.
///
/// A split set named `name.zip` consists of the volumes `name.z01`, `name.z02`, ... and, last,
/// `name.zip` itself. The first volume starts with the spanning signature 0x08074b50. Every
/// central directory record carries the number of the volume its entry starts on (0 = .z01) and
/// the entry's offset relative to the start of that volume; the end records (end of central
/// directory, and when needed the ZIP64 end record and locator) name the last volume and the
/// volume on which the central directory starts. Volume numbers above 99 continue as .z100,
/// .z101, ... The volume suffix follows the case of the `.zip` suffix (`NAME.ZIP` ->
/// `NAME.Z01`); a name without a `.zip` suffix gets `.z01` etc. in place of its last suffix.
///
/// Layout rule when writing: records are never split across volumes. A local header (with its
/// name and extra field), a data descriptor, each central directory record and the block of end
/// records (ZIP64 end record, locator, end record and archive comment) start on a fresh volume
/// when they do not fit into the space left on the current one; only entry data flows from one
/// volume into the next. Info-ZIP's zip writes its sets the same way, and neither 7-Zip nor
/// Info-ZIP's `zip -s 0` reads a set whose records straddle volumes. Hence a volume too small for
/// the largest record is refused (300) rather than split inside a record; the end records also
/// keep the last central record with them when both fit, so the last volume holds central data.
///
/// 7-Zip lists, tests and extracts such a set opened through any of its volumes (`7zz t
/// name.zip` or `name.z01`); Info-ZIP's `zip -s 0 name.zip --out joined.zip` joins it (zip 3.0
/// mis-joins deflated entries spanning three or more volumes, in its own sets as well;
/// `joinSplitSet` has no such limit).
///
/// When reading, no such rule is assumed: the volumes are read as one concatenated stream, so
/// sets whose records straddle volumes (some writers split anywhere) are joined as well.
///
/// Result codes (the engine's codes; the caller turns them into messages):
///   - 0    success
///   - 100  the archive (`.zip`, or the source archive when writing) does not exist; reading: a
///          volume is still missing after `askForDisk` was asked for it three times
///   - 110  the archive or set is not a valid ZIP archive / split set (corrupted, inconsistent)
///   - 150  a volume could not be written because the disk is full (ENOSPC, EDQUOT)
///   - 190  cancelled: `newDisk` / `askForDisk` / `progress` returned false
///   - 300  `volumeSize` below `kMinimumVolumeSize`, or smaller than (4 bytes more than) the
///          largest record: a local header, a central record, or the end records with the
///          archive comment (no specific message)
///   - 400  a file could not be opened, read or written for another reason
///
/// Nothing here throws; every failure is a result code. Partial output is always removed.

namespace zip_engine {

/// Smallest volume size `writeSplitSet` accepts, in bytes.
constexpr qint64 kMinimumVolumeSize = 1024;

/// The host path of volume `diskNumber` of the set whose last volume is `zipHost`:
/// 0 -> `zipHost` itself, n >= 1 -> `name.z0n` (see the naming rule above).
QString splitVolumePath(const QString &zipHost, int diskNumber);

/// True when `zipHost` is the last volume of a split set: its end of central directory record
/// (or ZIP64 end record) says the archive spans more than one disk. False for normal archives,
/// missing files and anything unreadable.
bool isSplitArchive(const QString &zipHost);

/// Converts the finished normal archive `singleArchiveHost` into a split set whose last volume is
/// `targetZipHost` and whose volumes hold at most `volumeSize` bytes each.
///
/// `newDisk(n)` is called before each volume is started: n = 1, 2, ... for .z01, .z02, ... and
/// 0 for the last volume (the .zip); returning false cancels (190). When the whole archive fits
/// into one volume, the result is a normal archive `targetZipHost` (a set of one volume, no
/// spanning signature) and `newDisk(0)` is the only call. `progress(done, total)` reports bytes
/// written out of the source's size and cancels with false (190).
///
/// On any failure or cancel, every volume written by this call is removed. Existing files with
/// the volumes' names are overwritten. `singleArchiveHost` is only read and must not be one of
/// the set's volume names. ZIP64 archives are handled (ZIP64 extra fields are rebuilt for the
/// per-volume offsets, the end records carry the disk numbers).
int writeSplitSet(const QString &singleArchiveHost, const QString &targetZipHost, qint64 volumeSize,
                  const std::function<bool(int diskNumber)> &newDisk,
                  const std::function<bool(qint64 done, qint64 total)> &progress = {});

/// Reads the split set whose last volume is `zipHost` (written by `writeSplitSet`, Info-ZIP
/// `zip -s`, 7-Zip or any PKWARE-style tool) and writes the equivalent normal archive to
/// `outputHost`: the spanning signature dropped, every offset rebased onto the single file, every
/// disk number 0, ZIP64 records written where the joined offsets need them. The entries' bytes
/// are copied unchanged. A normal (one-volume) archive is copied as it is.
///
/// When a volume cannot be opened, `askForDisk(n)` is called (n as for `newDisk`: 1 = .z01;
/// 0 = the .zip): true looks again (the user inserted the disk or placed the file), false cancels
/// (190); a volume still missing after three calls ends the join with 100. `progress(done, total)`
/// reports bytes copied; false cancels (190). On failure the partial output is removed; the set is
/// never modified. Each entry's local header is checked at its joined position; a set whose central
/// directory does not match its volumes gives 110.
int joinSplitSet(const QString &zipHost, const QString &outputHost,
                 const std::function<bool(int diskNumber)> &askForDisk,
                 const std::function<bool(qint64 done, qint64 total)> &progress = {});

/// The host paths of all volumes of the set whose last volume is `zipHost`, in order (.z01 ...
/// .zip), taken from its end record; only `zipHost` for a normal archive; empty when `zipHost`
/// cannot be read. Missing volumes are listed too (by name).
QStringList splitVolumePaths(const QString &zipHost);

} // namespace zip_engine
