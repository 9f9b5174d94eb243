#pragma once

// Large entries compressed in pieces: each piece is an independent deflate stream (no dictionary
// carried across) made by libdeflate; every piece but the last is sealed so that the pieces,
// put one after the other, are a single ordinary deflate stream: the final-block bit of its last
// block is cleared and a byte-aligned empty stored block (00 00 FF FF) follows. Because every
// piece starts on a byte boundary with no history, a reader that knows where the pieces start
// can inflate them on separate threads; the piece index (records::kPieceIndexId) tells it.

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

/// Parses the payload of a piece index field and checks it against the entry: at least two
/// pieces, as many pieces of `pieceSize` as the uncompressed size needs, compressed lengths that
/// are not zero, not longer than deflate makes a piece and add up to the compressed size. nullopt when the payload is not version 1
/// (`damaged` false: the entry is read as one stream) or does not hold (`damaged` true).
std::optional<PieceIndex> parsePieceIndex(const QByteArray &payload, qint64 compressedSize,
                                          qint64 uncompressedSize, bool &damaged);

} // namespace zip_engine::detail
