#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Encrypts or decrypts the text with a password.
class TextActionEncryption : public TextAction {
public:
    TextActionEncryption();
};

} // namespace quillery
