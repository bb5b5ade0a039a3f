/*
 * Loads the cipher module the first time a message is made or read, then passes each call to its
 * table. A module that could not be loaded yields its ModuleError and no message.
 */
#include "crypto/loader/CryptorLoader.h"

namespace quillery::crypto {

namespace {

const ModuleEntry<CryptorModuleTable>& cryptorModule()
{
    // A function-local static loads the module once, even under concurrent first calls; a failed
    // load is kept too, so later calls get the same error without retrying.
    static const ModuleEntry<CryptorModuleTable> entry =
        loadModuleEntry<CryptorModuleTable>(QString::fromLatin1(kCryptorModuleFileName));
    return entry;
}

} // namespace

EncryptedMessage encryptThroughModule(QByteArrayView data, const QString& password)
{
    const ModuleEntry<CryptorModuleTable>& module = cryptorModule();
    if (!module.table)
        return {QByteArray(), module.error};
    return {module.table->encrypt(data, password), std::nullopt};
}

DecryptedMessage decryptThroughModule(QByteArrayView message, const QString& password)
{
    const ModuleEntry<CryptorModuleTable>& module = cryptorModule();
    if (!module.table)
        return {std::nullopt, 0, module.error};
    QByteArray plaintext;
    int errorCode = 0;
    // On false, only the engine's error code is set and no ModuleError is given.
    if (!module.table->decrypt(message, password, &plaintext, &errorCode))
        return {std::nullopt, errorCode, std::nullopt};
    return {std::move(plaintext), 0, std::nullopt};
}

} // namespace quillery::crypto
