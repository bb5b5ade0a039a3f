/*
 * Deletes, line by line, the words that pass the chosen test against the check text. transform
 * builds one PlainSearch and a lambda that picks the test for the filter type. forEachLine hands
 * each line to forEachWhitespaceSeparatedWord, which gives each word with the separators in front
 * of it and returns the line's trailing tail. Kept words are copied together with their separators
 * into a line buffer that is reused for every line. The buffer is then passed to a LineJoiner
 * sized to the input.
 */
#include "actions/words/TextActionFilterWords.h"

#include "base/Logging.h"
#include "text/Lines.h"
#include "text/PlainSearch.h"
#include "text/WordWalk.h"

namespace quillery {

TextActionFilterWords::TextActionFilterWords() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionFilterWords::transform(const QString& text, const RunContext&)
{
    const TextActionFilterWordsOptions current = options();
    PlainSearch check(current.checkText);
    const auto isDeleted = [&](QStringView word) {
        switch (current.filterWordsType) {
        case FilterWordsType::containingText: return check.isFoundIn(word);
        case FilterWordsType::startingWithText: return check.isPrefixOf(word);
        case FilterWordsType::notContainingText: return !check.isFoundIn(word);
        case FilterWordsType::notStartingWithText: return !check.isPrefixOf(word);
        }
        // A type outside the four kinds deletes nothing.
        return false;
    };
    // Read once, so the per-word check does not query the logging category each time.
    const bool trace = lcEngine().isDebugEnabled();

    // Only deletes: the output is never longer than the input.
    LineJoiner joined(text.size());
    // Reused for every line so its storage is not reallocated each time.
    QString line;
    forEachLine(text, [&](QStringView input) {
        line.clear();
        const QStringView tail = forEachWhitespaceSeparatedWord(input, [&](QStringView separators, QStringView word) {
            const bool deleted = isDeleted(word);
            if (trace)
                qCDebug(lcEngine) << "Filter Words:" << (deleted ? "deletes" : "keeps") << word;
            if (!deleted) {
                // For example, with containingText and check text "c", "ab cd" becomes "ab": " cd"
                // goes together with its separator.
                line += separators;
                line += word;
            }
        });
        // The separators after the last word stay whatever is deleted.
        line += tail;
        joined.append(line);
    });
    return joined.take();
}

} // namespace quillery
