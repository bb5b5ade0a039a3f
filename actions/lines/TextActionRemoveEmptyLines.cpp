#include "actions/lines/TextActionRemoveEmptyLines.h"

#include "text/CharacterSets.h"
#include "text/Lines.h"

namespace quillery {

TextActionRemoveEmptyLines::TextActionRemoveEmptyLines() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionRemoveEmptyLines::transform(const QString& text, const RunContext& context)
{
    return transformTaking(QString(text), context);
}

QString TextActionRemoveEmptyLines::transformTaking(QString&& text, const RunContext&)
{
    const TextActionRemoveEmptyLinesOptions current = options();
    InPlaceLineJoiner result(std::move(text));
    bool previousWasEmpty = false;
    forEachLine(result.source(), [&](QStringView line) {
        if (current.trimLinesBeforeApply)
            line = trimWhitespacesAndNewlines(line);
        if (line.isEmpty() && (!current.onlyDoubleEmptyLines || previousWasEmpty)) {
            previousWasEmpty = true;
            return;
        }
        result.append(line);
        previousWasEmpty = line.isEmpty();
    });
    return result.take();
}

} // namespace quillery
