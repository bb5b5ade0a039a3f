/*
 * Builds the character removal action under its type's display name.
 */
#include "engine/TextActionRemoveCharacters.h"

namespace quillery {

TextActionRemoveCharacters::TextActionRemoveCharacters() : TextAction(TextActionType::removeCharacters, displayName(TextActionType::removeCharacters))
{}

} // namespace quillery
