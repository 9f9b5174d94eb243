#pragma once

// Decoding the entries the engine does not decode itself (AES, methods other than stored and
// deflate) through libzip, so that libzip reads exactly the bytes the engine's own index names.
// Not part of the public interface.

#include "zip_engine/EngineInternal.h"

#include <functional>

namespace zip_engine::detail {

/// Decodes entry `e` of `idx` (read through the descriptor `fd`) with libzip, writing it to
/// `outHost` when not empty. libzip is handed a one-entry archive made of the entry's own
/// bytes and a central record built from the index, never the archive file, so no other end
/// record or directory of the file can make it read other data. The output stops as soon as
/// it passes the entry's size (Corrupt) and is checked against the index's size and CRC-32.
/// `progress(done)` after every piece; false cancels. A file written for an entry that fails
/// is removed.
DecodeStatus decodeThroughLibzip(const ArchiveIndex &idx, const Entry &e, int fd,
                                 const QByteArray &password, const QString &outHost,
                                 const std::function<bool(qint64)> &progress, int &writeErrno);

} // namespace zip_engine::detail
