#include "actions/insert/TextActionInsertText.h"

namespace quillery {

TextActionInsertText::TextActionInsertText() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
