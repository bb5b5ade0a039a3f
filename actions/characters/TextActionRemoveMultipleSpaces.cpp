/*
 * Collapses runs of spaces through collapseSpaceRuns; the action has no options and ignores the
 * run context, so it never reports a limit.
 */
#include "actions/characters/TextActionRemoveMultipleSpaces.h"

#include "text/CharacterRemoval.h"

namespace quillery {

TextActionRemoveMultipleSpaces::TextActionRemoveMultipleSpaces()
    : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionRemoveMultipleSpaces::transform(const QString& text, const RunContext&)
{
    return collapseSpaceRuns(text);
}

} // namespace quillery
