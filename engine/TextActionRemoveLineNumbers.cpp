/*
 * Builds the line number removal action under its type's display name.
 */
#include "engine/TextActionRemoveLineNumbers.h"

namespace quillery {

TextActionRemoveLineNumbers::TextActionRemoveLineNumbers() : TextAction(TextActionType::removeLineNumbers, displayName(TextActionType::removeLineNumbers))
{}

} // namespace quillery
