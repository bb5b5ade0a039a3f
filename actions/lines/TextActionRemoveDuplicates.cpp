#include "actions/lines/TextActionRemoveDuplicates.h"

namespace quillery {

TextActionRemoveDuplicates::TextActionRemoveDuplicates() : TextAction(TextActionType::removeDuplicates, displayName(TextActionType::removeDuplicates))
{}

} // namespace quillery
