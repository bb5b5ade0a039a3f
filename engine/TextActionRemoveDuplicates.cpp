/*
 * Builds the duplicate removal action under its type's display name.
 */
#include "engine/TextActionRemoveDuplicates.h"

namespace quillery {

TextActionRemoveDuplicates::TextActionRemoveDuplicates() : TextAction(TextActionType::removeDuplicates, displayName(TextActionType::removeDuplicates))
{}

} // namespace quillery
