#pragma once

// Password-based encryption of data into self-describing messages (format version 3, see
// CryptorFormatV3.h), and back. Every object here serves one message and is used by one thread.

#include "crypto/CryptorError.h"
#include "crypto/CryptorFormatV3.h"
#include "crypto/CryptorV3.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <vector>

namespace quillery::crypto {

// Writes messages in the current format version.
class Encryptor {
public:
    // Fresh random salts and IV. The password must not be empty, else the program stops.
    explicit Encryptor(const QString& password) : encryptor_(password) {}

    QByteArray update(QByteArrayView data) { return encryptor_.update(data); }
    QByteArray finalData() { return encryptor_.finalData(); }
    QByteArray encrypt(QByteArrayView data) { return encryptor_.encrypt(data); }

private:
    EncryptorV3 encryptor_;
};

// Reads a message of any known format version, chosen by its first bytes. Streaming: update()
// hands out plaintext before the message is authenticated; only decrypt() (or a finalData()
// without error) vouches for it.
class Decryptor : public CryptorType {
public:
    explicit Decryptor(const QString& password);
    ~Decryptor() override;

    Result update(QByteArrayView data) override;
    Result finalData() override;

private:
    std::vector<VersionedDecryptorType> decryptors_;
    QByteArray buffer_;
    std::unique_ptr<CryptorType> decryptor_;
    QString password_;
};

// A new message holding the data, made with the password (which must not be empty) and fresh
// random salts and IV.
QByteArray encrypt(QByteArrayView data, const QString& password);

// The whole plaintext of an authentic message, or the error; never part of the plaintext.
Result decrypt(QByteArrayView message, const QString& password);

} // namespace quillery::crypto
