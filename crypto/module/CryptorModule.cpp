// The cipher module: the cipher engine on the cipher library, built apart so that the library
// loads only when a message is made or read.

#include "crypto/Cryptor.h"
#include "crypto/loader/CryptorLoader.h"

#include "base/LoadableModule.h"

namespace quillery::crypto {

namespace {

QByteArray encryptData(QByteArrayView data, const QString& password)
{
    return encrypt(data, password);
}

bool decryptMessage(QByteArrayView message, const QString& password, QByteArray* plaintext, int* errorCode)
{
    Result result = decrypt(message, password);
    if (result.hasError()) {
        *errorCode = int(result.error());
        return false;
    }
    *plaintext = result.takeData();
    return true;
}

constexpr CryptorModuleTable kTable{CryptorModuleTable::kVersion, &encryptData, &decryptMessage};

} // namespace

} // namespace quillery::crypto

QUILLERY_MODULE_ENTRY(quillery::crypto::kTable)
