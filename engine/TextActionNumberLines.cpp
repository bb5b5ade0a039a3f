/*
 * Builds the line numbering action under its type's display name.
 */
#include "engine/TextActionNumberLines.h"

namespace quillery {

TextActionNumberLines::TextActionNumberLines() : TextAction(TextActionType::numberLines, displayName(TextActionType::numberLines))
{}

} // namespace quillery
