#include "actions/numbers/TextActionFormatNumbers.h"

namespace quillery {

TextActionFormatNumbers::TextActionFormatNumbers() : TextAction(TextActionType::formatNumbers, displayName(TextActionType::formatNumbers))
{}

} // namespace quillery
