/*
 * Builds the accent removal action, named by type, marked as having no options.
 */
#include "engine/TextActionRemoveAccents.h"

namespace quillery {

TextActionRemoveAccents::TextActionRemoveAccents() : TextAction(TextActionType::removeAccents, displayName(TextActionType::removeAccents))
{
    markWithoutOptions(*this);
}

} // namespace quillery
