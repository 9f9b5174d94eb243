#include "zip_engine/EngineInternal.h"

#include <QFile>

#include <array>

#include <libdeflate.h>
#include <zlib.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip_engine::detail {

using namespace records;

namespace {

quint32 crcTable(int i) {
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    return table[size_t(i)];
}

// Entries up to this size are decoded in one piece with libdeflate; larger ones stream.
constexpr qint64 kWholeLimit = 8 << 20;
constexpr qint64 kStreamChunk = 256 << 10;

struct Output {
    int fd = -1;
    int err = 0;
    bool write(const char *p, qint64 n) {
        if (fd < 0) {
            return true;
        }
        while (n > 0) {
            const ssize_t w = ::write(fd, p, size_t(n));
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                err = errno;
                return false;
            }
            p += w;
            n -= w;
        }
        return true;
    }
};

struct TlsInflater {
    libdeflate_decompressor *d = nullptr;
    ~TlsInflater() {
        if (d) {
            libdeflate_free_decompressor(d);
        }
    }
};
thread_local TlsInflater tlsInflater;

libdeflate_decompressor *inflater() {
    if (!tlsInflater.d) {
        tlsInflater.d = libdeflate_alloc_decompressor();
    }
    return tlsInflater.d;
}

} // namespace

ZipCrypto::ZipCrypto(const QByteArray &password) {
    for (char c : password) {
        update(uchar(c));
    }
}

void ZipCrypto::update(uchar c) {
    k0 = crcTable(int((k0 ^ c) & 0xff)) ^ (k0 >> 8);
    k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
    k2 = crcTable(int((k2 ^ (k1 >> 24)) & 0xff)) ^ (k2 >> 8);
}

uchar ZipCrypto::decryptByte(uchar c) {
    const quint32 t = (k2 | 2) & 0xffff; // unsigned: the product exceeds int
    const uchar plain = uchar(c ^ uchar((t * (t ^ 1)) >> 8));
    update(plain);
    return plain;
}

void ZipCrypto::decrypt(uchar *p, qint64 n) {
    for (qint64 i = 0; i < n; ++i) {
        p[i] = decryptByte(p[i]);
    }
}

void decodeEntry(DecodeJob &job) {
    const Entry &e = *job.entry;
    const CentralEntry &r = e.record;
    job.status = DecodeStatus::Ok;
    job.progress = 0;
    if (e.aes || (r.flags & 0x40) || (r.method != 0 && r.method != 8)) {
        job.status = DecodeStatus::Unsupported;
        return;
    }
    HostFile in;
    if (!in.openRead(job.archiveHost)) {
        job.status = DecodeStatus::Corrupt;
        return;
    }
    uchar lh[kLocalHeaderSize];
    const qint64 lpos = qint64(r.localOffset) + job.delta;
    if (!in.readAt(lpos, lh, kLocalHeaderSize) || le32(lh) != kLocalSig) {
        job.status = DecodeStatus::Corrupt;
        return;
    }
    qint64 pos = lpos + kLocalHeaderSize + le16(lh + 26) + le16(lh + 28);
    qint64 csize = qint64(r.compressedSize);
    if (csize < 0 || pos + csize > in.size()) {
        job.status = DecodeStatus::Corrupt;
        return;
    }
    std::unique_ptr<ZipCrypto> crypto;
    if (e.encrypted()) {
        if (csize < 12) {
            job.status = DecodeStatus::Corrupt;
            return;
        }
        uchar head[12];
        if (!in.readAt(pos, head, 12)) {
            job.status = DecodeStatus::Corrupt;
            return;
        }
        crypto = std::make_unique<ZipCrypto>(job.password);
        crypto->decrypt(head, 12);
        const uchar check = (r.flags & 8) ? uchar(r.time >> 8) : uchar(r.crc >> 24);
        if (head[11] != check && head[11] != uchar(r.crc >> 24)) {
            job.status = DecodeStatus::WrongPassword;
            return;
        }
        pos += 12;
        csize -= 12;
    }

    Output out;
    QByteArray outPath;
    if (!job.outputHost.isEmpty()) {
        outPath = QFile::encodeName(job.outputHost);
        out.fd = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                        0666);
        if (out.fd < 0) {
            job.status = DecodeStatus::WriteFailed;
            job.writeErrno = errno;
            return;
        }
    }
    auto fail = [&](DecodeStatus s) {
        job.status = s;
        if (s == DecodeStatus::WriteFailed) {
            job.writeErrno = out.err;
        }
        if (out.fd >= 0) {
            ::close(out.fd);
            out.fd = -1;
            ::unlink(outPath.constData());
        }
    };
    const qint64 usize = qint64(r.uncompressedSize);
    quint32 crc = 0;

    if (csize <= kWholeLimit && usize <= kWholeLimit) {
        QByteArray comp(csize, Qt::Uninitialized);
        if (!in.readAt(pos, comp.data(), csize)) {
            return fail(DecodeStatus::Corrupt);
        }
        if (crypto) {
            crypto->decrypt(reinterpret_cast<uchar *>(comp.data()), csize);
        }
        if (r.method == 0) {
            if (csize != usize) {
                return fail(DecodeStatus::Corrupt);
            }
            crc = quint32(libdeflate_crc32(0, comp.constData(), size_t(csize)));
            if (!out.write(comp.constData(), csize)) {
                return fail(DecodeStatus::WriteFailed);
            }
        } else {
            QByteArray plain(qMax<qint64>(usize, 1), Qt::Uninitialized);
            size_t actual = 0;
            const auto rc = libdeflate_deflate_decompress(
                inflater(), comp.constData(), size_t(csize), plain.data(), size_t(usize), &actual);
            if (rc != LIBDEFLATE_SUCCESS || qint64(actual) != usize) {
                return fail(DecodeStatus::Corrupt);
            }
            crc = quint32(libdeflate_crc32(0, plain.constData(), actual));
            if (!out.write(plain.constData(), usize)) {
                return fail(DecodeStatus::WriteFailed);
            }
        }
        job.progress = usize;
    } else {
        QByteArray comp(kStreamChunk, Qt::Uninitialized);
        QByteArray plain(kStreamChunk, Qt::Uninitialized);
        qint64 left = csize;
        qint64 done = 0;
        z_stream zs{};
        const bool deflated = r.method == 8;
        if (deflated && inflateInit2(&zs, -MAX_WBITS) != Z_OK) {
            return fail(DecodeStatus::Corrupt);
        }
        bool ended = !deflated;
        DecodeStatus status = DecodeStatus::Ok;
        while (left > 0 && status == DecodeStatus::Ok) {
            if (job.cancel && job.cancel->load(std::memory_order_relaxed)) {
                status = DecodeStatus::Cancelled;
                break;
            }
            const qint64 n = std::min<qint64>(left, kStreamChunk);
            if (!in.readAt(pos, comp.data(), n)) {
                status = DecodeStatus::Corrupt;
                break;
            }
            pos += n;
            left -= n;
            if (crypto) {
                crypto->decrypt(reinterpret_cast<uchar *>(comp.data()), n);
            }
            if (!deflated) {
                crc = quint32(libdeflate_crc32(crc, comp.constData(), size_t(n)));
                if (!out.write(comp.constData(), n)) {
                    status = DecodeStatus::WriteFailed;
                }
                done += n;
                job.progress = done;
                continue;
            }
            zs.next_in = reinterpret_cast<Bytef *>(comp.data());
            zs.avail_in = uInt(n);
            while (zs.avail_in > 0 && !ended) {
                zs.next_out = reinterpret_cast<Bytef *>(plain.data());
                zs.avail_out = uInt(plain.size());
                const int zr = inflate(&zs, Z_NO_FLUSH);
                if (zr != Z_OK && zr != Z_STREAM_END && zr != Z_BUF_ERROR) {
                    status = DecodeStatus::Corrupt;
                    break;
                }
                const qint64 got = plain.size() - zs.avail_out;
                crc = quint32(libdeflate_crc32(crc, plain.constData(), size_t(got)));
                if (!out.write(plain.constData(), got)) {
                    status = DecodeStatus::WriteFailed;
                    break;
                }
                done += got;
                job.progress = done;
                if (zr == Z_STREAM_END) {
                    ended = true;
                } else if (zr == Z_BUF_ERROR && got == 0) {
                    break;
                }
            }
            // Output left inside zlib after the input is used up.
            while (deflated && !ended && status == DecodeStatus::Ok && zs.avail_in == 0 &&
                   left == 0) {
                zs.next_out = reinterpret_cast<Bytef *>(plain.data());
                zs.avail_out = uInt(plain.size());
                const int zr = inflate(&zs, Z_NO_FLUSH);
                const qint64 got = plain.size() - zs.avail_out;
                crc = quint32(libdeflate_crc32(crc, plain.constData(), size_t(got)));
                if (!out.write(plain.constData(), got)) {
                    status = DecodeStatus::WriteFailed;
                }
                done += got;
                if (zr == Z_STREAM_END) {
                    ended = true;
                } else if (got == 0) {
                    break;
                }
            }
        }
        if (deflated) {
            inflateEnd(&zs);
        }
        if (status == DecodeStatus::Ok && (!ended || done != usize)) {
            status = DecodeStatus::Corrupt;
        }
        if (status != DecodeStatus::Ok) {
            return fail(status);
        }
    }
    if (crc != r.crc) {
        return fail(DecodeStatus::BadCrc);
    }
    if (out.fd >= 0) {
        if (job.applyAttributes) {
            const int system = r.versionMadeBy >> 8;
            const quint32 mode = r.externalAttributes >> 16;
            mode_t perm = 0666 & ~mode_t(022);
            if ((system == 3 || system == 19) && (mode & 0777)) {
                perm = mode_t(mode & 0777) | 0600;
            }
            if (r.externalAttributes & 1) { // read-only
                perm &= ~mode_t(0222);
            }
            ::fchmod(out.fd, perm);
            const qint64 secs = e.mtimeSecs();
            struct timespec times[2];
            times[0].tv_sec = time_t(secs);
            times[0].tv_nsec = 0;
            times[1] = times[0];
            ::futimens(out.fd, times);
        }
        if (::close(out.fd) != 0) {
            out.err = errno;
            out.fd = -1;
            ::unlink(outPath.constData());
            job.status = DecodeStatus::WriteFailed;
            job.writeErrno = out.err;
            return;
        }
    }
}

} // namespace zip_engine::detail
