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

inline constexpr int kEncryptionOrDecryptionCount = 2;

struct TextActionEncryptionOptions {
    EncryptionOrDecryption encryptionOrDecryption = EncryptionOrDecryption::encryption;
    // Kept with the workflow, since a stored encryption step must work again when read back.
    // Never logged.
    QString password;

    friend bool operator==(const TextActionEncryptionOptions&, const TextActionEncryptionOptions&) = default;

    static constexpr std::tuple fields{
        OptionField{u"EncryptionOrDecryption", &TextActionEncryptionOptions::encryptionOrDecryption,
                    kEncryptionOrDecryptionCount},
        OptionField{u"Password", &TextActionEncryptionOptions::password},
    };
};

// Encrypts the text with a password into Base64 text of an encrypted message, or decrypts such
// text back. Failures are output texts: "-- Give Password --" without a password, "-- Error --"
// for a message that does not decrypt with the password or whose plaintext is not UTF-8, and the
// empty text for empty input or input that is not Base64.
class TextActionEncryption : public TextActionWithOptions<TextActionEncryptionOptions> {
public:
    static constexpr TextActionType kind = TextActionType::encryption;

    TextActionEncryption();

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
