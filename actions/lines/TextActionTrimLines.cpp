/*
 * Trims each line of the text, choosing one of three trims from a snapshot of the options: both
 * sides, leading blank graphemes, or trailing regex-whitespace scalars. transform copies the input
 * and hands it to transformTaking, which writes over the same buffer through InPlaceLineJoiner
 * while reading lines from its source.
 */
#include "actions/lines/TextActionTrimLines.h"

#include "text/CharacterSets.h"
#include "text/Graphemes.h"
#include "text/Lines.h"

namespace quillery {

namespace {

bool isBlankCharacter(QStringView character)
{
    // Starts true, so a grapheme is blank only when each of its scalars is whitespace.
    bool blank = true;
    forEachScalar(character, [&](char32_t c, qsizetype, qsizetype) { blank = blank && isWhitespace(c); });
    return blank;
}

QStringView trimLeadingBlankCharacters(QStringView line)
{
    GraphemeWalker walker(line);
    while (!walker.atEnd()) {
        const qsizetype start = walker.position();
        const qsizetype end = walker.next();
        if (!isBlankCharacter(line.sliced(start, end - start)))
            return line.sliced(start);
    }
    // Reached only for an empty or all-blank line, which comes back untrimmed.
    return line;
}

QStringView trimTrailingRegexWhitespace(QStringView line)
{
    // "\s+$" on one line: every line terminator is itself "\s", so the match is always the whole
    // trailing run.
    qsizetype end = line.size();
    while (end > 0) {
        char32_t c = line[end - 1].unicode();
        qsizetype width = 1;
        // A low surrogate preceded by its high half is checked as one scalar and stepped over as
        // two units; a lone one is checked alone.
        if (QChar::isLowSurrogate(c) && end >= 2 && line[end - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(line[end - 2], line[end - 1]);
            width = 2;
        }
        if (!isRegexWhitespace(c))
            break;
        end -= width;
    }
    return line.first(end);
}

} // namespace

TextActionTrimLines::TextActionTrimLines() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionTrimLines::transform(const QString& text, const RunContext& context)
{
    return transformTaking(QString(text), context);
}

QString TextActionTrimLines::transformTaking(QString&& text, const RunContext&)
{
    // One copy, so every line of the run is trimmed the same way.
    const TextActionTrimLinesOptions current = options();
    if (!current.leftSide && !current.rightSide)
        return std::move(text);
    InPlaceLineJoiner result(std::move(text));
    forEachLine(result.source(), [&](QStringView line) {
        if (current.leftSide && current.rightSide)
            result.append(trimWhitespacesAndNewlines(line));
        else if (current.leftSide)
            result.append(trimLeadingBlankCharacters(line));
        else
            result.append(trimTrailingRegexWhitespace(line));
    });
    return result.take();
}

} // namespace quillery
