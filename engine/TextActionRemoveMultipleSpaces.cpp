/*
 * Builds the multiple space removal action under its type's display name, marked as having no
 * options.
 */
#include "engine/TextActionRemoveMultipleSpaces.h"

namespace quillery {

TextActionRemoveMultipleSpaces::TextActionRemoveMultipleSpaces() : TextAction(TextActionType::removeMultipleSpaces, displayName(TextActionType::removeMultipleSpaces))
{
    markWithoutOptions(*this);
}

} // namespace quillery
