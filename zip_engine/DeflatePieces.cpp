#include "zip_engine/DeflatePieces.h"

#include "zip_engine/ZipRecords.h"

#include <QThread>
#include <QtGlobal>

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace zip_engine::detail {

namespace {

constexpr qint64 kBasePiece = 1 << 20;
constexpr qint64 kMaxPieces = 4096;
constexpr int kIndexHeader = 9; // version, piece size, count
constexpr quint8 kIndexVersion = 1;

/// The bit where the next block header starts, for an inflate stopped by Z_BLOCK at a block
/// boundary: bits of the last byte taken that inflate has not used yet belong to that header.
qint64 nextHeaderBit(const z_stream &zs, const uchar *start) {
    const qint64 taken = qint64(zs.next_in - start);
    const int unused = zs.data_type & 7;
    return unused ? (taken - 1) * 8 + (8 - unused) : taken * 8;
}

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
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
        return false;
    }
    // The plain bytes are not needed, only the block structure: inflate into one buffer that
    // is rewritten (its window keeps the history it needs).
    thread_local std::unique_ptr<Bytef[]> sink;
    constexpr uInt kSink = 256 << 10;
    if (!sink) {
        sink.reset(new Bytef[kSink]);
    }
    zs.next_in = data;
    zs.avail_in = uInt(deflate.size());
    qint64 lastHeader = -1; // bit of the final block's header
    qint64 header = 0;      // bit of the header of the block being read
    qint64 produced = 0;
    int rc = Z_OK;
    for (;;) {
        if ((data[header >> 3] >> (header & 7)) & 1) {
            lastHeader = header;
        }
        // Up to the end of this block.
        do {
            zs.next_out = sink.get();
            zs.avail_out = kSink;
            rc = inflate(&zs, Z_BLOCK);
            produced += kSink - zs.avail_out;
        } while (rc == Z_OK && !(zs.data_type & 128));
        if (rc != Z_OK || lastHeader >= 0) {
            break;
        }
        header = nextHeaderBit(zs, data);
        if (header >= qint64(deflate.size()) * 8) {
            rc = Z_DATA_ERROR;
            break;
        }
    }
    // The final block: on to its end, where the unused bits of its last byte are told (the
    // call that then ends the stream drops them).
    int unused = -1;
    while (rc == Z_OK) {
        if ((zs.data_type & 128) && (zs.data_type & 64)) {
            unused = zs.data_type & 7;
        }
        zs.next_out = sink.get();
        zs.avail_out = kSink;
        rc = inflate(&zs, Z_BLOCK);
        produced += kSink - zs.avail_out;
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
            break;
        }
    }
    const bool whole =
        rc == Z_STREAM_END && zs.avail_in == 0 && produced == plainSize && unused >= 0;
    inflateEnd(&zs);
    if (!whole || lastHeader < 0) {
        return false;
    }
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
                                          qint64 uncompressedSize, bool &damaged) {
    const auto *p = reinterpret_cast<const uchar *>(payload.constData());
    damaged = false;
    if (payload.isEmpty() || p[0] != kIndexVersion) {
        return std::nullopt;
    }
    damaged = true;
    if (payload.size() < kIndexHeader) {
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
    damaged = false;
    return index;
}

} // namespace zip_engine::detail
