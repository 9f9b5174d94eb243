/*
 * Implements the traditional PKWARE stream cipher with three 32-bit keys. The password and then
 * every plaintext byte stir the keys through a CRC table and a multiplicative step, and each data
 * byte is XORed with a keystream byte taken from the third key. A cipher object is stateful, so
 * bytes must pass through it in stream order.
 */
#include "zip_engine/ZipCrypto.h"

#include <array>

namespace zip_engine::detail {

namespace {

quint32 crcTable(int i) {
    // Built once on first call; C++ makes this static initialisation thread-safe.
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

uchar ZipCrypto::keyStreamByte() const {
    const quint32 t = (k2 | 2) & 0xffff; // unsigned: the product exceeds int
    return uchar((t * (t ^ 1)) >> 8);
}

uchar ZipCrypto::decryptByte(uchar c) {
    const uchar plain = uchar(c ^ keyStreamByte());
    // Keys advance on the plaintext, not the ciphertext, so encryptByte and decryptByte keep
    // identical key states.
    update(plain);
    return plain;
}

uchar ZipCrypto::encryptByte(uchar plain) {
    const uchar c = uchar(plain ^ keyStreamByte());
    update(plain);
    return c;
}

void ZipCrypto::decrypt(uchar *p, qint64 n) {
    for (qint64 i = 0; i < n; ++i) {
        p[i] = decryptByte(p[i]);
    }
}

void ZipCrypto::encrypt(uchar *p, qint64 n) {
    for (qint64 i = 0; i < n; ++i) {
        p[i] = encryptByte(p[i]);
    }
}

} // namespace zip_engine::detail
