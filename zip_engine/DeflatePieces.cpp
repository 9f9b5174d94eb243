#include "zip_engine/DeflatePieces.h"

#include "zip_engine/DeflateWalk.h"
#include "zip_engine/ZipRecords.h"

#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace zip_engine::detail {

namespace {

constexpr qint64 kBasePiece = 1 << 20;
constexpr qint64 kMaxPieces = 4096;
constexpr int kIndexHeader = 9; // version, piece size, count
constexpr quint8 kIndexVersion = 1;

} // namespace

int engineThreads() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("BRANNOWAY_ENGINE_THREADS", &ok);
    return ok && n > 0 ? n : qMax(1, QThread::idealThreadCount());
}

bool sealPiece(QByteArray &deflate, qint64 plainSize) {
    if (deflate.isEmpty()) {
        return false;
    }
    auto *data = reinterpret_cast<uchar *>(deflate.data());
    const qint64 bits = qint64(deflate.size()) * 8;
    // The plain bytes are not needed, only where the final block starts and ends.
    const std::optional<DeflateShape> shape = walkDeflate(data, deflate.size(), plainSize);
    if (!shape || shape->plainSize != plainSize || shape->endBit <= bits - 8) {
        return false;
    }
    const qint64 lastHeader = shape->finalHeaderBit;
    const int unused = int(bits - shape->endBit);
    data[lastHeader >> 3] &= uchar(~(1u << (lastHeader & 7)));
    // An empty stored block: three header bits of zero right after the last block, zero bits
    // to the byte boundary, then LEN 0 and NLEN 0xffff.
    data[deflate.size() - 1] &= uchar(0xff >> unused);
    if (unused < 3) {
        deflate.append('\0');
    }
    deflate.append("\x00\x00\xff\xff", 4);
    return true;
}

qint64 pieceSizeFor(qint64 size) {
    const qint64 perPiece = (size + kMaxPieces - 1) / kMaxPieces;
    return std::max(kBasePiece, (perPiece + kBasePiece - 1) / kBasePiece * kBasePiece);
}

QByteArray pieceIndexField(const PieceIndex &index) {
    const qint64 payload = kIndexHeader + 4 * qint64(index.lengths.size());
    if (index.pieceSize <= 0 || index.pieceSize > std::numeric_limits<quint32>::max() ||
        index.lengths.size() < 2 || index.lengths.size() > size_t(kMaxPieces) ||
        payload > std::numeric_limits<quint16>::max()) {
        return {};
    }
    QByteArray field;
    field.reserve(int(4 + payload));
    records::put16(field, records::kPieceIndexId);
    records::put16(field, quint16(payload));
    field.append(char(kIndexVersion));
    records::put32(field, quint32(index.pieceSize));
    records::put32(field, quint32(index.lengths.size()));
    for (const quint32 n : index.lengths) {
        records::put32(field, n);
    }
    return field;
}

std::optional<PieceIndex> parsePieceIndex(const QByteArray &payload, qint64 compressedSize,
                                          qint64 uncompressedSize) {
    const auto *p = reinterpret_cast<const uchar *>(payload.constData());
    if (payload.size() < kIndexHeader || p[0] != kIndexVersion) {
        return std::nullopt;
    }
    PieceIndex index;
    index.pieceSize = records::le32(p + 1);
    const quint32 count = records::le32(p + 5);
    if (index.pieceSize == 0 || count < 2 || count > kMaxPieces ||
        payload.size() != kIndexHeader + 4 * qint64(count) ||
        (uncompressedSize + index.pieceSize - 1) / index.pieceSize != count ||
        uncompressedSize <= index.pieceSize * (count - 1)) {
        return std::nullopt;
    }
    index.lengths.resize(count);
    qint64 total = 0;
    for (quint32 i = 0; i < count; ++i) {
        index.lengths[i] = records::le32(p + kIndexHeader + 4 * i);
        // Deflate grows no piece by more than its stored blocks' headers (5 bytes in 65,535)
        // and the seal: a longer one is not ours, and would only make a reader's buffers large.
        const qint64 plain =
            i + 1 < count ? index.pieceSize : uncompressedSize - index.pieceSize * (count - 1);
        if (index.lengths[i] == 0 || index.lengths[i] > plain + plain / 8192 + 1024) {
            return std::nullopt;
        }
        total += index.lengths[i];
    }
    if (total != compressedSize) {
        return std::nullopt;
    }
    return index;
}

bool inflatePiece(const uchar *data, qint64 size, uchar *out, qint64 plainSize, bool last) {
    const std::optional<DeflateShape> shape = inflateDeflate(
        data, size, out, plainSize, last ? DeflateEnd::FinalBlock : DeflateEnd::EmptyStoredBlock);
    // The last piece's final block ends in its last byte: the entry's data holds nothing after
    // the stream.
    return shape && shape->plainSize == plainSize && (!last || shape->endBit > size * 8 - 8);
}

} // namespace zip_engine::detail
