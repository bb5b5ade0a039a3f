#include "actions/insert/TextActionRepeatText.h"

namespace quillery {

TextActionRepeatText::TextActionRepeatText() : TextAction(TextActionType::repeatText, displayName(TextActionType::repeatText))
{}

} // namespace quillery
