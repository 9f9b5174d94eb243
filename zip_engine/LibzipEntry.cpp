#include "zip_engine/LibzipEntry.h"

#include "platform/UniqueFd.h"
#include "platform/WinPath.h"
#include "zip_engine/LibzipHandles.h"
#include "zip_engine/ZipRecords.h"

#include <QFile>

#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_engine::detail {

using namespace records;

namespace {

/// The one-entry archive libzip reads: the entry's bytes from the file, then a directory of
/// its one record and the end record.
struct OneEntryArchive {
    int fd = -1;
    qint64 base = 0;   ///< where the entry's local header starts in the file
    qint64 length = 0; ///< bytes of the entry (header, data, descriptor)
    QByteArray tail;   ///< central record and end record
    qint64 pos = 0;
    zip_error_t error;

    qint64 total() const { return length + tail.size(); }
};

zip_int64_t oneEntrySource(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto *s = static_cast<OneEntryArchive *>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        s->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        auto *out = static_cast<char *>(data);
        const qint64 want = qint64(std::min<zip_uint64_t>(len, zip_uint64_t(s->total() - s->pos)));
        qint64 done = 0;
        while (done < want) {
            const qint64 at = s->pos + done;
            if (at < s->length) {
                const qint64 part = std::min(want - done, s->length - at);
                int err = 0;
                const qint64 n = readFully(s->fd, out + done, part, s->base + at, err);
                if (n != part) { // a read error, or the file ends before the entry does
                    zip_error_set(&s->error, ZIP_ER_READ, n < 0 ? err : EIO);
                    return -1;
                }
                done += n;
            } else {
                const qint64 n = want - done;
                std::memcpy(out + done, s->tail.constData() + (at - s->length), size_t(n));
                done += n;
            }
        }
        s->pos += done;
        return done;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
        if (!st) {
            return -1;
        }
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE;
        st->size = zip_uint64_t(s->total());
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SEEK: {
        const zip_int64_t p = zip_source_seek_compute_offset(
            zip_uint64_t(s->pos), zip_uint64_t(s->total()), data, len, &s->error);
        if (p < 0) {
            return -1;
        }
        s->pos = p;
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return s->pos;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

/// The outcome of an entry that libzip could not open or read: its error code (ZIP_ER_*) as the
/// engine's decode status (anything else than a password, an unsupported method or a CRC is
/// damaged data).
DecodeStatus statusOf(int libzipError) {
    switch (libzipError) {
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
        return DecodeStatus::WrongPassword;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return DecodeStatus::Unsupported;
    case ZIP_ER_CRC:
        return DecodeStatus::BadCrc;
    default:
        return DecodeStatus::Corrupt;
    }
}

/// The one-entry archive of `e`: where its bytes lie in the file (its local header checked) and
/// a directory of its one record.
DecodeStatus buildView(const ArchiveIndex &idx, const Entry &e, int fd, OneEntryArchive &view) {
    view.fd = fd;
    view.base = idx.localPosition(e);
    view.length = e.spanEnd - view.base;
    uchar lh[kLocalHeaderSize];
    LocalFixedFields local;
    int err = 0;
    if (view.length < kLocalHeaderSize ||
        readFully(fd, lh, kLocalHeaderSize, view.base, err) != kLocalHeaderSize ||
        !readLocalFixedFields(lh, local) ||
        local.length() + qint64(e.compressedSize) > view.length) {
        return DecodeStatus::BadHeader;
    }
    CentralEntry c = idx.central(e);
    c.localOffset = 0;
    c.diskStart = 0;
    if (!appendDirectoryAndEnd(view.tail, {c}, view.length, QByteArray())) {
        return DecodeStatus::BadHeader;
    }
    return DecodeStatus::Ok;
}

/// Reads the entry out of libzip, writing it to `out` when open, and checks its size and CRC.
DecodeStatus readEntry(zip_file_t *zf, const Entry &e, const platform::UniqueFd &out,
                       const std::function<bool(qint64)> &progress, int &writeErrno) {
    const qint64 size = qint64(e.uncompressedSize);
    QByteArray buf(256 << 10, Qt::Uninitialized);
    qint64 done = 0;
    quint32 crc = quint32(crc32(0, nullptr, 0));
    for (;;) {
        // One byte more than is left tells an entry that goes on past its size.
        const qint64 want = std::min<qint64>(buf.size(), size - done + 1);
        const zip_int64_t n = zip_fread(zf, buf.data(), zip_uint64_t(want));
        if (n < 0) {
            const int ze = zip_error_code_zip(zip_file_get_error(zf));
            // libzip 1.7.3 checks AE-2 entries against their CRC of 0; their MAC, checked
            // before, has passed when the data came out whole.
            if (ze == ZIP_ER_CRC && e.aesVersion == 2 && done == size) {
                break;
            }
            return statusOf(ze);
        }
        if (n == 0) {
            break;
        }
        if (n > size - done) {
            return DecodeStatus::Corrupt;
        }
        crc = quint32(crc32(crc, reinterpret_cast<const Bytef *>(buf.constData()), uInt(n)));
        if (out.isOpen()) {
            if (const int rc = records::writeFully(out.get(), buf.constData(), n); rc != 0) {
                writeErrno = rc;
                return DecodeStatus::WriteFailed;
            }
        }
        done += n;
        if (progress && !progress(done)) {
            return DecodeStatus::Cancelled;
        }
    }
    if (done != size) {
        return DecodeStatus::Corrupt;
    }
    if (e.aesVersion != 2 && crc != e.crc) {
        return DecodeStatus::BadCrc;
    }
    return DecodeStatus::Ok;
}

/// Gives the file written for an entry that came out whole the entry's time and closes it;
/// removes it when the entry (or the closing) failed.
DecodeStatus closeOutput(platform::UniqueFd &out, const QByteArray &outPath, const Entry &e,
                         DecodeStatus status, int &writeErrno) {
    if (!out.isOpen()) {
        return status;
    }
    if (status == DecodeStatus::Ok) {
        struct timespec times[2];
        times[0].tv_sec = time_t(e.mtimeSecs());
        times[0].tv_nsec = 0;
        times[1] = times[0];
        ::futimens(out.get(), times);
    }
    if (const int err = out.close(); err != 0 && status == DecodeStatus::Ok) {
        writeErrno = err;
        status = DecodeStatus::WriteFailed;
    }
    if (status != DecodeStatus::Ok) {
        ::unlink(outPath.constData());
    }
    return status;
}

} // namespace

DecodeStatus decodeThroughLibzip(const ArchiveIndex &idx, const Entry &e, int fd,
                                 const QByteArray &password, const QString &outHost,
                                 const std::function<bool(qint64)> &progress, int &writeErrno) {
    OneEntryArchive view;
    if (const DecodeStatus st = buildView(idx, e, fd, view); st != DecodeStatus::Ok) {
        return st;
    }
    zip_error_init(&view.error);
    struct ErrorFini {
        zip_error_t &error;
        ~ErrorFini() { zip_error_fini(&error); }
    } viewError{view.error};
    zip_error_t openError;
    zip_error_init(&openError);
    ZipSourcePtr src(zip_source_function_create(oneEntrySource, &view, &openError));
    if (!src) {
        zip_error_fini(&openError);
        return DecodeStatus::Corrupt;
    }
    const ZipArchivePtr za(zip_open_from_source(src.get(), ZIP_RDONLY, &openError));
    zip_error_fini(&openError);
    if (!za) {
        return DecodeStatus::BadHeader;
    }
    src.release(); // the archive owns it now
    const ZipFilePtr zf(
        zip_fopen_index_encrypted(za.get(), 0, 0, e.encrypted() ? password.constData() : nullptr));
    if (!zf) {
        return statusOf(zip_error_code_zip(zip_get_error(za.get())));
    }
    platform::UniqueFd out;
    const QByteArray outPath = platform::encodeHostPath(outHost);
    if (!outHost.isEmpty()) {
        out.reset(::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                         0666));
        if (!out.isOpen()) {
            writeErrno = errno;
            return DecodeStatus::WriteFailed;
        }
    }
    const DecodeStatus status = readEntry(zf.get(), e, out, progress, writeErrno);
    return closeOutput(out, outPath, e, status, writeErrno);
}

} // namespace zip_engine::detail
