/*
 * Strips diacritics from the whole text with removeDiacritics; before that, each run hands the
 * context to the kind's new badge so it can clear.
 */
#include "actions/characters/TextActionRemoveAccents.h"

#include "text/CharacterRemoval.h"

namespace quillery {

TextActionRemoveAccents::TextActionRemoveAccents()
    : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionRemoveAccents::transform(const QString& text, const RunContext& context)
{
    kNewBadge.clearAfterRun(*this, context);
    return removeDiacritics(text);
}

} // namespace quillery
