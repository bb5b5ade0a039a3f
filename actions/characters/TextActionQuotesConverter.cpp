#include "actions/characters/TextActionQuotesConverter.h"

namespace quillery {

TextActionQuotesConverter::TextActionQuotesConverter() : TextAction(TextActionType::quotesConverter, displayName(TextActionType::quotesConverter))
{}

} // namespace quillery
