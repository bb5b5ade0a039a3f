/*
 * Checks Number Lines and Break Lines with case tables run through test::transformed, as well as
 * Number Lines' behaviour at the output limit and when read from a stored dictionary. Number Lines
 * cases build options from defaults through small lambdas. Break Lines cases pass type, break text
 * and position in one brace list.
 */
#include "tests/support/CapturedMessages.h"
#include "tests/support/TestActions.h"

#include "actions/lines/TextActionBreakLines.h"
#include "actions/lines/TextActionNumberLines.h"
#include "engine/ActionFactory.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillery;
using test::transformed;

namespace {

using quillery::test::u16;

// Converts a UTF-16 literal to std::string for failure messages.
std::string shown(const char16_t* text) { return QString::fromUtf16(text).toStdString(); }

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

} // namespace

TEST(NumberLines, LabelsEveryLine)
{
    using O = TextActionNumberLinesOptions;
    // Starts from default options and applies one change, so each case states only what differs
    // from the default "1. " labels.
    auto with = [](auto change) {
        O options;
        change(options);
        return options;
    };
    auto digits = [&](qint64 width, qint64 start) {
        return with([=](O& o) {
            o.numberOfDigits = width;
            o.startValue = start;
        });
    };
    auto roman = [&](qint64 start) {
        return with([=](O& o) {
            o.romanNumerals = true;
            o.startValue = start;
            // The width of 5 is set so the Roman cases show that width does not pad numerals:
            // roman(4) gives "IV." with no padding.
            o.numberOfDigits = 5;
        });
    };
    const O ignoring = with([](O& o) { o.ignoreEmptyLines = true; });
    struct Case {
        O options;
        const char16_t* input;
        const char16_t* expected;
    };
    const Case cases[] = {
        {O{}, u"a\nb", u"1. a\n2. b"},
        {O{}, u"", u"1. "},
        {ignoring, u"", u""},
        {O{}, u"a\n", u"1. a\n2. "},
        {ignoring, u"a\n", u"1. a\n"},
        // Blanks count as empty, line breaks do not: " \r" is numbered.
        {ignoring, u"a\n \t\nb\n \r", u"1. a\n \t\n2. b\n3.  \r"},
        {digits(3, 7), u"a", u"007. a"},
        {digits(3, -5), u"a", u"-05. a"},
        {digits(3, 12345), u"a", u"12345. a"},
        {digits(0, 7), u"a", u"7. a"},
        {digits(-3, 7), u"a", u"7  . a"},
        {digits(-3, -7), u"a", u"-7 . a"},
        {with([](O& o) { o.stepValue = 0; }), u"a\nb", u"1. a\n1. b"},
        {with([](O& o) { o.stepValue = -1; }), u"a\nb\nc", u"1. a\n0. b\n-1. c"},
        {roman(4), u"a", u"IV. a"},
        {roman(9), u"a", u"IX. a"},
        {roman(14), u"a", u"XIV. a"},
        {roman(1994), u"a", u"MCMXCIV. a"},
        {roman(3999), u"a\nb", u"MMMCMXCIX. a\n??. b"},
        {roman(0), u"a", u". a"},
        {roman(-3), u"a", u". a"},
        {with([](O& o) {
             // With addNumberOnEnd the prefix, number and suffix go after the line.
             o.numberPositionType = NumberLinePositionType::addNumberOnEnd;
             o.numberPrefix = QStringLiteral(" (");
             o.numberSuffix = QStringLiteral(")");
         }),
         u"a\nb", u"a (1)\nb (2)"},
        {with([](O& o) {
             o.numberPrefix = QStringLiteral("%d");
             o.numberSuffix = QStringLiteral("%s%n");
         }),
         u"a", u"%d1%s%na"},
        // The counter stops at the limits instead of wrapping.
        {with([](O& o) { o.startValue = kMax; }), u"a\nb", u"9223372036854775807. a\n9223372036854775807. b"},
        {with([](O& o) {
             o.startValue = kMin + 1;
             o.stepValue = -1;
         }),
         u"a\nb\nc", u"-9223372036854775807. a\n-9223372036854775808. b\n-9223372036854775808. c"},
        {with([](O& o) { o.stepValue = kMax; }), u"a\nb\nc", u"1. a\n9223372036854775807. b\n9223372036854775807. c"},
    };
    for (const Case& c : cases) {
        TextActionNumberLines action;
        action.setOptions(c.options);
        EXPECT_EQ(transformed(action, u16(c.input)), u16(c.expected)) << shown(c.input) << " -> " << shown(c.expected);
    }
}

// Widths such as 10^12 or the qint64 limits would need an enormous label. The step stops at the
// output limit, reports StepLimit::output, and returns the input unchanged.
TEST(NumberLines, HugeWidthLeavesTheInputUnchanged)
{
    for (const qint64 width : {qint64(1'000'000'000'000), -qint64(1'000'000'000'000), kMin, kMax}) {
        TextActionNumberLines action;
        action.updateOptions([&](TextActionNumberLinesOptions& o) { o.numberOfDigits = width; });
        const test::StepOutcome outcome = test::transformedAtLimit(action, QStringLiteral("a\nb"));
        EXPECT_EQ(outcome.text, QStringLiteral("a\nb")) << width;
        EXPECT_EQ(outcome.limit, StepLimit::output) << width;
    }
}

TEST(NumberLines, StoredWithoutSuffixReadsAnUnderscore)
{
    // Only the type is stored, so every option comes from how the dictionary is read.
    Dictionary dictionary{{QStringLiteral("Type"), Value(rawValue(TextActionNumberLines::kind))}};
    const auto missing = std::dynamic_pointer_cast<TextActionNumberLines>(makeAction(TextActionNumberLines::kind, dictionary));
    ASSERT_TRUE(missing);
    // A missing suffix reads as "_", giving "1_a".
    EXPECT_EQ(transformed(*missing, QStringLiteral("a")), QStringLiteral("1_a"));
    // An integer where text is expected falls back to the default ". " suffix, not to "_".
    dictionary.insert_or_assign(QStringLiteral("NumberSuffix"), Value(3));
    const auto mistyped = std::dynamic_pointer_cast<TextActionNumberLines>(makeAction(TextActionNumberLines::kind, dictionary));
    ASSERT_TRUE(mistyped);
    EXPECT_EQ(transformed(*mistyped, QStringLiteral("a")), QStringLiteral("1. a"));
}

TEST(BreakLines, BreaksByEachMode)
{
    using T = BreakLinesActionTypes;
    struct Case {
        T type;
        const char16_t* characterForBreak;
        qint64 position;
        const char16_t* input;
        const char16_t* expected;
    };
    // Word breaks cut at every non-word character and drop it: apostrophes and hyphens split,
    // "$5+1" stays whole, and a leading space yields an empty first line. Sentence breaks cut at
    // ".", "?", "!" and ";" and drop them, keeping the following space. afterChar matches the
    // whole break text as a canonically equivalent unit and leaves the text unchanged when the
    // break text is empty. afterEveryChar adds a break after each grapheme, existing breaks
    // included. atMaxPosition cuts each line every n graphemes with no break after an exact
    // multiple; zero, negative or kMax positions change nothing.
    const Case cases[] = {
        {T::afterEveryWord, u"", 15, u"Hello, big world.", u"Hello\nbig\nworld"},
        {T::afterEveryWord, u"", 15, u" a b", u"\na\nb"},
        {T::afterEveryWord, u"", 15, u"\u201Cdon't\u201D x-y $5+1", u"\ndon\nt\nx\ny\n$5+1"},
        {T::afterEveryWord, u"", 15, u"", u""},
        {T::afterEverySentence, u"", 15, u"One. Two", u"One\n Two"},
        {T::afterEverySentence, u"", 15, u"Pi is 3.14! Yes; no?", u"Pi is 3\n14\n Yes\n no"},
        {T::afterEverySentence, u"", 15, u".?!;", u""},
        {T::afterEverySentence, u"", 15, u".a", u"\na"},
        {T::afterChar, u",", 15, u"a,b,c", u"a,\nb,\nc"},
        {T::beforeChar, u",", 15, u"a,b,c", u"a\n,b\n,c"},
        {T::afterChar, u"ab", 15, u"aab ab", u"aab\n ab\n"},
        {T::afterChar, u"\u00E9", 15, u"cafe\u0301 e", u"cafe\u0301\n e"},
        {T::afterChar, u"", 15, u"a,b", u"a,b"},
        {T::afterEveryChar, u"", 15, u"ab", u"a\nb\n"},
        {T::afterEveryChar, u"", 15, u"a\nb", u"a\n\nb\n"},
        {T::afterEveryChar, u"", 15, u"a\r\nb\u2028", u"a\n\r\n\nb\n\u2028"},
        {T::afterEveryChar, u"", 15, u"e\u0301\U0001F600", u"e\u0301\n\U0001F600\n"},
        {T::afterEveryChar, u"", 15, u"", u""},
        {T::atMaxPosition, u"", 3, u"abcdefg", u"abc\ndef\ng"},
        {T::atMaxPosition, u"", 3, u"abcdef", u"abc\ndef"},
        {T::atMaxPosition, u"", 3, u"ab\n\nabcd\n", u"ab\n\nabc\nd\n"},
        {T::atMaxPosition, u"", 2, u"e\u0301e\u0301e\u0301", u"e\u0301e\u0301\ne\u0301"},
        {T::atMaxPosition, u"", 3, u"", u""},
        {T::atMaxPosition, u"", 0, u"abcdef", u"abcdef"},
        {T::atMaxPosition, u"", -1, u"abcdef", u"abcdef"},
        {T::atMaxPosition, u"", kMax, u"abcdef", u"abcdef"},
    };
    for (const Case& c : cases) {
        TextActionBreakLines action;
        // Options are type, break text and position; the position is used only by atMaxPosition in
        // these cases.
        action.setOptions({c.type, u16(c.characterForBreak), c.position});
        EXPECT_EQ(transformed(action, u16(c.input)), u16(c.expected)) << int(c.type) << " on " << shown(c.input);
    }
}
