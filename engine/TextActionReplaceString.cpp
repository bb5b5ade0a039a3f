/*
 * Builds the find and replace action under its type's display name.
 */
#include "engine/TextActionReplaceString.h"

namespace quillery {

TextActionReplaceString::TextActionReplaceString() : TextAction(TextActionType::replaceString, displayName(TextActionType::replaceString))
{}

} // namespace quillery
