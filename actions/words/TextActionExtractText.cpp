#include "actions/words/TextActionExtractText.h"

namespace quillery {

TextActionExtractText::TextActionExtractText() : TextAction(TextActionType::extractText, displayName(TextActionType::extractText))
{}

} // namespace quillery
