#include "actions/words/TextActionFilterWords.h"

namespace quillery {

TextActionFilterWords::TextActionFilterWords() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
