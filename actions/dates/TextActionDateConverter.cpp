#include "actions/dates/TextActionDateConverter.h"

namespace quillery {

TextActionDateConverter::TextActionDateConverter() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
