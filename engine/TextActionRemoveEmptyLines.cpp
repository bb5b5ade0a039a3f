/*
 * Builds the empty line removal action under its type's display name.
 */
#include "engine/TextActionRemoveEmptyLines.h"

namespace quillery {

TextActionRemoveEmptyLines::TextActionRemoveEmptyLines() : TextAction(TextActionType::removeEmptyLines, displayName(TextActionType::removeEmptyLines))
{}

} // namespace quillery
