/*
 * Runs the no-option Remove Line Breaks step by passing the whole text to removeLineBreaks; the
 * run context goes unused.
 */
#include "actions/lines/TextActionRemoveLineBreaks.h"

#include "text/CharacterRemoval.h"

namespace quillery {

TextActionRemoveLineBreaks::TextActionRemoveLineBreaks()
    : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionRemoveLineBreaks::transform(const QString& text, const RunContext&) { return removeLineBreaks(text); }

} // namespace quillery
