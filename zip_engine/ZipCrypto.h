#pragma once

// Traditional PKWARE encryption: the three keys, the 12-byte header before an entry's data and
// its check byte. The reader decrypts with it (EntryDecoder.cpp), the writer encrypts (the
// archive writer); neither holds a cipher of its own.

#include <QByteArray>

namespace zip_engine::detail {

/// Bytes of the encryption header in front of an encrypted entry's data.
constexpr qint64 kEncryptionHeaderSize = 12;

/// Traditional PKWARE encryption keys.
struct ZipCrypto {
    quint32 k0 = 305419896u, k1 = 591751049u, k2 = 878082192u;
    explicit ZipCrypto(const QByteArray &password);
    void update(uchar c);
    /// The byte the keys give to combine with the next byte of data.
    uchar keyStreamByte() const;
    uchar decryptByte(uchar c);
    void decrypt(uchar *p, qint64 n);
    uchar encryptByte(uchar plain);
    void encrypt(uchar *p, qint64 n);

    /// The last byte of the decrypted header, which tells a right password: the high byte of
    /// the DOS time for entries with a data descriptor (their CRC was not known when the header
    /// was written), the CRC's high byte otherwise.
    static uchar checkByte(bool descriptor, quint16 dosTime, quint32 crc) {
        return descriptor ? uchar(dosTime >> 8) : uchar(crc >> 24);
    }
};

} // namespace zip_engine::detail
