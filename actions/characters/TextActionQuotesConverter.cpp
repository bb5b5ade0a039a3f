#include "actions/characters/TextActionQuotesConverter.h"

namespace quillery {

TextActionQuotesConverter::TextActionQuotesConverter() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
