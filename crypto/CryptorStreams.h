#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <openssl/types.h>

#include <memory>
#include <optional>

// The streaming building blocks of the encrypted-data format. Each object serves one message:
// any number of update() calls, then one finalData().
namespace quillery::crypto {

// AES-256 in CBC mode with PKCS#7 padding, handing out whole blocks as they become available.
class Engine {
public:
    enum class Operation { encrypt, decrypt };

    // The key must be 32 bytes and the IV 16, else the program stops.
    Engine(Operation operation, QByteArrayView key, QByteArrayView iv);

    // The whole blocks the data completes. When decrypting, the last block is held back until
    // finalData() for its padding.
    QByteArray update(QByteArrayView data);
    // The last block: padded when encrypting, without its padding when decrypting. Nothing when the
    // decrypted bytes were not a whole number of blocks or their padding is invalid.
    std::optional<QByteArray> finalData();

private:
    struct ContextDeleter {
        void operator()(EVP_CIPHER_CTX* context) const;
    };

    std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> cryptor_;
    Operation operation_;
};

// HMAC-SHA256, keyed at creation.
class HMACV3 {
public:
    explicit HMACV3(QByteArrayView key);

    void update(QByteArrayView data);
    // The 32-byte code of everything given to update().
    QByteArray finalData();

private:
    struct ContextDeleter {
        void operator()(EVP_MAC_CTX* context) const;
    };

    std::unique_ptr<EVP_MAC_CTX, ContextDeleter> context_;
};

// Holds back the last `capacity` bytes of a stream and releases everything before them as soon
// as it is known not to be among them.
class OverflowingBuffer {
public:
    explicit OverflowingBuffer(qsizetype capacity) : capacity_(capacity) {}

    // The bytes that are now known to lie before the last `capacity` bytes.
    QByteArray update(QByteArrayView data);
    // The held bytes (at most `capacity`); empties the buffer.
    QByteArray finalData();

private:
    QByteArray buffer_;
    qsizetype capacity_;
};

} // namespace quillery::crypto
