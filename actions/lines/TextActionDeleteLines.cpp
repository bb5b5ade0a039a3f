/*
 * Deletes whole lines chosen by a text test or by position. transform copies the text and passes
 * it to transformTaking, which hands it to an InPlaceLineJoiner, walks the joiner's source line by
 * line, appends each kept line in order and returns take(). For lastNumberLines the lines are
 * counted first, so the text is walked twice.
 */
#include "actions/lines/TextActionDeleteLines.h"

#include "text/Lines.h"
#include "text/PlainSearch.h"

namespace quillery {

TextActionDeleteLines::TextActionDeleteLines() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionDeleteLines::transform(const QString& text, const RunContext& context)
{
    // The copy gives transformTaking a string of its own, leaving the caller's text unchanged.
    return transformTaking(QString(text), context);
}

QString TextActionDeleteLines::transformTaking(QString&& taken, const RunContext&)
{
    const TextActionDeleteLinesOptions current = options();
    InPlaceLineJoiner result(std::move(taken));
    const QStringView text = result.source();
    const qint64 lineNumber = current.lineNumber;

    PlainSearch search(current.checkText);
    // The first line index that lastNumberLines deletes, kept clear of overflow: a count of lines
    // or more deletes everything, zero or less deletes nothing.
    qint64 firstOfLast = 0;
    if (current.deleteLinesType == DeleteLinesType::lastNumberLines) {
        const qint64 count = lineCount(text);
        // For example, 10 lines and lineNumber 3 give 7, so indexes 7, 8 and 9 are deleted.
        firstOfLast = lineNumber <= 0 ? count : (lineNumber >= count ? 0 : count - lineNumber);
    }

    qint64 index = 0;
    forEachLine(text, [&](QStringView line) {
        bool deleted = false;
        switch (current.deleteLinesType) {
        case DeleteLinesType::containingText:
            deleted = search.isFoundIn(line);
            break;
        case DeleteLinesType::startingWithText:
            deleted = search.isPrefixOf(line);
            break;
        case DeleteLinesType::notContainingText:
            deleted = !search.isFoundIn(line);
            break;
        case DeleteLinesType::notStartingWithText:
            deleted = !search.isPrefixOf(line);
            break;
        case DeleteLinesType::afterLineNumber:
            deleted = index >= lineNumber;
            break;
        case DeleteLinesType::firstLineNumber:
            // Zero or less deletes nothing; a count of lines or more deletes every line.
            deleted = index < lineNumber;
            break;
        case DeleteLinesType::lastNumberLines:
            deleted = index >= firstOfLast;
            break;
        }
        if (!deleted)
            result.append(line);
        ++index;
    });
    return result.take();
}

} // namespace quillery
