#include "actions/numbers/TextActionFormatNumbers.h"

namespace quillery {

TextActionFormatNumbers::TextActionFormatNumbers() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
