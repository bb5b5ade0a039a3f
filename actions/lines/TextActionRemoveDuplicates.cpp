#include "actions/lines/TextActionRemoveDuplicates.h"

namespace quillery {

TextActionRemoveDuplicates::TextActionRemoveDuplicates() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
