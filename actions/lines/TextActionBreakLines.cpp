#include "actions/lines/TextActionBreakLines.h"

namespace quillery {

TextActionBreakLines::TextActionBreakLines() : TextAction(TextActionType::breakLines, displayName(TextActionType::breakLines))
{}

} // namespace quillery
