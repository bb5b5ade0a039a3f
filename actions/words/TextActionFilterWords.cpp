#include "actions/words/TextActionFilterWords.h"

namespace quillery {

TextActionFilterWords::TextActionFilterWords() : TextAction(TextActionType::filterWords, displayName(TextActionType::filterWords))
{}

} // namespace quillery
