/*
 * Checks number formatting and spelling token by token, through the static formattedToken and
 * spelledToken with a fixed English locale, and over whole texts through the actions. The token
 * tables set out how commas and points are read, that fractions are cut towards zero, and how
 * out-of-range digit counts are clamped. The whole-text tests show that the tokenizer leaves signs
 * outside the formatted token. Further tests cover a prefix too long for the output limit, a new
 * flag cleared only when reports are applied on the main thread, and option values the reader
 * refuses.
 */
#include "tests/support/TestActions.h"

#include "actions/numbers/TextActionFormatNumbers.h"
#include "actions/numbers/TextActionSpellOutNumbers.h"
#include "engine/FlagStore.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quillery;
using test::transformed;

namespace {

// Passed explicitly to the token functions, so their expected strings use English grouping and
// words.
const icu::Locale kEnglish("en_US");

using quillery::test::u16;

} // namespace

TEST(FormatNumbers, FormatsEachTokenByTheTable)
{
    using S = NumberFormatSeparator;
    struct Case {
        const char16_t* token;
        const char16_t* expected;
        // Left out in most rows, which gives the default options. The first rows show these: comma
        // grouping, point decimals and at most three fraction digits.
        TextActionFormatNumbersOptions options{};
    };
    // The brackets show which part of the input the action takes as one token.
    const TextActionFormatNumbersOptions wrapped{.numberPrefix = u"["_qs, .numberSuffix = u"]"_qs};
    const Case cases[] = {
        {u"1234567", u"1,234,567"},
        {u"007", u"7"},
        {u"-42", u"-42"},
        {u"+42", u"42"},
        // Cut towards zero, not rounded.
        {u"3.14159", u"3.141"},
        {u"-2.5678", u"-2.567"},
        {u"12345678901", u"12,345,678,901"},
        // A single comma is a decimal comma; a repeated one, or one before a point, groups.
        {u"1,5", u"1.5"},
        {u"1,234", u"1.234"},
        {u"1.234,56", u"1,234.56"},
        {u"1,234.56", u"1,234.56"},
        {u"1.234.567", u"1,234,567"},
        {u"1,234,567", u"1,234,567"},
        {u"0x1A", u"26"},
        // Digits that make no number stay, still wrapped.
        {u"abc1", u"[abc1]", wrapped},
        {u"1.2.3,4,5", u"[1.2.3,4,5]", wrapped},
        {u"42", u"[42]", wrapped},
        {u"3.14159", u"3141", {.decimalSeparator = S::none}},
        {u"1234567", u"1234567", {.groupingSeparator = S::none}},
        {u"1234.5", u"1.234,5", {.decimalSeparator = S::comma, .groupingSeparator = S::point}},
        {u"5", u"5.00", {.minimumFractionDigits = 2}},
        {u"3.14159", u"3.14159", {.maximumFractionDigits = 5}},
        // Out-of-range digit counts: negative is 0, a minimum above the maximum drops to it.
        {u"2.75", u"2", {.minimumFractionDigits = -4, .maximumFractionDigits = -1}},
        {u"5", u"5.0", {.minimumFractionDigits = 7, .maximumFractionDigits = 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextActionFormatNumbers::formattedToken(u16(c.token), c.options, kEnglish), u16(c.expected))
            << QString::fromUtf16(c.token).toStdString();
    // A huge count is capped, not refused.
    const QString many =
        TextActionFormatNumbers::formattedToken(u"1", {.minimumFractionDigits = 5000, .maximumFractionDigits = 5000},
                                                kEnglish);
    // The capped result is 1, a decimal point and 999 zeros, so a count of 5000 is cut to 999.
    EXPECT_EQ(many.size(), 2 + 999);
}

TEST(FormatNumbers, RewritesTheNumbersOfWholeTexts)
{
    test::ScopedFlagStore flags;
    TextActionFormatNumbers action;
    // Unlike formattedToken, which drops a leading plus, the whole-text run keeps +42 because the
    // sign is not part of the token.
    EXPECT_EQ(transformed(action, u"Pay 1234567 now, 3.14159!\n\nno digits\n-5 and +42 at 12:30"_qs),
              u"Pay 1,234,567 now, 3.141!\n\nno digits\n-5 and +42 at 12:30"_qs);
    EXPECT_EQ(transformed(action, QString()), QString());
    action.updateOptions([](auto& o) {
        o.numberPrefix = u"#"_qs;
        o.numberSuffix = u"$"_qs;
    });
    // The tokenizer cuts signs off: they stay outside the prefix.
    EXPECT_EQ(transformed(action, u"-5 +42 3rd x\r\n"_qs), u"-#5$ +#42$ #3rd$ x\r\n"_qs);
    // Arabic-Indic digits hold digits but read as no number.
    EXPECT_EQ(transformed(action, u"\u0664\u0662"_qs), u"#\u0664\u0662$"_qs);
}

TEST(FormatNumbers, LongAffixesStayUnderTheOutputLimit)
{
    test::ScopedFlagStore flags;
    TextActionFormatNumbers action;
    // A prefix of 1 << 20 = 1,048,576 units on each of 400 numbers would make the output over 400
    // million units, so the text comes back as it was.
    action.updateOptions([](auto& o) { o.numberPrefix = QString(1 << 20, u'x'); });
    const QString input = u"1 "_qs.repeated(400);
    EXPECT_EQ(transformed(action, input), input);
}

TEST(FormatNumbers, RunClearsTheNewFlagOnTheMainThread)
{
    test::ScopedFlagStore flags;
    TextActionFormatNumbers action;
    EXPECT_FALSE(action.isNew()); // the flag is not shown on new actions
    EXPECT_TRUE(TextActionFormatNumbers::isTextActionFormatNumbersNew());
    test::TestRun run;
    std::thread worker([&] { run.transform(action, u"1"_qs); });
    worker.join();
    EXPECT_TRUE(TextActionFormatNumbers::isTextActionFormatNumbersNew());
    run.applyReports();
    EXPECT_FALSE(TextActionFormatNumbers::isTextActionFormatNumbersNew());
    // Reading false with a default of true shows that the key is stored as false, not merely
    // absent.
    EXPECT_FALSE(FlagStore::current()->flag(TextActionFormatNumbers::kNewBadge.key(), true));
}

TEST(FormatNumbers, ReaderKeepsDefaultsForBadValues)
{
    TextActionFormatNumbers action;
    // Every value except the maximum of 6 is out of range or of the wrong type: separators 3 and
    // -1, a minimum given as a string and a prefix given as a number all keep their defaults.
    action.readOptions({{u"DecimalSeparator"_qs, Value(qint64(3))},
                        {u"GroupingSeparator"_qs, Value(qint64(-1))},
                        {u"MinimumFractionDigits"_qs, Value(u"2"_qs)},
                        {u"MaximumFractionDigits"_qs, Value(qint64(6))},
                        {u"NumberPrefix"_qs, Value(qint64(1))}});
    const TextActionFormatNumbersOptions read = action.options();
    EXPECT_EQ(read.decimalSeparator, NumberFormatSeparator::point);
    EXPECT_EQ(read.groupingSeparator, NumberFormatSeparator::comma);
    EXPECT_EQ(read.minimumFractionDigits, 0);
    EXPECT_EQ(read.maximumFractionDigits, 6);
    EXPECT_EQ(read.numberPrefix, QString());
}

TEST(SpellOutNumbers, SpellsIntegersAndPlainNumbersOnly)
{
    const std::pair<const char16_t*, const char16_t*> tokens[] = {
        {u"42", u"forty-two"},
        {u"007", u"seven"},
        {u"-3", u"minus three"},
        {u"2.5", u"two point five"},
        {u"12345678901", u"twelve billion three hundred forty-five million six hundred seventy-eight thousand nine "
                         u"hundred one"},
        {u"1,5", u"1,5"},
        {u"1.234,5", u"1.234,5"},
        {u"3rd", u"3rd"},
        {u"abc1", u"abc1"},
    };
    for (const auto& [token, expected] : tokens)
        EXPECT_EQ(TextActionSpellOutNumbers::spelledToken(u16(token), kEnglish), u16(expected))
            << QString::fromUtf16(token).toStdString();

    TextActionSpellOutNumbers action;
    EXPECT_FALSE(action.hasOptions());
    // In a text the tokenizer cuts the minus off, so -3 gives -three here but minus three as a
    // token. 3rd and the decimal comma in 1,5 stay as they are.
    EXPECT_EQ(transformed(action, u"I have 42 cats, -3 dogs\n\n3rd: 1,5"_qs),
              u"I have forty-two cats, -three dogs\n\n3rd: 1,5"_qs);
    EXPECT_EQ(transformed(action, QString()), QString());
}
