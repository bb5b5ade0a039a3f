/*
 * Builds the line deletion action under its type's display name.
 */
#include "engine/TextActionDeleteLines.h"

namespace quillery {

TextActionDeleteLines::TextActionDeleteLines() : TextAction(TextActionType::deleteRows, displayName(TextActionType::deleteRows))
{}

} // namespace quillery
