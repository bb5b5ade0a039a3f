/*
 * Builds the encryption text action from its type and that type's display name.
 */
#include "formats/TextActionEncryption.h"

namespace quillery {

TextActionEncryption::TextActionEncryption() : TextAction(TextActionType::encryption, displayName(TextActionType::encryption))
{}

} // namespace quillery
