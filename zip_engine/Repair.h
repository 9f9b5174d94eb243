#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/// @file
/// Rebuilding a damaged ZIP archive from its local headers.
///
/// The damaged file is scanned for local file headers (signature PK\3\4). Each candidate is
/// checked by reading its data:
///   - sizes in the local header (or its ZIP64 extra field): the data must end where the sizes
///     say; deflated data must inflate to exactly the stated size, to the end of the deflate
///     stream, with the stated CRC-32; stored data must have the stated CRC-32;
///   - streamed entries (flag bit 3, sizes unknown in the local header): deflated data is inflated
///     to the end of its stream, which also tells where the data descriptor starts; stored data is
///     searched for a data descriptor (with or without signature, 32- or 64-bit sizes) whose
///     compressed size matches its position and whose CRC-32 matches the bytes before it.
/// An entry that passes is copied byte for byte (local header, data, data descriptor), and the
/// scan goes on after it (so archives stored inside the archive are not taken apart).
///
/// Entries that cannot be verified without more than we have are copied unverified when their
/// extent is known: encrypted entries (traditional PKWARE or AES; the password is not known here)
/// and methods other than stored and deflate. Their extent comes from the local header sizes, or,
/// for streamed ones, from a data descriptor whose compressed size matches and which is followed
/// by another ZIP record or the end of the file. They are counted in `RepairReport::unverified`.
///
/// Aggressive mode also salvages damaged entries, "keeping what can be read":
///   - a deflate stream that inflates to its end but with the wrong CRC-32 or size is kept as it
///     inflates: the compressed bytes are copied, the CRC-32 and sizes are set to what the stream
///     really holds;
///   - a deflate stream that breaks off (invalid code, or the file ends inside it) is kept as the
///     bytes inflated before the break, compressed anew; the bytes just before the break may
///     already be wrong (a decoder notices damage only some bytes after it);
///   - stored data with the wrong CRC-32 is kept as it is, a stored entry cut off by the end of
///     the file as the bytes that are there, both with the CRC-32 of what is kept;
///   - an entry of which nothing can be read (no byte inflates, or nothing is left) is dropped.
/// Normal mode drops every entry that fails its check. Salvaged entries are marked in the report.
///
/// The central directory of the damaged file, where any of it survives (found through the end
/// record or by scanning for central directory records), supplies what local headers lack:
/// attributes, comments, the creating system; an intact one also its names (with their
/// encoding flag and extra fields, so names read as they did before the damage). The engine's
/// piece index (records::kPieceIndexId) is not kept: it is not checked here, and an entry
/// without it reads as the one stream it is. When an intact
/// central directory (every record the end record announces, at the offset it states) is found,
/// only the entries it lists are recovered, so data of entries that had been deleted is not brought
/// back; otherwise every entry found is recovered. (An end record whose offsets are shifted, as
/// that of an archive stored in the last entry of a damaged archive, does not count as intact.) The
/// archive comment is kept when the end record survives.
///
/// The output is a normal archive (ZIP64 where sizes, offsets or counts need it) that passes
/// `unzip -t`. The input is opened read-only and never modified; partial output is removed on
/// failure or abort. Hostile input cannot make the repair crash or loop: every size is checked
/// against the file, the scan only moves forward, and the checks together read at most 16 times
/// the file's size (plus 256 MiB) before the scan stops, so files packed with overlapping fake
/// headers cannot make the work quadratic. Progress is reported about every megabyte, also while
/// one large entry is checked or copied.
///
/// Result codes:
///   - 0    the output archive was written completely (possibly with fewer entries: see report)
///   - 100  `damagedHost` does not exist
///   - 110  nothing can be recovered (no entry, no intact end record; also an empty file)
///   - 150  the output could not be written because the disk is full
///   - 190  aborted: `progress` returned false
///   - 400  a file could not be opened, read or written for another reason

namespace zip_engine {

/// What a repair found and did.
struct RepairReport {
    int found = 0;      ///< local entries recognised (passed or failed their check)
    int kept = 0;       ///< entries copied unchanged after their check passed
    int unverified = 0; ///< entries copied unchanged without a check (encrypted, other method)
    int salvaged = 0;   ///< aggressive: damaged entries kept with the data that could be read
    int dropped = 0;    ///< damaged entries left out
    QStringList salvagedNames; ///< names as stored ('/' separators, decoded)
    QStringList droppedNames;
    bool centralDirectoryUsed = false;   ///< attributes/comments came from the old directory
    bool centralDirectoryIntact = false; ///< the old central directory was complete
};

/// Rebuilds `damagedHost` into the new archive `outputHost` (see above). `progress(done, total)`
/// reports bytes scanned out of the damaged file's size; returning false aborts (190).
int repairArchive(const QString &damagedHost, const QString &outputHost, bool aggressive,
                  const std::function<bool(qint64 done, qint64 total)> &progress,
                  RepairReport *report = nullptr);

/// The same, reading the damaged archive through `damagedFd`, a descriptor the caller owns
/// (the engine's one descriptor of the archive). `outputHost` must be another file.
int repairArchive(int damagedFd, const QString &outputHost, bool aggressive,
                  const std::function<bool(qint64 done, qint64 total)> &progress,
                  RepairReport *report = nullptr);

} // namespace zip_engine
