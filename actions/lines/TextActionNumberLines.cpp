#include "actions/lines/TextActionNumberLines.h"

namespace quillery {

TextActionNumberLines::TextActionNumberLines() : TextAction(TextActionType::numberLines, displayName(TextActionType::numberLines))
{}

} // namespace quillery
