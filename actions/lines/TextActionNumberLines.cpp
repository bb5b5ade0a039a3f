#include "actions/lines/TextActionNumberLines.h"

namespace quillery {

TextActionNumberLines::TextActionNumberLines() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
