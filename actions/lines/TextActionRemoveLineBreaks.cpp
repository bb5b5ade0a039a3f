#include "actions/lines/TextActionRemoveLineBreaks.h"

namespace quillery {

QString removeLineBreaks(const QString& text)
{
    // Dropping the empty pieces and joining the rest with nothing is removing the line feeds.
    QString result = text;
    result.remove(u'\n');
    return result;
}

TextActionRemoveLineBreaks::TextActionRemoveLineBreaks()
    : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

QString TextActionRemoveLineBreaks::transform(const QString& text, const RunContext&) { return removeLineBreaks(text); }

} // namespace quillery
