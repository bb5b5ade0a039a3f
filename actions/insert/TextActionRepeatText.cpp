#include "actions/insert/TextActionRepeatText.h"

#include "text/EscapeSequences.h"
#include "text/OutputLimit.h"

namespace quillery {

TextActionRepeatText::TextActionRepeatText() : TextActionWithOptions(kind, displayName(kind))
{
    kNewBadge.showIfSet(*this);
}

QString TextActionRepeatText::transform(const QString& text, const RunContext& context)
{
    kNewBadge.clearAfterRun(*this, context);
    const TextActionRepeatTextOptions current = options();
    const qint64 copies = current.repetitionsNumber;
    if (copies <= 1)
        return text;
    const QString delimiter = resolvePlainEscapes(current.delimiter);
    // Every copy after the first comes with the delimiter in front of it. The sizes are checked
    // before anything of the size of the input is copied.
    const qsizetype furtherSize = delimiter.size() + text.size();
    if (furtherSize == 0)
        return text;
    if (!fitsOutputLimit(copies - 1, furtherSize, text.size()))
        return unchangedOverOutputLimit(text, "Repeat Text");
    QString result;
    result.reserve(text.size() + qsizetype(copies - 1) * furtherSize);
    result += text;
    for (qint64 copy = 1; copy < copies; ++copy) {
        result += delimiter;
        result += text;
    }
    return result;
}

} // namespace quillery
