#include "actions/formats/TextActionRemoveMarkdown.h"

namespace quillery {

TextActionRemoveMarkdown::TextActionRemoveMarkdown() : TextAction(kind, displayName(kind))
{}

} // namespace quillery
