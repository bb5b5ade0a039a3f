#include "actions/formats/TextActionRemoveMarkdown.h"

namespace quillery {

TextActionRemoveMarkdown::TextActionRemoveMarkdown() : TextAction(TextActionType::removeMarkdown, displayName(TextActionType::removeMarkdown))
{}

} // namespace quillery
