#pragma once

// Large entries compressed in pieces: each piece is an independent deflate stream (no dictionary
// carried across) made by libdeflate; every piece but the last is sealed so that the pieces,
// put one after the other, are a single ordinary deflate stream: the final-block bit of its last
// block is cleared and a byte-aligned empty stored block (00 00 FF FF) follows. Because every
// piece starts on a byte boundary at a block boundary with no history, a reader that knows where
// the pieces start can inflate them on separate threads; the piece index (records::kPieceIndexId)
// tells it. The index is only a hint: a reader uses it for a piece only when that piece's own
// decoding shows it to be its part of the one stream (inflatePiece()).

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace zip_engine::detail {

/// Worker threads of the engine: BRANNOWAY_ENGINE_THREADS when set to a positive number,
/// otherwise one per core.
int engineThreads();

/// Clears the final-block bit of the last block of the raw deflate stream `deflate` (which must
/// inflate to exactly `plainSize` bytes and end there) and appends the empty stored block that
/// brings the stream to a byte boundary. False when the stream does not inflate as described.
bool sealPiece(QByteArray &deflate, qint64 plainSize);

/// Uncompressed size of each piece of an entry of `size` bytes compressed in pieces: 1 MiB, more
/// for entries above 4 GiB, so that no entry has more than 4,096 pieces.
qint64 pieceSizeFor(qint64 size);

/// Where the pieces of an entry start.
struct PieceIndex {
    qint64 pieceSize = 0;         ///< uncompressed bytes of every piece but the last
    std::vector<quint32> lengths; ///< compressed bytes of each piece, in order
};

/// The whole extra field (id, length, payload) recording `index`; empty when it cannot be
/// represented (a piece size or count out of range).
QByteArray pieceIndexField(const PieceIndex &index);

/// Parses the payload of a piece index field and checks it against the entry: version 1, at
/// least two pieces, as many pieces of `pieceSize` as the uncompressed size needs, compressed
/// lengths that are not zero, not longer than deflate makes a piece and add up to the
/// compressed size. nullopt for any other payload: the caller then reads the entry as one
/// stream, as every other reader does.
std::optional<PieceIndex> parsePieceIndex(const QByteArray &payload, qint64 compressedSize,
                                          qint64 uncompressedSize);

/// Decodes one piece of an entry compressed in pieces (`size` bytes at `data`) into `out`,
/// `plainSize` bytes, when the decoding shows that the piece is exactly its part of the entry's
/// one deflate stream, as a reader of the whole stream would decode it: a piece but the last
/// ends exactly after an empty stored block that is not final (the seal), on a block boundary,
/// with no final block before it, so that the next piece starts where a block starts; the last
/// piece ends with its final block, in its last byte. Each must decode to exactly `plainSize`
/// bytes and refer to no byte before its start (a piece that does, even one a whole-stream
/// reader would decode fine, is refused: decoded alone it has no such bytes). False otherwise
/// (what `out` holds then is undefined): the caller reads the entry from this piece on as one
/// stream. Checking the last bytes of a piece is not enough: bytes 00 00 FF FF may lie inside a
/// block, and only the walk from the piece's start tells where its blocks end.
bool inflatePiece(const uchar *data, qint64 size, uchar *out, qint64 plainSize, bool last);

} // namespace zip_engine::detail
