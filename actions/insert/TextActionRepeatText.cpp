#include "actions/insert/TextActionRepeatText.h"

namespace quillery {

TextActionRepeatText::TextActionRepeatText() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
