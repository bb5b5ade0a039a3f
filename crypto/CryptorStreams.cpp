/*
 * Streaming pieces of the format on top of OpenSSL: Engine runs AES-256-CBC through one cipher
 * context, HMACV3 keys one HMAC-SHA256 context, and OverflowingBuffer withholds a stream's tail.
 * The contexts are freed by their unique_ptr deleters, and OpenSSL failures stop the program,
 * except a bad last block when decrypting.
 */
#include "crypto/CryptorStreams.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <QtGlobal>

#include <algorithm>

namespace quillery::crypto {

namespace {

constexpr qsizetype kKeySize = 32;
constexpr qsizetype kBlockSize = 16;
// The cipher takes int lengths; larger inputs go through in pieces of this size.
constexpr qsizetype kMaxPiece = qsizetype(1) << 30;

const unsigned char* bytes(QByteArrayView data)
{
    return reinterpret_cast<const unsigned char*>(data.data());
}

} // namespace

void Engine::ContextDeleter::operator()(EVP_CIPHER_CTX* context) const
{
    EVP_CIPHER_CTX_free(context);
}

Engine::Engine(Operation operation, QByteArrayView key, QByteArrayView iv)
    : cryptor_(EVP_CIPHER_CTX_new()), operation_(operation)
{
    // Checked first because EVP_CipherInit_ex reads the key and IV without being told their
    // lengths.
    if (key.size() != kKeySize || iv.size() != kBlockSize)
        qFatal("The cipher needs a 32-byte key and a 16-byte IV");
    if (!cryptor_
        || EVP_CipherInit_ex(cryptor_.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv),
                             operation == Operation::encrypt ? 1 : 0)
               != 1)
        qFatal("The cipher could not be set up");
}

QByteArray Engine::update(QByteArrayView data)
{
    // At most one block more than the input comes out (the block held back from earlier calls).
    QByteArray output(data.size() + kBlockSize, Qt::Uninitialized);
    qsizetype written = 0;
    for (qsizetype offset = 0; offset < data.size(); offset += kMaxPiece) {
        // Each piece's output lands right after what earlier pieces wrote, so the output stays one
        // contiguous run.
        const QByteArrayView piece = data.sliced(offset, std::min(kMaxPiece, data.size() - offset));
        int pieceWritten = 0;
        if (EVP_CipherUpdate(cryptor_.get(), reinterpret_cast<unsigned char*>(output.data()) + written,
                             &pieceWritten, bytes(piece), int(piece.size()))
            != 1)
            qFatal("The cipher failed on a block");
        written += pieceWritten;
    }
    // Trimmed to what the cipher released; decrypting 32 bytes on a fresh context releases only
    // 16.
    output.truncate(written);
    return output;
}

std::optional<QByteArray> Engine::finalData()
{
    QByteArray output(kBlockSize, Qt::Uninitialized);
    int written = 0;
    if (EVP_CipherFinal_ex(cryptor_.get(), reinterpret_cast<unsigned char*>(output.data()), &written) != 1) {
        // A bad block count or padding is expected input when decrypting and is reported;
        // encrypting has no such cause.
        if (operation_ == Operation::encrypt)
            qFatal("The cipher failed on the last block");
        return std::nullopt;
    }
    output.truncate(written);
    return output;
}

void HMACV3::ContextDeleter::operator()(EVP_MAC_CTX* context) const
{
    EVP_MAC_CTX_free(context);
}

HMACV3::HMACV3(QByteArrayView key)
{
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    if (mac) {
        // The context keeps its own reference to the algorithm.
        context_.reset(EVP_MAC_CTX_new(mac));
        EVP_MAC_free(mac);
    }
    // A writable array because the OSSL_PARAM constructor takes a non-const char pointer; length 0
    // lets OpenSSL measure the string.
    char digest[] = OSSL_DIGEST_NAME_SHA2_256;
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    if (!context_ || EVP_MAC_init(context_.get(), bytes(key), size_t(key.size()), parameters) != 1)
        qFatal("HMAC-SHA256 could not be set up");
}

void HMACV3::update(QByteArrayView data)
{
    if (!data.isEmpty() && EVP_MAC_update(context_.get(), bytes(data), size_t(data.size())) != 1)
        qFatal("HMAC-SHA256 failed");
}

QByteArray HMACV3::finalData()
{
    // Room for any digest, then trimmed to the written size, 32 for SHA-256.
    QByteArray code(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    size_t written = 0;
    if (EVP_MAC_final(context_.get(), reinterpret_cast<unsigned char*>(code.data()), &written, size_t(code.size()))
        != 1)
        qFatal("HMAC-SHA256 failed");
    code.truncate(qsizetype(written));
    return code;
}

QByteArray OverflowingBuffer::update(QByteArrayView data)
{
    // Data at least as long as the capacity replaces the whole tail: with capacity 32, 10 held
    // bytes and 40 new, the 10 plus the first 8 new go out and the last 32 are kept.
    if (data.size() >= capacity_) {
        QByteArray released = std::move(buffer_);
        released += data.first(data.size() - capacity_);
        buffer_ = data.last(capacity_).toByteArray();
        return released;
    }
    // Everything still fits within the tail, so nothing is released.
    if (buffer_.size() + data.size() <= capacity_) {
        buffer_ += data;
        return {};
    }
    // Here data is shorter than the capacity, so only held bytes go out: 20 held plus 20 new with
    // capacity 32 release the 8 oldest and keep 32.
    const qsizetype releasedCount = buffer_.size() + data.size() - capacity_;
    QByteArray released = buffer_.first(releasedCount);
    buffer_.remove(0, releasedCount);
    buffer_ += data;
    return released;
}

QByteArray OverflowingBuffer::finalData()
{
    return std::exchange(buffer_, QByteArray());
}

} // namespace quillery::crypto
