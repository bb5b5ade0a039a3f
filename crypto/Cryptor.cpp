/*
 * Chooses how to read a message from its first bytes: Decryptor gathers input until a known
 * version's prefix is complete and tests it once. From then on it forwards every byte, the
 * gathered ones first, to the reader that version makes. The free functions run one whole message
 * through EncryptorV3 or Decryptor.
 */
#include "crypto/Cryptor.h"

namespace quillery::crypto {

Decryptor::Decryptor(const QString& password)
    : decryptors_{DecryptorV3::versionedType}, password_(password)
{
}

Decryptor::~Decryptor() = default;

Result Decryptor::update(QByteArrayView data)
{
    if (decryptor_)
        return decryptor_->update(data);

    buffer_ += data;
    std::vector<VersionedDecryptorType> testNow;
    std::vector<VersionedDecryptorType> later;
    for (const VersionedDecryptorType& type : decryptors_)
        (type.prefixSize <= buffer_.size() ? testNow : later).push_back(type);
    decryptors_ = std::move(later);

    for (const VersionedDecryptorType& type : testNow) {
        if (type.canDecrypt(QByteArrayView(buffer_).first(type.prefixSize))) {
            decryptor_ = type.makeWithPassword(password_);
            return decryptor_->update(std::exchange(buffer_, QByteArray()));
        }
    }
    // Nothing is left to wait for and nothing matched, so this and every later call return the
    // error.
    if (decryptors_.empty())
        return Error::unknownHeader;
    return QByteArray();
}

Result Decryptor::finalData()
{
    if (!decryptor_)
        return Error::unknownHeader;
    return decryptor_->finalData();
}

QByteArray encrypt(QByteArrayView data, const QString& password)
{
    return EncryptorV3(password).encrypt(data);
}

Result decrypt(QByteArrayView message, const QString& password)
{
    return Decryptor(password).decrypt(message);
}

} // namespace quillery::crypto
