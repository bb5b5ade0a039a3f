#include "actions/dates/TextActionDateConverter.h"

namespace quillery {

TextActionDateConverter::TextActionDateConverter() : TextAction(TextActionType::dateConverter, displayName(TextActionType::dateConverter))
{}

} // namespace quillery
