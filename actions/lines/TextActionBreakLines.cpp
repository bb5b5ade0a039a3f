#include "actions/lines/TextActionBreakLines.h"

namespace quillery {

TextActionBreakLines::TextActionBreakLines() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
