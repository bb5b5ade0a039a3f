/*
 * Tests TextActionConvertCase through converted, which runs a single transform with a RunContext
 * that may carry a custom word list and an environment. It checks that empty text and a lone line
 * feed survive every type, a table of inputs per type, custom words overriding title case's
 * small-word and first-word rules, separate word lists for two runs sharing one action on two
 * threads, and random case staying the same for a given seed while changing only letter case.
 */
#include "tests/support/TestActions.h"

#include "actions/characters/TextActionConvertCase.h"
#include "base/Environment.h"
#include "tests/support/Utf16.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <thread>

using namespace quillery;
using test::transformed;

namespace {

using quillery::test::u16;

// A new action and RunIdentifier are made on each call, so nothing carries over between calls; an
// empty environment pointer leaves the context's own default in place.
QString converted(ConvertCaseType type, const QString& text, std::optional<QString> customWords = std::nullopt,
                  std::shared_ptr<const Environment> environment = {})
{
    TextActionConvertCase action;
    action.setOptions({type});
    RunIdentifier runs;
    return action.transform(text, RunContext(runs, {.environment = std::move(environment),
                                                    .customCaseWords = std::move(customWords)}));
}

// A fixed UTC clock and a given seed, so two runs with the same seed make the same random case.
std::shared_ptr<const Environment> pinnedWithSeed(std::uint64_t seed)
{
    return Environment::pinned(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()), seed);
}

} // namespace

TEST(ConvertCase, EmptyTextAndALineFeedStayInEveryCase)
{
    // Counts from 0 up to kConvertCaseTypeCount - 1, casting each number to the enumeration, so
    // each type is covered.
    for (int raw = 0; raw < kConvertCaseTypeCount; ++raw) {
        const auto type = ConvertCaseType(raw);
        EXPECT_EQ(converted(type, QString()), QString()) << raw;
        EXPECT_EQ(converted(type, QStringLiteral("\n")), QStringLiteral("\n")) << raw;
    }
}

TEST(ConvertCase, ConvertsByType)
{
    using T = ConvertCaseType;
    struct Case {
        T type;
        const char16_t* input;
        const char16_t* expected;
    };
    // Title case doesn't keep the input's own capitals: "UK" becomes "Uk", while "us", "iphone"
    // and "ipad" come out "US", "iPhone" and "iPad". camelCase only lowers the first letter
    // ("HELLO WORLD" gives "hELLOWORLD"), and alternating case counts letters only, with e plus a
    // combining accent as one.
    const Case cases[] = {
        {T::original, u"MiXeD ß", u"MiXeD ß"},
        {T::upperCase, u"straße", u"STRASSE"},
        {T::lowerCase, u"ΣΑΣ HELLO", u"σας hello"},
        {T::capitalizeWords, u"hELLO wORLD", u"Hello World"},
        {T::capitalizeWords, u"3rd don't", u"3Rd Don't"},
        {T::titleCase, u"the lord of the rings", u"The Lord of the Rings"},
        {T::titleCase, u"the lord: of the rings", u"The Lord: Of the Rings"},
        {T::titleCase, u"of mice and men", u"Of Mice and Men"},
        {T::titleCase, u"IPHONE and ipad", u"iPhone and iPad"},
        {T::titleCase, u"tell us", u"Tell US"},
        {T::titleCase, u"visit the UK", u"Visit the Uk"},
        {T::titleCase, u"  padded title \t", u"Padded Title"},
        {T::titleCase, u"don't say john\u2019s q&a", u"Don't Say John\u2019s Q&A"},
        {T::titleCase, u"a tale\nof two cities. in the end", u"A Tale\nOf Two Cities. In the End"},
        {T::titleCase, u"the in-depth guide", u"The In-Depth Guide"},
        {T::sentenceCase, u"hello world. how are you? fine", u"Hello world. How are you? Fine"},
        {T::sentenceCase, u"  wow! SO LOUD\nnext line", u"  Wow! SO LOUD\nNext line"},
        {T::sentenceCase, u"...and then", u"...And then"},
        {T::camelCase, u"hello big world", u"helloBigWorld"},
        {T::camelCase, u"Hello-world", u"helloWorld"},
        {T::camelCase, u"HELLO WORLD", u"hELLOWORLD"},
        {T::camelCase, u"\u00C9t\u00E9 chaud\nx y", u"\u00E9t\u00E9Chaud\nxY"},
        {T::pascalCase, u"hello big world", u"HelloBigWorld"},
        {T::pascalCase, u"-a b", u"AB"},
        {T::camelCaseToNormal, u"myVariableName2", u"my variable name 2"},
        {T::camelCaseToNormal, u"XMLParser", u"xml parser"},
        {T::camelCaseToNormal, u"\U0001F600 myVar\nanotherOne", u"\U0001F600 my var\nanother one"},
        {T::camelCaseToSnakeCase, u"parseXMLResponse", u"parse_xml_response"},
        {T::camelCaseToSnakeCase, u"item2Count", u"item_2_count"},
        {T::alternatingCase, u"hello world", u"HeLlO wOrLd"},
        {T::alternatingCase, u"1a2b", u"1A2b"},
        {T::alternatingCase, u"e\u0301t\u00E9 \U0001F600x", u"E\u0301t\u00C9 \U0001F600x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(converted(c.type, u16(c.input)), u16(c.expected))
            << label(c.type).toString().toStdString() << ": " << QString::fromUtf16(c.input).toStdString();
}

TEST(ConvertCase, CustomWordsBeatTheFixedSmallAndFirstWordRules)
{
    // Entries are split on commas and line feeds, trimmed, and blank ones skipped; of "later" and
    // "LATER" the later spelling wins. "of" stays lower case even as the first word, so the list
    // beats the first-word rule.
    const QString words = QStringLiteral(" of ,AND,\nIPHONE, , later, LATER");
    EXPECT_EQ(converted(ConvertCaseType::titleCase, QStringLiteral("of mice and iphone later"), words),
              QStringLiteral("of Mice AND IPHONE LATER"));
    // Without a list of the run's own, the default list applies.
    EXPECT_EQ(converted(ConvertCaseType::titleCase, QStringLiteral("my macbook pro")), QStringLiteral("My MacBook Pro"));
    // Canonically equivalent spellings are the same word.
    EXPECT_EQ(converted(ConvertCaseType::titleCase, u16(u"caf\u00E9 time"), u16(u"CAFe\u0301")), u16(u"CAFe\u0301 Time"));
}

TEST(ConvertCase, ConcurrentRunsKeepTheirOwnWordLists)
{
    // One action is shared by both threads, each with its own RunContext; 200 runs each make it
    // likely that they overlap.
    auto action = std::make_shared<TextActionConvertCase>();
    action->setOptions({ConvertCaseType::titleCase});
    // Results are collected through the pointer with &=, so one wrong output leaves the flag
    // false.
    const auto runMany = [&](const QString& words, const QString& expected, bool* allRight) {
        RunIdentifier runs;
        const RunContext context(runs, {.customCaseWords = words});
        for (int i = 0; i < 200; ++i)
            *allRight &= action->transform(QStringLiteral("a mice tale"), context) == expected;
    };
    bool firstRight = true;
    bool secondRight = true;
    std::thread first(runMany, QStringLiteral("MICE"), QStringLiteral("A MICE Tale"), &firstRight);
    std::thread second(runMany, QStringLiteral("mIcE"), QStringLiteral("A mIcE Tale"), &secondRight);
    first.join();
    second.join();
    EXPECT_TRUE(firstRight);
    EXPECT_TRUE(secondRight);
}

TEST(ConvertCase, RandomCaseFollowsTheSeedAndKeepsTheCharacters)
{
    const QString input = QStringLiteral("the quick brown fox jumps over the lazy dog, twice: THE QUICK BROWN FOX 123\n");
    const QString first = converted(ConvertCaseType::randomcase, input, std::nullopt, pinnedWithSeed(7));
    EXPECT_EQ(converted(ConvertCaseType::randomcase, input, std::nullopt, pinnedWithSeed(7)), first);
    // Equal size holds because this input has no character whose case change alters its length.
    EXPECT_EQ(first.size(), input.size());
    EXPECT_EQ(first.toLower(), input.toLower());
    // Differing from both all-lower and all-upper shows that the seed mixes the case and does not
    // settle on a single one.
    EXPECT_NE(first, input.toLower());
    EXPECT_NE(first, input.toUpper());
    // A character is changed whole: "ß" stays or becomes "SS".
    const QString sharp = converted(ConvertCaseType::randomcase, u16(u"\u00DF\u00DF\u00DF\u00DF\u00DF\u00DF\u00DF\u00DF"));
    EXPECT_EQ(QString(sharp).remove(QStringLiteral("SS")).remove(u'\u00DF'), QString());
}
