#include "tests/support/TestActions.h"

#include "engine/ActionFactory.h"
#include "engine/RunContext.h"
#include "actions/formats/TextActionJSON.h"

#include <gtest/gtest.h>

using namespace quillery;

namespace {

const QString kNotValid = QStringLiteral("  --- Not valid JSON --- ");

} // namespace

TEST(BeautifyJSON, Layout)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"[1,2]", "[\n  1,\n  2\n]"},
        {R"({"a":{"b":"x/y"}})", "{\n  \"a\" : {\n    \"b\" : \"x\\/y\"\n  }\n}"},
        // White space around the document is dropped; members keep the input order.
        {" \n\t{ \"z\" : 1 , \"a\" : [ ] , \"m\" : { } }\n\n", "{\n  \"z\" : 1,\n  \"a\" : [],\n  \"m\" : {}\n}"},
        // Values come back from their parsed form.
        {R"([1.0, 1.50, 1e2, -0.25, "\u00e9\t\"", true, null])",
         "[\n  1,\n  1.5,\n  100,\n  -0.25,\n  \"é\\t\\\"\",\n  true,\n  null\n]"},
        {R"([[[]],{"k":[{}]}])", "[\n  [\n    []\n  ],\n  {\n    \"k\" : [\n      {}\n    ]\n  }\n]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextActionJSON::beautify(QString::fromUtf8(c.input), test::sharedRunContext()), QString::fromUtf8(c.expected)) << c.input;
}

TEST(BeautifyJSON, NumbersKeepTheirValue)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        // Integers beyond 64 bits keep every digit instead of becoming the nearest double.
        {"[-9223372036854775809]", "[\n  -9223372036854775809\n]"},
        {"[18446744073709551617]", "[\n  18446744073709551617\n]"},
        {"[123456789012345678901234567890123]", "[\n  123456789012345678901234567890123\n]"},
        {"[-9223372036854775808, 18446744073709551615]", "[\n  -9223372036854775808,\n  18446744073709551615\n]"},
        // A number too small for a double is not zero.
        {"[1e-400, -1E-400]", "[\n  1e-400,\n  -1E-400\n]"},
        {"[0e-400, 0.000e-500]", "[\n  0,\n  0\n]"},
        // The integer -0 is zero; a negative zero read as a double keeps its sign.
        {"[-0, -0.0, -0e3]", "[\n  0,\n  -0.0,\n  -0.0\n]"},
        // A double beyond 2^53 is written with an exponent, so that it stays a double.
        {"[1e20, 218446744073709551616e0]", "[\n  1e+20,\n  2.1844674407370955e+20\n]"},
    };
    for (const auto& c : cases) {
        const QString result = TextActionJSON::beautify(QString::fromUtf8(c.input), test::sharedRunContext());
        EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.input;
        EXPECT_EQ(TextActionJSON::beautify(result, test::sharedRunContext()), result) << c.input;
    }
}

TEST(BeautifyJSON, RefusalsGiveTheNotValidText)
{
    EXPECT_EQ(kNotValid.size(), 25);
    for (const char* input : {"", " ", "1", "\"s\"", "null", "true", "{", "[1,]", "{\"a\" 1}", "[] []", "{'a':1}",
                              "[1e400]", "[\"\\ud800\"]"})
        EXPECT_EQ(TextActionJSON::beautify(QString::fromUtf8(input), test::sharedRunContext()), kNotValid) << input;

    const int cap = 512;
    EXPECT_NE(TextActionJSON::beautify(QString(cap, u'[') + QString(cap, u']'), test::sharedRunContext()), kNotValid);
    EXPECT_EQ(TextActionJSON::beautify(QString(cap + 1, u'[') + QString(cap + 1, u']'), test::sharedRunContext()), kNotValid);
    // Hostile nesting fails quickly instead of overflowing the stack.
    EXPECT_EQ(TextActionJSON::beautify(QString(1'000'000, u'['), test::sharedRunContext()), kNotValid);
}

TEST(BeautifyJSON, LoneSurrogateReadsAsReplacementCharacter)
{
    const QString input = QStringLiteral("[\"a") + QChar(0xD800) + QStringLiteral("b\"]");
    EXPECT_EQ(TextActionJSON::beautify(input, test::sharedRunContext()), QStringLiteral("[\n  \"a\uFFFDb\"\n]"));
}

TEST(BeautifyJSON, RepeatedKeyKeepsFirstPlaceAndLastValue)
{
    EXPECT_EQ(TextActionJSON::beautify(QStringLiteral("{\"a\":1,\"b\":[],\"a\":\"x/y\"}"), test::sharedRunContext()),
              QStringLiteral("{\n  \"a\" : \"x\\/y\",\n  \"b\" : []\n}"));
}

// A workflow run hands its text over: the result is the same, and another holder's text stays.
TEST(BeautifyJSON, TakingTheTextGivesTheSameResult)
{
    const TextActionPtr action = makeAction(TextActionType::JSON);
    RunIdentifier runs;
    for (const QString& input : {QStringLiteral("[1,{\"k\":\"\u00e9\"}]"), QStringLiteral("[1,"), QStringLiteral("{\"a\":1,\"a\":2}")}) {
        const QString snapshot(input.constData(), input.size());
        const QString expected = action->transform(input, RunContext(runs));
        QString shared = input;
        EXPECT_EQ(action->transformTaking(std::move(shared), RunContext(runs)), expected) << input.toStdString();
        EXPECT_EQ(input, snapshot);
        EXPECT_EQ(action->transformTaking(QString(snapshot.constData(), snapshot.size()), RunContext(runs)), expected);
    }
}

TEST(BeautifyJSON, ActionWithoutOptions)
{
    const TextActionPtr action = makeAction(TextActionType::JSON);
    ASSERT_TRUE(dynamic_cast<TextActionJSON*>(action.get()));
    EXPECT_EQ(action->name(), QStringLiteral("Beautify JSON "));
    EXPECT_FALSE(action->hasOptions());
    EXPECT_FALSE(action->showDetails());
    EXPECT_TRUE(dynamic_cast<TextActionJSON*>(action->copy().get()));

    RunIdentifier runs;
    EXPECT_EQ(action->transform(QStringLiteral("{\"a\":[true]}"), RunContext(runs)),
              QStringLiteral("{\n  \"a\" : [\n    true\n  ]\n}"));
}
