#include "actions/insert/TextActionInsertText.h"

namespace quillery {

TextActionInsertText::TextActionInsertText() : TextAction(TextActionType::incertText, displayName(TextActionType::incertText))
{}

} // namespace quillery
