/*
 * Builds the line break removal action, named by type, marked as having no options.
 */
#include "engine/TextActionRemoveLineBreaks.h"

namespace quillery {

TextActionRemoveLineBreaks::TextActionRemoveLineBreaks() : TextAction(TextActionType::removeLineBreaks, displayName(TextActionType::removeLineBreaks))
{
    markWithoutOptions(*this);
}

} // namespace quillery
