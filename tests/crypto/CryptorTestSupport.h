#pragma once

// Raw OpenSSL calls that write and check messages of the encrypted-data format independently of
// the engine under test.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>

namespace quillery::test {

inline const unsigned char* ucharData(QByteArrayView bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

inline QByteArray pbkdf2Sha1(const QString& password, QByteArrayView salt)
{
    const QByteArray passwordBytes = password.toUtf8();
    QByteArray key(32, '\0');
    PKCS5_PBKDF2_HMAC(passwordBytes.constData(), int(passwordBytes.size()), ucharData(salt), int(salt.size()), 10000,
                      EVP_sha1(), 32, reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

inline QByteArray hmacSha256(QByteArrayView key, QByteArrayView data)
{
    QByteArray code(32, '\0');
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), int(key.size()), ucharData(data), size_t(data.size()),
         reinterpret_cast<unsigned char*>(code.data()), &length);
    code.truncate(int(length));
    return code;
}

// AES-256-CBC of the whole input; with padding off the input must be whole blocks. Empty on failure.
inline QByteArray aes256Cbc(bool encrypt, QByteArrayView key, QByteArrayView iv, QByteArrayView input,
                            bool padding = true)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray output(input.size() + 32, '\0');
    int written = 0;
    int finalWritten = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, ucharData(key), ucharData(iv), encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), padding ? 1 : 0) != 1
        || EVP_CipherUpdate(context.get(), out, &written, ucharData(input), int(input.size())) != 1
        || EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return {};
    output.truncate(written + finalWritten);
    return output;
}

// A password message around a given ciphertext, authenticated as a correct writer would.
inline QByteArray passwordMessage(const QString& password, QByteArrayView encryptionSalt, QByteArrayView hmacSalt,
                                  QByteArrayView iv, QByteArrayView ciphertext)
{
    QByteArray message("\x03\x01", 2);
    message += encryptionSalt;
    message += hmacSalt;
    message += iv;
    message += ciphertext;
    message += hmacSha256(pbkdf2Sha1(password, hmacSalt), message);
    return message;
}

} // namespace quillery::test
