#include "actions/insert/TextActionRepeatText.h"

#include "engine/RunContext.h"
#include "text/EscapeSequences.h"

#include <algorithm>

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
    if (!context.outputLimit().fits(copies - 1, furtherSize, text.size()))
        return context.reachedLimit(StepLimit::output, text);
    const qsizetype repeatedSize = qsizetype(copies - 1) * furtherSize;
    QString result(text.size() + repeatedSize, Qt::Uninitialized);
    QChar* const out = result.data();
    std::copy_n(text.constData(), text.size(), out);
    QChar* const repeated = out + text.size();
    std::copy_n(delimiter.constData(), delimiter.size(), repeated);
    std::copy_n(text.constData(), text.size(), repeated + delimiter.size());
    // The rest doubles what is written: a few large copies instead of an append per copy, which
    // took seconds for a one-character text repeated 10^8 times.
    for (qsizetype written = furtherSize; written < repeatedSize;) {
        const qsizetype chunk = std::min(written, repeatedSize - written);
        std::copy_n(repeated, chunk, repeated + written);
        written += chunk;
    }
    return result;
}

} // namespace quillery
