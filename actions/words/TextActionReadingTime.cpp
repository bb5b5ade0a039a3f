#include "actions/words/TextActionReadingTime.h"

namespace quillery {

TextActionReadingTime::TextActionReadingTime() : TextAction(TextActionType::readingTimeCalculator, displayName(TextActionType::readingTimeCalculator))
{}

} // namespace quillery
