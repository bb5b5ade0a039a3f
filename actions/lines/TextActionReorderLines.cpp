#include "actions/lines/TextActionReorderLines.h"

namespace quillery {

TextActionReorderLines::TextActionReorderLines() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
