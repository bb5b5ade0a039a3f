// Regular-expression replacing over the text's own storage gives what building the result beside
// it gives: results that grow, shrink or both along the text, zero-length matches, groups that take
// no part or lie outside the match, and shared texts. A pattern read as staying within lines gives
// the same when each line is replaced by itself, and when only the lines holding its literal are
// searched. A scan whose log of matches is refused its working memory leaves the text as it was.
// Patterns, templates and texts are drawn from pieces, so that most inputs compile and
// match often.

#include "FuzzSupport.h"

#include "base/Limits.h"
#include "text/Lines.h"
#include "text/PatternScope.h"
#include "text/ReplacementTemplate.h"
#include "text/UserRegex.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

using namespace quillery;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

namespace {

const char16_t* const kPatternPieces[] = {
    u"a", u"b", u"\\w", u"\\w+", u"\\s", u"\\d*", u".", u"x*", u"^", u"$", u"\\b", u"|", u"(", u")",
    u"(?:", u"(?=", u"(?<=a)", u"(?<=(b))", u"?", u"+", u"*", u"{2}", u"[ab]", u"\\n", u"\\p{So}", u"\u00E9",
    u"ab", u"=", u"[^a]", u"[a-z]", u"\\d+", u"\\.",
};
const char16_t* const kTemplatePieces[] = {u"$0", u"$1", u"$2", u"$3", u"-", u"<>", u"\\$", u"\\", u"\u00E9"};
const char16_t* const kTextPieces[] = {
    u"a", u"b", u"ab", u"xx", u" ", u"\n", u"\r\n", u"7", u"\u00E9", u"e\u0301", u"\U0001F600", u"@", u"\xD800",
};

template <std::size_t N>
QString drawn(FuzzedDataProvider& data, const char16_t* const (&pieces)[N], std::size_t count)
{
    QString text;
    for (std::size_t i = 0; i < count && data.remaining_bytes() > 0; ++i)
        text += QString::fromUtf16(pieces[data.ConsumeIntegralInRange<std::size_t>(0, N - 1)]);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const std::uint8_t flags = data.ConsumeIntegral<std::uint8_t>();
    const QString pattern = drawn(data, kPatternPieces, data.ConsumeIntegralInRange(1, 6));
    const QString templateText = drawn(data, kTemplatePieces, data.ConsumeIntegralInRange(0, 4));
    const QString text = drawn(data, kTextPieces, data.remaining_bytes());

    const std::optional<UserRegex> regex = UserRegex::compile(pattern, (flags & 1) ? UREGEX_MULTILINE : 0);
    if (!regex)
        return 0;
    const ReplacementTemplate replacement(templateText, regex->groupCount());
    const std::optional<QString> expected = replaceAllMatches(*regex, text, replacement);

    QString alone(text.constData(), text.size());
    QString shared = text;
    QString& subject = (flags & 2) ? shared : alone;
    const UserRegex::Outcome outcome = replaceAllMatchesInPlace(*regex, subject, replacement);
    if (expected.has_value() != (outcome == UserRegex::Outcome::finished))
        fuzz::fail("replacing in place finishes where replacing beside does not, or the other way", pattern);
    if (subject != expected.value_or(text))
        fuzz::fail("replacing in place differs from replacing beside the text",
                   pattern + QStringLiteral(" with ") + templateText);

    // Up to 8 KiB: a log takes a first block of 4 KiB, and more on a long text with many matches.
    WorkingMemoryAllowance memory(qint64(flags >> 2) << 7);
    QString tight(text.constData(), text.size());
    if (replaceAllMatchesInPlace(*regex, tight, replacement, nullptr, {}, nullptr, &memory) == UserRegex::Outcome::finished
        && tight != (memory.refused() ? text : expected.value_or(text)))
        fuzz::fail("a log refused its memory changes the text, or one allowed it differs", pattern);

    const PatternScope scope = patternScope(pattern, regex->flags());
    if (!scope.withinLines || !expected)
        return 0;
    QString filtered = text;
    if (replaceAllMatchesInPlace(*regex, filtered, replacement, nullptr, scope.requiredLiteral) == UserRegex::Outcome::finished
        && filtered != *expected)
        fuzz::fail("searching only the lines that hold the literal differs", pattern + QStringLiteral(" / ") + scope.requiredLiteral);
    LineJoiner lines;
    bool finished = true;
    forEachLine(text, [&](QStringView line) {
        const std::optional<QString> replaced = replaceAllMatches(*regex, line.toString(), replacement);
        finished = finished && replaced;
        lines.append(replaced.value_or(QString()));
    });
    if (finished && lines.take() != *expected)
        fuzz::fail("replacing line by line differs for a pattern read as staying within lines", pattern);
    return 0;
}
