#include "actions/words/TextActionShuffle.h"

namespace quillery {

TextActionShuffle::TextActionShuffle() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
