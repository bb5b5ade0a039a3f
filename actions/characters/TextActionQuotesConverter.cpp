#include "actions/characters/TextActionQuotesConverter.h"

#include "base/Logging.h"
#include "engine/FlagStore.h"
#include "engine/RegexLimit.h"
#include "engine/RunContext.h"
#include "text/CharacterSets.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

#include <unicode/uchar.h>

#include <vector>

namespace quillery {

namespace {

constexpr char16_t kStraightDouble = u'"';
constexpr char16_t kStraightSingle = u'\'';
constexpr char16_t kLeftDouble = u'\u201C';
constexpr char16_t kRightDouble = u'\u201D';
constexpr char16_t kLeftSingle = u'\u2018';
constexpr char16_t kRightSingle = u'\u2019';
constexpr char16_t kPrime = u'\u2032';

// One rewrite of smartQuotes by regular expression (case-insensitive, as all of them), applied only
// to texts that hold its quote character.
struct RegexStep {
    char16_t requiredQuote;
    std::optional<UserRegex> regex;
    ReplacementTemplate replacement;

    RegexStep(char16_t quote, const QString& pattern, const QString& replacementText)
        : requiredQuote(quote), regex(UserRegex::compile(pattern, UREGEX_CASE_INSENSITIVE)),
          replacement(replacementText, regex ? regex->groupCount() : 0)
    {
        if (!regex)
            qFatal("A fixed quote pattern does not compile");
    }

    // Nothing when matching did not finish: *limit is then the limit it reached, if any (its work,
    // its backtracking memory, or the memory of the log of its matches).
    std::optional<QString> apply(const QString& text, std::optional<StepLimit>* limit) const
    {
        if (!text.contains(QChar(requiredQuote)))
            return text;
        // Of its own: a step's log is gone before the next step runs.
        WorkingMemoryAllowance memory;
        UserRegex::Outcome outcome = UserRegex::Outcome::finished;
        std::optional<QString> result = replaceAllMatches(*regex, text, replacement, nullptr, &outcome, &memory);
        if (memory.refused()) {
            *limit = StepLimit::workingMemory;
            return std::nullopt;
        }
        if (!result)
            *limit = limitReachedBy(outcome);
        return result;
    }
};

const std::vector<RegexStep>& stepsBeforeClosingDoubleQuotes()
{
    static const std::vector<RegexStep> steps = {
        {kStraightSingle, QStringLiteral("'n'"), QStringLiteral("’n’")},
        {kStraightDouble, QStringLiteral(R"re((\W|^)"(\S))re"), QStringLiteral("$1“$2")},
    };
    return steps;
}

const std::vector<RegexStep>& stepsBeforeClosingSingleQuotes()
{
    static const std::vector<RegexStep> steps = {
        {kStraightDouble, QStringLiteral(R"re(([^\d])")re"), QStringLiteral("$1”")},
        {kStraightSingle, QStringLiteral(R"re('(\d\ds?))re"), QStringLiteral("’$1")},
        {kStraightSingle, QStringLiteral(R"re((\W|^)'(\S))re"), QStringLiteral("$1‘$2")},
        {kStraightSingle, QStringLiteral(R"re(([a-z])'([a-z]))re"), QStringLiteral("$1’$2")},
    };
    return steps;
}

// The code point at i (a lone surrogate as itself) and its length.
char32_t codePointAt(QStringView text, qsizetype i, qsizetype* length = nullptr)
{
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        if (length)
            *length = 2;
        return QChar::surrogateToUcs4(unit, text[i + 1].unicode());
    }
    if (length)
        *length = 1;
    return unit;
}

// Where the code point that ends at i starts.
qsizetype startOfCodePointBefore(QStringView text, qsizetype i)
{
    if (i >= 2 && text[i - 1].isLowSurrogate() && text[i - 2].isHighSurrogate())
        return i - 2;
    return i - 1;
}

// What "[a-z]" matches when case is ignored: the ASCII letters, LONG S and KELVIN SIGN.
bool isCaselessAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == 0x017F || c == 0x212A;
}

// What "\w" matches.
bool isWordCharacter(char32_t c)
{
    if (c < 0x80)
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC) || (U_GET_GC_MASK(UChar32(c)) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK))
           || c == 0x200C || c == 0x200D;
}

// Characters that a word boundary looks through: combining ones and format characters.
bool isTransparentToBoundaries(char32_t c)
{
    return c >= 0x80 && (u_hasBinaryProperty(UChar32(c), UCHAR_GRAPHEME_EXTEND) || u_charType(UChar32(c)) == U_FORMAT_CHAR);
}

// Whether "\b" matches at position i: there is no boundary before a combining or format
// character; otherwise the character at i and the nearest one before it that is neither differ in
// being word characters (nothing counts as a non-word character).
bool isWordBoundary(QStringView text, qsizetype i)
{
    bool atWord = false;
    if (i < text.size()) {
        const char32_t c = codePointAt(text, i);
        if (isTransparentToBoundaries(c))
            return false;
        atWord = isWordCharacter(c);
    }
    bool afterWord = false;
    for (qsizetype p = i; p > 0;) {
        p = startOfCodePointBefore(text, p);
        const char32_t c = codePointAt(text, p);
        if (!isTransparentToBoundaries(c)) {
            afterWord = isWordCharacter(c);
            break;
        }
    }
    return atWord != afterWord;
}

// (“[^"]*)"([^"]*$|[^“"]*“) → $1”$2, in one pass. A match can only start at a “; its " is the
// first one after it, and it closes when no " follows it or when the next “ comes before the next
// ". Every “ up to that " shares the outcome, so after a failure the search resumes behind the ",
// and after a match behind the “ the match took in.
QString closeDoubleQuotes(const QString& text)
{
    const qsizetype lastStraight = text.lastIndexOf(kStraightDouble);
    if (lastStraight < 0 || !text.contains(QChar(kLeftDouble)))
        return text;
    QString result = text;
    const qsizetype size = text.size();
    for (qsizetype position = 0;;) {
        const qsizetype opening = text.indexOf(QChar(kLeftDouble), position);
        if (opening < 0)
            break;
        const qsizetype quote = text.indexOf(QChar(kStraightDouble), opening + 1);
        if (quote < 0)
            break;
        if (quote == lastStraight) {
            result[quote] = kRightDouble;
            break;
        }
        qsizetype next = quote + 1;
        while (next < size && text[next] != kStraightDouble && text[next] != kLeftDouble)
            ++next;
        if (next < size && text[next] == kLeftDouble) {
            result[quote] = kRightDouble;
            position = next + 1;
        } else {
            position = quote + 1;
        }
    }
    return result;
}

// ((‘[^']*)|[a-z])'([^\d]|$) → $1’$3, in one pass: an apostrophe closes when it is the first one
// after a ‘, or directly follows a letter, and no digit follows it. The match takes in the
// character after the apostrophe, so the search resumes behind that character.
QString closeSingleQuotes(const QString& text)
{
    if (!text.contains(QChar(kStraightSingle)))
        return text;
    QString result = text;
    const qsizetype size = text.size();
    // The end of the match whose apostrophe is at i, or -1 when a digit follows it.
    const auto closingEnd = [&](qsizetype i) -> qsizetype {
        if (i + 1 >= size)
            return size;
        qsizetype length = 1;
        if (isDecimalDigit(codePointAt(text, i + 1, &length)))
            return -1;
        return i + 1 + length;
    };
    qsizetype nextApostrophe = -1; // the first one after the position, once looked for
    for (qsizetype i = 0; i < size;) {
        const char16_t c = text[i].unicode();
        qsizetype apostrophe = -1;
        if (c == kLeftSingle) {
            if (nextApostrophe != size && nextApostrophe <= i) {
                nextApostrophe = text.indexOf(QChar(kStraightSingle), i + 1);
                if (nextApostrophe < 0)
                    nextApostrophe = size;
            }
            if (nextApostrophe < size)
                apostrophe = nextApostrophe;
        } else if (isCaselessAsciiLetter(c) && i + 1 < size && text[i + 1] == kStraightSingle) {
            apostrophe = i + 1;
        }
        const qsizetype end = apostrophe >= 0 ? closingEnd(apostrophe) : -1;
        if (end >= 0) {
            result[apostrophe] = kRightSingle;
            i = end;
            continue;
        }
        i += QChar::isHighSurrogate(c) && i + 1 < size && text[i + 1].isLowSurrogate() ? 2 : 1;
    }
    return result;
}

// (\B|^)‘(?=([^‘’]*’\b)*([^‘’]*\B\W[‘’]\b|[^‘’]*$)) → ’, in one pass from the end. The look-ahead
// from a ‘ sees only the quotes (‘ and ’) after it: it may step over quotes that are ’ followed by
// a word boundary, and must then reach either the end without another quote, or a quote preceded
// by a non-word character with no boundary before it (that character may be a quote itself) and
// followed by a boundary. So whether it holds behind each quote is decided once, right to left,
// from the quotes on either side: no position is kept per quote, of which a text may hold millions.
QString elideLeftSingleQuotes(const QString& text)
{
    if (!text.contains(QChar(kLeftSingle)))
        return text;
    // The last quote before position end, or -1.
    const auto quoteBefore = [&text](qsizetype end) {
        qsizetype i = end - 1;
        while (i >= 0 && text[i] != kLeftSingle && text[i] != kRightSingle)
            --i;
        return i;
    };
    QString result = text;
    qsizetype next = -1;   // the quote after the current one, if any
    bool holdsBehind = true; // whether the look-ahead holds from just behind the current quote
    for (qsizetype quote = quoteBefore(text.size()); quote >= 0;) {
        if (text[quote] == kLeftSingle && !isWordBoundary(text, quote) && holdsBehind)
            result[quote] = kRightSingle;
        const qsizetype previous = quoteBefore(quote);
        if (previous < 0)
            break;
        // Whether it holds from just behind the previous quote, with this one the next.
        bool holds = false;
        if (quote > previous + 1) {
            const qsizetype before = startOfCodePointBefore(text, quote);
            holds = !isWordCharacter(codePointAt(text, before)) && !isWordBoundary(text, before)
                    && isWordBoundary(text, quote + 1);
        }
        if (!holds && next == quote + 1)
            holds = !isWordBoundary(text, quote) && isWordBoundary(text, quote + 2);
        if (!holds)
            holds = text[quote] == kRightSingle && isWordBoundary(text, quote + 1) && holdsBehind;
        next = quote;
        holdsBehind = holds;
        quote = previous;
    }
    return result;
}

} // namespace

QString smartQuotes(const QString& text, const RunContext& context)
{
    if (!text.contains(QChar(kStraightDouble)) && !text.contains(QChar(kStraightSingle))
        && !text.contains(QChar(kLeftSingle)))
        return text;
    std::optional<StepLimit> limit;
    const auto stopped = [&] { return limit ? context.reachedLimit(*limit, text) : text; };
    QString current = text;
    for (const RegexStep& step : stepsBeforeClosingDoubleQuotes()) {
        std::optional<QString> next = step.apply(current, &limit);
        if (!next)
            return stopped();
        current = std::move(*next);
    }
    current = closeDoubleQuotes(current);
    for (const RegexStep& step : stepsBeforeClosingSingleQuotes()) {
        std::optional<QString> next = step.apply(current, &limit);
        if (!next)
            return stopped();
        current = std::move(*next);
    }
    current = elideLeftSingleQuotes(closeSingleQuotes(current));
    // The last two rewrites are single characters everywhere: every double quote still straight
    // opens, every apostrophe still straight is a prime.
    current.replace(QChar(kStraightDouble), QChar(kLeftDouble));
    current.replace(QChar(kStraightSingle), QChar(kPrime));
    return current;
}

QString straightQuotes(const QString& text)
{
    QString result = text;
    result.replace(QChar(kLeftDouble), QChar(kStraightDouble));
    result.replace(QChar(kRightDouble), QChar(kStraightDouble));
    result.replace(QChar(kLeftSingle), QChar(kStraightSingle));
    result.replace(QChar(kRightSingle), QChar(kStraightSingle));
    return result;
}

TextActionQuotesConverter::TextActionQuotesConverter() : TextActionWithOptions(kind, displayName(kind)) {}

void TextActionQuotesConverter::clearNewFlag(TextAction& shown)
{
    FlagStore::current()->setFlag(kNewBadge.key(), false);
    shown.setIsNew(false);
}

QString TextActionQuotesConverter::transform(const QString& text, const RunContext& context)
{
    if (options().conversion == QuotesConverterType::toStraight)
        return straightQuotes(text);
    return smartQuotes(text, context);
}

} // namespace quillery
