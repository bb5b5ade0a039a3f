/*
 * Helpers shared by the version 3 reader and writer, each a thin wrapper over an OpenSSL call; a
 * failing key derivation or random source ends the program rather than returning.
 */
#include "crypto/CryptorFormatV3.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QtGlobal>

#include <limits>

namespace quillery::crypto {

QByteArray FormatV3::makeKey(const QString& password, QByteArrayView salt)
{
    QByteArray passwordBytes = password.toUtf8();
    QByteArray key(keySize, Qt::Uninitialized);
    const int status = PKCS5_PBKDF2_HMAC(passwordBytes.constData(), int(passwordBytes.size()),
                                         reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()),
                                         pbkdf2Rounds, EVP_sha1(), int(key.size()),
                                         reinterpret_cast<unsigned char*>(key.data()));
    // The UTF-8 copy of the password is erased whether or not the derivation succeeded.
    wipe(passwordBytes);
    if (status != 1)
        qFatal("SECURITY FAILURE: Could not derive secure password (%d)", status);
    return key;
}

QByteArray randomData(qsizetype length)
{
    // RAND_bytes takes an int length.
    Q_ASSERT(length >= 0 && length <= std::numeric_limits<int>::max());
    QByteArray bytes(length, Qt::Uninitialized);
    const int status = RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size()));
    if (status != 1)
        qFatal("SECURITY FAILURE: Could not generate secure random numbers: %d.", status);
    return bytes;
}

bool constantTimeEquals(QByteArrayView trusted, QByteArrayView untrusted)
{
    // A size mismatch seeds a nonzero result that the loop can only keep; the index wraps, so 40
    // untrusted bytes against 32 trusted compare bytes 32 to 39 with trusted 0 to 7 and stay in
    // range.
    unsigned char result = trusted.size() == untrusted.size() ? 0 : 1;
    // Kept apart because the wrap below would divide by zero.
    if (trusted.isEmpty())
        return result == 0 && untrusted.isEmpty();
    // Every untrusted byte is visited whatever the earlier ones held.
    for (qsizetype i = 0; i < untrusted.size(); ++i)
        result |= static_cast<unsigned char>(untrusted[i] ^ trusted[i % trusted.size()]);
    return result == 0;
}

void wipe(QByteArray& secret)
{
    if (!secret.isEmpty())
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    secret.clear();
}

} // namespace quillery::crypto
