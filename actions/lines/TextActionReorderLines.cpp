#include "actions/lines/TextActionReorderLines.h"

namespace quillery {

TextActionReorderLines::TextActionReorderLines() : TextAction(TextActionType::reorderLines, displayName(TextActionType::reorderLines))
{}

} // namespace quillery
