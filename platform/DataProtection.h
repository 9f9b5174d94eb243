#pragma once

#include <QString>

#include <optional>

namespace platform {

/**
 * The per-user data-protection service: keeps a secret (the stored password) in a printable
 * form that only the same user on the same machine can turn back into the secret.
 *
 * The secret is encrypted and authenticated with libsodium's secretbox (XSalsa20-Poly1305)
 * under a random 32-byte key of the user, kept in <prefix>/protect.key. The key file is created
 * on first use with mode 0600 (created whole under a temporary name and then linked into place,
 * so two programs starting at once agree on one key); a key file that others may read is
 * tightened back to 0600 when the user owns it, and refused otherwise.
 *
 * Stored form: "{BRWPROT1}" followed by base64url (no padding) of nonce || ciphertext, with a
 * fresh random nonce for every call, so protecting the same secret twice gives two different
 * texts. The marker, with its braces and digit, does not occur at the start of a password by
 * accident; any text that does not start with it is a plain value.
 *
 * The secret is encoded as UTF-8 before encryption; plaintext copies made here are wiped
 * (sodium_memzero) before they are freed. The library is initialised once, on first use, from
 * any thread.
 */

/**
 * The protected, printable form of plain.
 * @throws RuntimeError PathFileAccessError (75) when the key file cannot be created or read
 *         (prefix not writable, key file damaged or owned by someone else); nothing is returned
 *         then, so a secret is never stored unprotected by mistake.
 */
QString protectSecret(const QString &plain);

/**
 * The secret held by stored.
 * - A protected value (isProtectedSecret) that decrypts and authenticates under the user's key
 *   gives the secret.
 * - A protected value that does not (altered, truncated, made under another user's key, or the
 *   key file is missing or unreadable) gives std::nullopt; the caller turns that into an empty
 *   password. A missing key file is not created here.
 * - Any other text is a plain value and is returned unchanged.
 */
std::optional<QString> unprotectSecret(const QString &stored);

/// True when stored has the protected form's marker (it may still fail to decrypt).
bool isProtectedSecret(const QString &stored);

} // namespace platform
