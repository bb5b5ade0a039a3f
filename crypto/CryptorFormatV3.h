#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace quillery::crypto {

// Version 3 of the encrypted-data format. A message made with a password is
//
//   3 | 1 | encryption salt (8) | HMAC salt (8) | IV (16) | ciphertext (n) | HMAC (32)
//
// and one made with two ready keys is
//
//   3 | 0 | IV (16) | ciphertext (n) | HMAC (32)
//
// The ciphertext is AES-256-CBC with PKCS#7 padding (n a positive multiple of 16); the HMAC is
// HMAC-SHA256 over every byte before it. There is no length field.
struct FormatV3 {
    static constexpr char version = 3;
    static constexpr char passwordOptions = 1;
    static constexpr char keyOptions = 0;
    static constexpr qsizetype keySize = 32;
    static constexpr qsizetype saltSize = 8;
    static constexpr qsizetype ivSize = 16;
    static constexpr qsizetype hmacSize = 32;
    static constexpr qsizetype passwordHeaderSize = 1 + 1 + saltSize + saltSize + ivSize;
    static constexpr qsizetype keyHeaderSize = 1 + 1 + ivSize;
    static constexpr int pbkdf2Rounds = 10000;

    // PBKDF2-HMAC-SHA1 of the password's UTF-8 bytes (not normalised) with the salt: a 32-byte key.
    // Stops the program when the derivation fails: no message is made or read with a key that
    // was not derived.
    static QByteArray makeKey(const QString& password, QByteArrayView salt);
};

// n bytes from the system's secure random source. Stops the program when the source fails.
QByteArray randomData(qsizetype length);

// Compares a computed authentication code (trusted) with a received one (untrusted) in a time that
// depends only on the untrusted length, never on where the first difference lies.
bool constantTimeEquals(QByteArrayView trusted, QByteArrayView untrusted);

// Overwrites secret bytes before their storage is released.
void wipe(QByteArray& secret);

} // namespace quillery::crypto
