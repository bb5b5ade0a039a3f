#pragma once

// Encrypted messages through the cipher module (libquillery-crypto.so), which holds the cipher
// engine on the cipher library and is loaded the first time a message is made or read: programs
// that never encrypt never load the library. A module that cannot be loaded is a ModuleError.

#include "base/LoadableModule.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillery::crypto {

// A message, or why the module could not make one.
struct EncryptedMessage {
    QByteArray message;
    std::optional<ModuleError> error;
};

// The plaintext of an authentic message; else errorCode (as the engine's crypto::Error codes) or
// the module's error.
struct DecryptedMessage {
    std::optional<QByteArray> plaintext;
    int errorCode = 0;
    std::optional<ModuleError> error;
};

// As crypto::encrypt(): a new message holding the data, made with the password (which must not be
// empty) and fresh random salts and IV.
[[nodiscard]] EncryptedMessage encryptThroughModule(QByteArrayView data, const QString& password);
// As crypto::decrypt(): the whole plaintext of an authentic message, never part of it.
[[nodiscard]] DecryptedMessage decryptThroughModule(QByteArrayView message, const QString& password);

// The module's table; the loader and the module use it.
struct CryptorModuleTable {
    static constexpr int kVersion = 1;
    int version;
    QByteArray (*encrypt)(QByteArrayView data, const QString& password);
    // True with the plaintext, else false with the error's code.
    bool (*decrypt)(QByteArrayView message, const QString& password, QByteArray* plaintext, int* errorCode);
};

inline constexpr char kCryptorModuleFileName[] = "libquillery-crypto.so";

} // namespace quillery::crypto
