/*
 * Inserts one fixed text into the input in one of eight ways. transform copies the options once,
 * then for the chosen way checks the output size against the run's limit before building anything.
 * Where counting is costly it tries a cheap upper bound first and counts exactly only when that
 * bound fails. The helper for that way then builds the result. When the output would pass the
 * limit, the text comes back unchanged and the step has reached the limit.
 */
#include "actions/insert/TextActionInsertText.h"

#include "engine/RunContext.h"
#include "text/Graphemes.h"
#include "text/Lines.h"
#include "text/PlainSearch.h"
#include "text/WordWalk.h"

#include <algorithm>

namespace quillery {

namespace {

// Every line gets the inset before its position-th character: position 3 on "abcd" takes a
// two-grapheme prefix, giving "ab" + inset + "cd"; position 1 or below inserts at 0. The reserve
// is the text plus one inset per line.
QString insertedAtPosition(const QString& text, QStringView inset, qint64 position)
{
    LineJoiner result(text.size() + lineCount(text) * inset.size());
    // One buffer is reused for every line instead of a new string per line.
    QString line;
    forEachLine(text, [&](QStringView source) {
        const qsizetype at = position <= 1 ? 0 : graphemePrefixLength(source, position - 1);
        line.clear();
        line += source.first(at);
        line += inset;
        line += source.sliced(at);
        result.append(line);
    });
    return result.take();
}

// Counts with the same walk that insertedAroundWords uses, so the count equals the number of
// insets.
qint64 wordCount(QStringView text)
{
    qint64 count = 0;
    forEachWhitespaceSeparatedWord(text, [&](QStringView, QStringView) { ++count; });
    return count;
}

QString insertedAroundWords(const QString& text, QStringView inset, bool before)
{
    QString result;
    result.reserve(text.size());
    // Words never span a line feed, so walking the whole text is walking it line by line.
    const QStringView tail = forEachWhitespaceSeparatedWord(text, [&](QStringView separators, QStringView word) {
        result += separators;
        if (before)
            result += inset;
        result += word;
        if (!before)
            result += inset;
    });
    result += tail;
    return result;
}

qint64 occurrenceCount(PlainSearch& search, QStringView text)
{
    qint64 count = 0;
    // Returning true keeps the search going over every match.
    search.forEachMatch(text, [&](PlainSearch::Match) {
        ++count;
        return true;
    });
    return count;
}

// copied is where the copied text ends. With search "b" and inset "|", "abcb" becomes "a|bc|b"
// before and "ab|cb|" after.
QString insertedAroundText(const QString& text, QStringView inset, PlainSearch& search, bool before)
{
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    search.forEachMatch(text, [&](PlainSearch::Match match) {
        const qsizetype at = before ? match.start : match.end;
        result += QStringView(text).sliced(copied, at - copied);
        result += inset;
        copied = at;
        return true;
    });
    result += QStringView(text).sliced(copied);
    return result;
}

QString insertedAfterEveryCharacter(const QString& text, QStringView inset)
{
    QString result;
    // The product counts per UTF-16 unit, so it can exceed the real size; capping it at
    // kOutputLimit keeps the reserve bounded.
    result.reserve(std::min(text.size() * (1 + inset.size()), kOutputLimit));
    // Walking by grapheme keeps a character made of several units whole: "e" with a combining
    // accent then "x", with inset "-", gives the accented e, "-", "x", "-".
    GraphemeWalker walker(text);
    while (!walker.atEnd()) {
        const qsizetype start = walker.position();
        result += QStringView(text).sliced(start, walker.next() - start);
        result += inset;
    }
    return result;
}

} // namespace

TextActionInsertText::TextActionInsertText() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionInsertText::transform(const QString& text, const RunContext& context)
{
    const TextActionInsertTextOptions current = options();
    const QString& inset = current.insetText;
    switch (current.insertType) {
    case InsertTextType::atFirstLine:
        // The new line counts as one piece of the inset's size plus its line feed.
        if (!context.outputLimit().fits(1, inset.size() + 1, text.size()))
            return context.reachedLimit(StepLimit::output, text);
        return inset + u'\n' + text;
    case InsertTextType::atLastLine:
        if (!context.outputLimit().fits(1, inset.size() + 1, text.size()))
            return context.reachedLimit(StepLimit::output, text);
        return text + u'\n' + inset;
    case InsertTextType::atPosition:
        // Every line, empty ones included, gets exactly one inset.
        if (!context.outputLimit().fits(lineCount(text), inset.size(), text.size()))
            return context.reachedLimit(StepLimit::output, text);
        return insertedAtPosition(text, inset, current.position);
    // (text.size() + 1) / 2 is the most words a text can hold: 5 units hold at most 3 words, as in
    // "a b c".
    case InsertTextType::beforeEveryWord:
    case InsertTextType::afterEveryWord:
        // The cheap bound first: a word takes at least one unit and a separator.
        if (!context.outputLimit().fits((text.size() + 1) / 2, inset.size(), text.size())
            && !context.outputLimit().fits(wordCount(text), inset.size(), text.size()))
            return context.reachedLimit(StepLimit::output, text);
        return insertedAroundWords(text, inset, current.insertType == InsertTextType::beforeEveryWord);
    case InsertTextType::beforeText:
    case InsertTextType::afterText: {
        // An empty search text matches nothing to insert at, so the text is returned as it is.
        if (current.insetBeforeAfterText.isEmpty())
            return text;
        // One search serves both the count and the insertion.
        PlainSearch search(current.insetBeforeAfterText);
        // The cheap bound first: an occurrence takes at least one unit.
        if (!context.outputLimit().fits(text.size(), inset.size(), text.size())
            && !context.outputLimit().fits(occurrenceCount(search, text), inset.size(), text.size()))
            return context.reachedLimit(StepLimit::output, text);
        return insertedAroundText(text, inset, search, current.insertType == InsertTextType::beforeText);
    }
    case InsertTextType::afterEveryCharacter:
        // The text size bounds the number of graphemes, since each takes at least one unit.
        if (!context.outputLimit().fits(text.size(), inset.size(), text.size())
            && !context.outputLimit().fits(graphemeCount(text), inset.size(), text.size()))
            return context.reachedLimit(StepLimit::output, text);
        return insertedAfterEveryCharacter(text, inset);
    }
    // A stored value outside the listed types leaves the text unchanged.
    return text;
}

} // namespace quillery
