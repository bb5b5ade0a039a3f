#include "actions/formats/TextActionRemoveHTML.h"

namespace quillery {

TextActionRemoveHTML::TextActionRemoveHTML() : TextAction(TextActionType::removeHTML, displayName(TextActionType::removeHTML))
{
    markWithoutOptions(*this);
}

} // namespace quillery
