/*
 * Carries out Delete Characters: transform reads one copy of the options and picks a rule.
 * Code-point rules filter the whole text through keepScalars with a predicate that says what to
 * keep. Per-line rules go through perLine, which walks lines with forEachLine, hands each
 * non-empty one to a transform and rejoins the pieces with LineJoiner. Emoji removal runs a
 * regular expression under the run's regex budget and a working-memory allowance, and when a limit
 * is reached it hands the untouched text back through the context.
 */
#include "actions/characters/TextActionRemoveCharacters.h"

#include "text/CharacterRemoval.h"
#include "text/CharacterSets.h"
#include "text/Graphemes.h"
#include "text/Lines.h"
#include "base/Logging.h"
#include "engine/RegexLimit.h"
#include "engine/RunContext.h"
#include "text/PlainSearch.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

#include <algorithm>

namespace quillery {

namespace {

bool isAsciiDigit(char32_t c) { return c >= u'0' && c <= u'9'; }

// 0x0A to 0x0D are line feed, vertical tab, form feed and carriage return; these are the
// separators firstLinePiece splits on.
bool isLineBreak(char16_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Compiled once on first use; an empty optional means the pattern failed to compile, which
// removeEmojis logs before going on without it.
const std::optional<UserRegex>& emojiPattern()
{
    // The Emoji property without the ASCII digits and the few text symbols that carry it.
    static const std::optional<UserRegex> pattern = UserRegex::compile(
        QString::fromUtf16(u"[\\p{Emoji}&&[^0-9]&&[^*#\u00A9\u00AE\u203C\u2049\u24C2\u2122\u24DC]]"),
        UREGEX_CASE_INSENSITIVE);
    return pattern;
}

QString removeEmojis(const QString& text, const RunContext& context)
{
    QString withoutSelectors = text;
    // U+FE0F is removed from the whole text before matching, whether or not the character before
    // it is an emoji, and this also happens when the pattern failed to compile.
    withoutSelectors.remove(QChar(0xFE0F));
    const std::optional<UserRegex>& pattern = emojiPattern();
    if (!pattern) {
        qCDebug(lcEngine) << "Error creating regex: emoji pattern";
        return withoutSelectors;
    }
    // An empty replacement template, so every match is replaced by nothing.
    const ReplacementTemplate nothing(QStringView(), pattern->groupCount());
    WorkingMemoryAllowance memory;
    UserRegex::Outcome outcome = UserRegex::Outcome::finished;
    std::optional<QString> result =
        replaceAllMatches(*pattern, withoutSelectors, nothing, &context.regexBudget(), &outcome, &memory);
    // Working memory is checked first, so a refused allowance is reported as that limit even if
    // the outcome also names one; either way reachedLimit gets the original text, selectors
    // included.
    if (memory.refused())
        return context.reachedLimit(StepLimit::workingMemory, text);
    if (const std::optional<StepLimit> limit = limitReachedBy(outcome))
        return context.reachedLimit(*limit, text);
    // No result and no limit leaves the text with only its selectors removed.
    return result ? std::move(*result) : withoutSelectors;
}

// The first non-empty piece of text between line-break characters (U+000A to U+000D, U+0085,
// U+2028, U+2029).
std::optional<QStringView> firstLinePiece(QStringView text)
{
    // Example: "\r\nab\ncd" skips the empty pieces before and between "\r" and "\n" and returns
    // "ab"; an empty text, or one of only line breaks, gives nothing.
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text[i].unicode())) {
            if (i > start)
                return text.sliced(start, i - start);
            start = i + 1;
        }
    }
    return std::nullopt;
}

template <typename TransformLine>
QString perLine(const QString& text, TransformLine&& transformLine)
{
    LineJoiner result(text.size());
    // Empty lines are kept as they are and never reach transformLine.
    forEachLine(text, [&](QStringView line) {
        if (line.isEmpty())
            result.append(line);
        else
            result.append(transformLine(line));
    });
    return result.take();
}

} // namespace

const std::array<RemoveCharactersType, kRemoveCharactersTypeCount>& allRemoveCharactersTypes()
{
    // The enum's values run from 0 to 13 without gaps, so casting each raw value in turn yields
    // every rule exactly once.
    static const std::array<RemoveCharactersType, kRemoveCharactersTypeCount> all = [] {
        std::array<RemoveCharactersType, kRemoveCharactersTypeCount> types{};
        for (int raw = 0; raw < kRemoveCharactersTypeCount; ++raw)
            types[raw] = static_cast<RemoveCharactersType>(raw);
        return types;
    }();
    return all;
}

QString displayName(RemoveCharactersType type)
{
    // Indexed by raw value, so the labels follow the enum's order.
    static const char16_t* const labels[kRemoveCharactersTypeCount] = {
        u"selected characters",       u"non-alphanumeric",
        u"numeric characters",        u"non numeric",
        u"tabs",                      u"spaces",
        u"emojis",                    u"characters after position",
        u"characters before position", u"characters after text",
        u"characters before text",    u"last characters",
        u"non ASCII characters",      u"invisible unicode characters",
    };
    return QString::fromUtf16(labels[static_cast<int>(type)]);
}

TextActionRemoveCharacters::TextActionRemoveCharacters() : TextActionWithOptions(kind, displayName(kind)) {}

QString TextActionRemoveCharacters::transform(const QString& text, const RunContext& context)
{
    // One copy of the options, so every branch below works from the same values.
    const TextActionRemoveCharactersOptions current = options();
    qCDebug(lcEngine) << "Delete Characters:" << displayName(current.removeCharactersType);
    const qint64 position = std::max<qint64>(current.position, 0);

    switch (current.removeCharactersType) {
    case RemoveCharactersType::deleteCharacters: {
        std::vector<char32_t> listed;
        // The listed code points are sorted so each code point of the text is found by binary
        // search; duplicates in the list do no harm, and an empty list returns the text unchanged.
        forEachScalar(current.charactersForDelete, [&](char32_t c, qsizetype, qsizetype) { listed.push_back(c); });
        if (listed.empty())
            return text;
        std::sort(listed.begin(), listed.end());
        return keepScalars(text, [&](char32_t c) { return !std::binary_search(listed.begin(), listed.end(), c); });
    }
    case RemoveCharactersType::removeNonAlphanumeric:
        return keepScalars(text, [](char32_t c) { return isAlphanumeric(c) || isWhitespaceOrNewline(c); });
    case RemoveCharactersType::removeNumeric:
        return keepScalars(text, [](char32_t c) { return !isAsciiDigit(c); });
    case RemoveCharactersType::removeNonNumeric:
        // Per line, because filtering the whole text down to digits would also remove its line
        // breaks.
        return perLine(text, [](QStringView line) { return keepScalars(line, isAsciiDigit); });
    case RemoveCharactersType::removeTabs:
        return keepScalars(text, [](char32_t c) { return c != u'\t'; });
    case RemoveCharactersType::removeSpaces:
        return keepScalars(text, [](char32_t c) { return c != u' '; });
    case RemoveCharactersType::removeEmojis:
        return removeEmojis(text, context);
    case RemoveCharactersType::deleteAfterPosition:
        // Example: position 3 on the line "abcdef" keeps "abc"; the count is in grapheme clusters,
        // so a letter with a combining mark counts as one.
        return perLine(text, [&](QStringView line) { return line.first(graphemePrefixLength(line, position)); });
    case RemoveCharactersType::deleteBeforePosition:
        // With position 3, the line "abcdef" becomes "def".
        return perLine(text, [&](QStringView line) { return line.sliced(graphemePrefixLength(line, position)); });
    case RemoveCharactersType::deleteAfterText: {
        // As if a line break were put after each occurrence of the text and the line became its
        // first non-empty piece between line-break characters: it ends after the first occurrence,
        // and any other line-break character in it cuts it too.
        PlainSearch search(current.afterBeforeText);
        // Returning !piece from the callback stops the search once a segment up to a match end
        // yields a non-empty piece. Example with afterBeforeText "b": "abcabd" stops at the first
        // match and keeps "ab". If every segment holds only line-break characters, the text after
        // the last match is tried, and a line with no match keeps its own first piece.
        return perLine(text, [&](QStringView line) {
            std::optional<QStringView> piece;
            qsizetype start = 0;
            search.forEachMatch(line, [&](PlainSearch::Match match) {
                piece = firstLinePiece(line.sliced(start, match.end - start));
                start = match.end;
                return !piece;
            });
            if (!piece)
                piece = firstLinePiece(line.sliced(start));
            // With no piece anywhere, the line becomes empty.
            return piece.value_or(QStringView());
        });
    }
    case RemoveCharactersType::deleteBeforeText: {
        PlainSearch search(current.afterBeforeText);
        return perLine(text, [&](QStringView line) {
            const std::optional<PlainSearch::Match> found = search.firstMatch(line);
            // The kept part starts with the match itself; a line without a match stays whole.
            return found ? line.sliced(found->start) : line;
        });
    }
    case RemoveCharactersType::lastCharacters:
        // Keeps what comes before the last position clusters: position 2 on "abcdef" keeps "abcd".
        return perLine(text, [&](QStringView line) { return line.first(graphemeSuffixStart(line, position)); });
    case RemoveCharactersType::nonASCII:
        return keepASCII(text);
    case RemoveCharactersType::invisibleUnicodeCharacters:
        return removeInvisibleCharacters(text);
    }
    // Reached only for a raw value outside the enum; the text comes back unchanged.
    return text;
}

} // namespace quillery
