#pragma once

#include "engine/TextActionWithOptions.h"

#include <QString>

#include <memory>

namespace quillery {

// Stored as the raw value.
enum class EncryptionOrDecryption : int {
    encryption = 0,
    decryption = 1,
};

struct TextActionEncryptionOptions {
    EncryptionOrDecryption encryptionOrDecryption = EncryptionOrDecryption::encryption;
    // Kept with the workflow, since a stored encryption step must work again when read back.
    // Never logged.
    QString password;
};

// Encrypts the text with a password into Base64 text of an encrypted message, or decrypts such
// text back. Failures are output texts: "-- Give Password --" without a password, "-- Error --"
// for a message that does not decrypt with the password or whose plaintext is not UTF-8, and the
// empty text for empty input or input that is not Base64.
class TextActionEncryption : public TextActionWithOptions<TextActionEncryptionOptions> {
public:
    TextActionEncryption();

    // "EncryptionOrDecryption" (0 or 1) and "Password"; a missing or invalid value keeps the default.
    static std::shared_ptr<TextAction> fromDictionary(const Dictionary& dictionary);

    QString transform(const QString& text, const RunContext& context) override;
    // The base keys plus "Password" and "EncryptionOrDecryption".
    Dictionary toDictionary() const override;
};

} // namespace quillery
