#include "actions/words/TextActionReadingTime.h"

namespace quillery {

TextActionReadingTime::TextActionReadingTime() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
