/*
 * Turns a secret into a marked base64url text sealed with libsodium's secretbox under a per-user
 * key file, and back again. protectSecret loads the key, creating it when missing, then seals the
 * UTF-8 bytes behind a fresh nonce and puts the marker in front. unprotectSecret checks the marker
 * and the alphabet, decodes, checks that the length covers nonce and MAC, loads the key without
 * creating it, and opens the box. Keys live in SecretKey and plaintext in WipedBytes, and both are
 * zeroed when they are destroyed.
 */
#include "platform/DataProtection.h"

#include "platform/HostFile.h"
#include "platform/RuntimeError.h"
#include "platform/WinPath.h"

#include <QByteArray>

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr QLatin1StringView Marker("{BRWPROT1}");
constexpr size_t KeySize = crypto_secretbox_KEYBYTES;
static_assert(KeySize == 32);

bool sodiumReady() {
    // A static local is initialised exactly once, even with several threads; sodium_init returns a
    // negative value only on failure, and that failure is latched and never retried.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

/// The user's key, wiped when it goes out of scope.
struct SecretKey {
    unsigned char bytes[KeySize];
    SecretKey() = default;
    ~SecretKey() { sodium_memzero(bytes, sizeof bytes); }
    // Copies are deleted, so no unwiped duplicate of the key can exist.
    SecretKey(const SecretKey &) = delete;
    SecretKey &operator=(const SecretKey &) = delete;
};

/// A byte buffer that holds plaintext; wiped before it is freed.
struct WipedBytes {
    QByteArray bytes;
    explicit WipedBytes(QByteArray b) : bytes(std::move(b)) {}
    ~WipedBytes() {
        if (!bytes.isEmpty()) {
            sodium_memzero(bytes.data(), size_t(bytes.size()));
        }
    }
    WipedBytes(const WipedBytes &) = delete;
    WipedBytes &operator=(const WipedBytes &) = delete;
};

// Missing is kept apart from Bad so that only a file that does not exist leads to creation; any
// other problem stays Bad.
enum class KeyStatus { Ok, Missing, Bad };

QString keyPath() {
    return prefixPath() + QStringLiteral("/protect.key");
}

/// Reads the whole file: exactly `size` bytes, and nothing after them.
bool readWhole(int fd, unsigned char *out, size_t size) {
    // The second read, one byte at offset size, must return 0, so a file with anything after the
    // key fails.
    int err = 0;
    unsigned char extra;
    return readFully(fd, out, qint64(size), 0, err) == qint64(size) &&
           readFully(fd, &extra, 1, qint64(size), err) == 0;
}

KeyStatus readKey(const QByteArray &path, SecretKey &key) {
    // With O_NOFOLLOW a symbolic link at the key path fails to open with an errno other than
    // ENOENT, so it counts as Bad rather than Missing.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? KeyStatus::Missing : KeyStatus::Bad;
    }
    struct stat st {};
    // Must be a regular file, owned by the effective user and exactly 32 bytes long; a 33-byte
    // file is Bad.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              st.st_size == off_t(KeySize);
    // A key that others could read is tightened rather than given up, which would cost the
    // user every stored secret.
    if (ok && (st.st_mode & 077) != 0) {
        // If the mode cannot be tightened, the key is refused.
        ok = ::fchmod(fd, 0600) == 0;
    }
    ok = ok && readWhole(fd, key.bytes, KeySize);
    ::close(fd);
    return ok ? KeyStatus::Ok : KeyStatus::Bad;
}

/// Creates the key file whole under a temporary name and links it into place: a reader never
/// sees a partial key, and of two programs creating it at once the first link wins.
bool createKey(const QByteArray &path) {
    // The temporary file sits beside the key, so the hard link stays within one filesystem.
    QByteArray temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        return false;
    }
    SecretKey fresh;
    randombytes_buf(fresh.bytes, KeySize);
    // The steps are chained with &&, so a failed step skips the ones after it.
    bool ok =
        ::fchmod(fd, 0600) == 0 && writeFully(fd, fresh.bytes, KeySize) == 0 && ::fsync(fd) == 0;
    // close always runs, and its failure also spoils the result.
    ok = ::close(fd) == 0 && ok;
    // EEXIST means another program linked its key first; this still counts as success, and the
    // later readKey loads that key.
    if (ok && ::link(temp.constData(), path.constData()) != 0 && errno != EEXIST) {
        ok = false;
    }
    ::unlink(temp.constData());
    return ok;
}

KeyStatus loadKey(SecretKey &key, bool create) {
    QByteArray path;
    try {
        // A path that cannot be encoded raises RuntimeError, which is reported as Bad.
        path = encodeHostPath(keyPath());
    } catch (const RuntimeError &) {
        return KeyStatus::Bad;
    }
    KeyStatus status = readKey(path, key);
    if (status == KeyStatus::Missing && create) {
        if (!createKey(path)) {
            return KeyStatus::Bad;
        }
        // Reading again checks the file just written, or the one another program won with, by the
        // same rules.
        status = readKey(path, key);
    }
    return status;
}

} // namespace

bool isProtectedSecret(const QString &stored) {
    return stored.startsWith(Marker);
}

QString protectSecret(const QString &plain) {
    if (!sodiumReady()) {
        raiseError(vberr::PathFileAccessError, QStringLiteral("data protection unavailable"));
    }
    SecretKey key;
    if (loadKey(key, true) != KeyStatus::Ok) {
        raiseError(vberr::PathFileAccessError, keyPath());
    }
    const WipedBytes message(plain.toUtf8());
    // Layout is nonce, then MAC and ciphertext; a 5-byte secret gives 24 + 16 + 5 = 45 bytes.
    QByteArray sealed(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) +
                          message.bytes.size(),
                      '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.bytes.constData()),
                          quint64(message.bytes.size()), nonce, key.bytes);
    // With 45 sealed bytes there are 60 base64url characters after the 10-character marker, and no
    // padding is needed.
    return Marker + QString::fromLatin1(sealed.toBase64(QByteArray::Base64UrlEncoding |
                                                        QByteArray::OmitTrailingEquals));
}

std::optional<QString> unprotectSecret(const QString &stored) {
    if (!isProtectedSecret(stored)) {
        return stored;
    }
    if (!sodiumReady()) {
        return std::nullopt;
    }
    const QString encoded = stored.mid(Marker.size());
    // Only ASCII letters, digits, '-' and '_' pass, so '=' padding, '+', '/' and blanks are all
    // rejected.
    for (QChar c : encoded) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_') {
            return std::nullopt;
        }
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded.toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    const QByteArray &sealed = decoded.decoded;
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Anything under 40 bytes cannot hold nonce and MAC, and this check also keeps the size
    // subtraction below from going negative.
    if (sealed.size() < overhead) {
        return std::nullopt;
    }
    SecretKey key;
    if (loadKey(key, false) != KeyStatus::Ok) {
        return std::nullopt;
    }
    WipedBytes message(QByteArray(sealed.size() - overhead, '\0'));
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    // The length includes the MAC; a wrong key or any altered byte fails authentication.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.bytes.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(sealed.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   key.bytes) != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(message.bytes);
}

} // namespace platform
