#pragma once

#include "crypto/CryptorError.h"
#include "crypto/CryptorFormatV3.h"
#include "crypto/CryptorStreams.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

namespace quillery::crypto {

// A single-use reader of messages: any number of update() calls, then one finalData(). The
// encryptors offer the same two calls but cannot fail, so they return bytes directly.
class CryptorType {
public:
    virtual ~CryptorType() = default;

    // Plaintext that the data completes, possibly none yet; or the error that ends the reading.
    virtual Result update(QByteArrayView data) = 0;
    // The rest of the plaintext once the whole message has been checked, or the error.
    virtual Result finalData() = 0;

    // update() then finalData(), joined: the whole plaintext or the first error, never part of it.
    Result decrypt(QByteArrayView data);
};

// A reader that can be chosen by the first bytes of a message.
struct VersionedDecryptorType {
    // How many leading bytes canDecrypt() needs.
    qsizetype prefixSize;
    bool (*canDecrypt)(QByteArrayView prefix);
    std::unique_ptr<CryptorType> (*makeWithPassword)(const QString& password);
};

// What a message is made or read with: a password, or two ready 32-byte keys.
struct Credential {
    enum class Kind { password, keys };

    static Credential fromPassword(const QString& password);
    static Credential fromKeys(QByteArrayView encryptionKey, QByteArrayView hmacKey);

    Credential(const Credential&) = delete;
    Credential& operator=(const Credential&) = delete;
    Credential(Credential&&) = default;
    Credential& operator=(Credential&&) = default;
    ~Credential();

    // The header size and options byte of messages made with this kind of credential.
    qsizetype headerSize() const;
    char optionsByte() const;

    Kind kind = Kind::password;
    QString password;
    QByteArray encryptionKey;
    QByteArray hmacKey;

private:
    Credential() = default;
};

// Reads the body of a version 3 message once its header is known: authenticates header and
// ciphertext, and decrypts the ciphertext as it arrives. The last 32 bytes received are the
// authentication code and are held back.
class DecryptorEngineV3 {
public:
    // The keys must be 32 bytes and the IV 16, else the program stops.
    DecryptorEngineV3(QByteArrayView encryptionKey, QByteArrayView hmacKey, QByteArrayView iv,
                      QByteArrayView header);

    // Plaintext released early, before the message is authenticated.
    QByteArray update(QByteArrayView data);
    // The last plaintext block when the authentication code matches and the ciphertext decrypts.
    Result finalData();

private:
    OverflowingBuffer buffer_;
    HMACV3 hmac_;
    Engine engine_;
};

// Writes one version 3 message: the header comes out first, even when the first call is
// finalData(), and the HMAC covers exactly the bytes handed out before it.
class EncryptorV3 {
public:
    // Fresh random salts and IV. The password must not be empty, else the program stops.
    explicit EncryptorV3(const QString& password);
    // Given salts (8 bytes each) and IV (16 bytes): the same plaintext gives the same message.
    EncryptorV3(const QString& password, QByteArrayView encryptionSalt, QByteArrayView hmacSalt,
                QByteArrayView iv);
    // Two ready 32-byte keys and a fresh random IV.
    EncryptorV3(QByteArrayView encryptionKey, QByteArrayView hmacKey);
    // Two 32-byte keys, a 16-byte IV and the header to put in front; wrong sizes stop the program.
    EncryptorV3(QByteArrayView encryptionKey, QByteArrayView hmacKey, QByteArrayView iv, QByteArrayView header);

    QByteArray update(QByteArrayView data);
    // The last cipher block and the 32-byte authentication code.
    QByteArray finalData();
    // update() then finalData(), joined.
    QByteArray encrypt(QByteArrayView data);

private:
    struct SaltsAndIV;
    struct DerivedKeys;

    EncryptorV3(const QString& password, const SaltsAndIV& saltsAndIV);
    EncryptorV3(const DerivedKeys& keys, QByteArrayView iv, const QByteArray& header);
    EncryptorV3(QByteArrayView encryptionKey, QByteArrayView hmacKey, const QByteArray& iv);

    QByteArray handOut(QByteArray bytes);

    HMACV3 hmac_;
    Engine engine_;
    std::optional<QByteArray> pendingHeader_;
};

// Reads one version 3 message with a password or with two keys.
class DecryptorV3 : public CryptorType {
public:
    explicit DecryptorV3(const QString& password);
    // Both keys must be 32 bytes, else the program stops.
    DecryptorV3(QByteArrayView encryptionKey, QByteArrayView hmacKey);
    ~DecryptorV3() override;

    Result update(QByteArrayView data) override;
    Result finalData() override;

    // Chosen for messages whose first byte is 3.
    static const VersionedDecryptorType versionedType;

private:
    // Checks the header against the credential and derives the keys; nothing when it passes.
    std::optional<Error> startEngine(QByteArrayView header);

    QByteArray buffer_;
    std::unique_ptr<DecryptorEngineV3> decryptorEngine_;
    Credential credential_;
};

} // namespace quillery::crypto
