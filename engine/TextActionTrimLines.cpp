/*
 * Constructs the trim-lines action under its kind's fixed display name.
 */
#include "engine/TextActionTrimLines.h"

namespace quillery {

TextActionTrimLines::TextActionTrimLines() : TextAction(TextActionType::trimLines, displayName(TextActionType::trimLines))
{}

} // namespace quillery
