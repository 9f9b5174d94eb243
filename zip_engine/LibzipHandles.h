#pragma once

// Owners of the engine's libzip handles: each is freed when its owner goes out of scope, unless
// released. Not part of the public interface.

#include <zip.h>

#include <memory>

namespace zip_engine {

namespace detail {
struct ZipDiscard {
    void operator()(zip_t *za) const { zip_discard(za); }
};
struct ZipFileClose {
    void operator()(zip_file_t *zf) const { zip_fclose(zf); }
};
struct ZipSourceFree {
    void operator()(zip_source_t *src) const { zip_source_free(src); }
};
} // namespace detail

/// An archive opened through libzip for reading: discarded (never written) at scope end.
using ZipArchivePtr = std::unique_ptr<zip_t, detail::ZipDiscard>;
/// An entry opened through libzip.
using ZipFilePtr = std::unique_ptr<zip_file_t, detail::ZipFileClose>;
/// A libzip source not yet taken by an archive (release() it once zip_open_from_source took it).
using ZipSourcePtr = std::unique_ptr<zip_source_t, detail::ZipSourceFree>;

} // namespace zip_engine
