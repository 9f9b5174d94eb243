#pragma once

// Reads the block structure of a raw deflate stream (RFC 1951) without producing its bytes: the
// Huffman codes of every block are decoded and the bytes they stand for counted, in about half
// the time zlib's inflate takes. Used to seal a compressed piece (DeflatePieces.h), which needs
// to know where its final block starts and ends.

#include <QtGlobal>

#include <optional>

namespace zip_engine::detail {

/// What a raw deflate stream holds, as walkDeflate() found it.
struct DeflateShape {
    qint64 plainSize = 0;       ///< bytes the stream decodes to
    qint64 finalHeaderBit = -1; ///< bit where the final block's header starts
    qint64 endBit = 0;          ///< bit just after the final block (its end-of-block code)
};

/// Walks the raw deflate stream at `data` (`size` bytes, no history before it) up to the end of
/// its final block. Everything zlib's inflate checks is checked: block types, stored block
/// lengths, the code lengths of each Huffman code (over-subscribed or incomplete codes, repeats,
/// the end-of-block code present), the symbols used, and distances reaching no further back
/// than the bytes decoded so far. Bits are numbered from the first byte's lowest bit. nullopt
/// when the stream is invalid, runs past `size` bytes before its final block ends, or decodes to
/// more than `maxPlain` bytes; bytes after the final block are not looked at.
std::optional<DeflateShape> walkDeflate(const uchar *data, qint64 size, qint64 maxPlain);

} // namespace zip_engine::detail
