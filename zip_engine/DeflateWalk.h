#pragma once

// Reads the block structure of a raw deflate stream (RFC 1951): where its blocks start and end,
// which of them is final, and how many bytes they decode to. walkDeflate() only counts the
// bytes (sealing a compressed piece, DeflatePieces.h, needs to know where its final block starts
// and ends); inflateDeflate() also writes them, and can tell that a stream cut off at a block
// boundary is cut exactly there, which no library's inflate tells (a piece of an entry
// compressed in pieces is decoded on its own only when it provably is that part of the one
// stream).

#include <QtGlobal>

#include <optional>

namespace zip_engine::detail {

/// What a raw deflate stream holds, as walkDeflate() or inflateDeflate() found it.
struct DeflateShape {
    qint64 plainSize = 0;       ///< bytes the stream decodes to
    qint64 finalHeaderBit = -1; ///< bit where the final block's header starts (-1: none)
    qint64 endBit = 0;          ///< bit just after the last block read (its end-of-block code)
};

/// Where a stream given to inflateDeflate() must end.
enum class DeflateEnd {
    /// At the end of its final block; bytes after it are not looked at.
    FinalBlock,
    /// Exactly at the end of the data, which must be the end of an empty stored block (LEN 0,
    /// NLEN 0xffff: the marker a sync flush leaves) that is not final; no block before it is
    /// final either. The stream then goes on in another block, in bytes not given.
    EmptyStoredBlock
};

/// Walks the raw deflate stream at `data` (`size` bytes, no history before it) up to the end of
/// its final block. Everything zlib's inflate checks is checked: block types, stored block
/// lengths, the code lengths of each Huffman code (over-subscribed or incomplete codes, repeats,
/// the end-of-block code present), the symbols used, and distances reaching no further back
/// than the bytes decoded so far. Bits are numbered from the first byte's lowest bit. nullopt
/// when the stream is invalid, runs past `size` bytes before its final block ends, or decodes to
/// more than `maxPlain` bytes; bytes after the final block are not looked at.
std::optional<DeflateShape> walkDeflate(const uchar *data, qint64 size, qint64 maxPlain);

/// Decodes the raw deflate stream at `data` (`size` bytes, no history before it) into `out`
/// (room for `maxPlain` bytes), with the checks of walkDeflate() and the end `end` asks for.
/// A distance reaching before the first byte decoded is an error here, so a stream that relies
/// on bytes before it is refused, never decoded against a history it does not have. nullopt
/// when the stream is invalid, does not end as `end` says, or decodes to more than `maxPlain`
/// bytes (what `out` holds then is undefined).
std::optional<DeflateShape> inflateDeflate(const uchar *data, qint64 size, uchar *out,
                                           qint64 maxPlain, DeflateEnd end);

} // namespace zip_engine::detail
