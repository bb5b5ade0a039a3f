#include "actions/words/TextActionShuffle.h"

namespace quillery {

TextActionShuffle::TextActionShuffle() : TextAction(TextActionType::shuffle, displayName(TextActionType::shuffle))
{}

} // namespace quillery
