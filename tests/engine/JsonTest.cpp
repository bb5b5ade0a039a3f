/*
 * Tests the JSON reader and writer: compact sorted and pretty layouts, the number forms written,
 * refusal of non-finite numbers, which top-level texts parse under the nesting cap, and that
 * values keep their types when converted to the engine's Value and back.
 */
#include "engine/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillery;

namespace {

// Writes without indentation and with keys sorted; a refused write yields the text "<refused>", so
// a failure shows in the compared output instead of throwing.
QByteArray compactSorted(const json::Json& value)
{
    return json::write(value, {.pretty = false, .sortedKeys = true}).value_or("<refused>");
}

} // namespace

TEST(JsonWriter, CompactSortedLayout)
{
    const auto value = json::parse(R"({"b":[1,true,null,"x/y"],"a":{"z":1.5,"Z":-2},"é":"\u0001\n\"\\"})");
    ASSERT_TRUE(value);
    // Upper-case "Z" sorts before "z" and the non-ASCII key comes last; "/" is written escaped,
    // and control, quote and backslash characters keep their escapes.
    EXPECT_EQ(compactSorted(*value), QByteArray(R"({"a":{"Z":-2,"z":1.5},"b":[1,true,null,"x\/y"],"é":"\u0001\n\"\\"})"));
}

TEST(JsonWriter, PrettyLayoutKeepsOrder)
{
    const auto value = json::parse(R"({"b":[1,{}],"a":{"k":[]}})");
    ASSERT_TRUE(value);
    // Pretty output keeps insertion order, indents by two spaces, separates keys with " : " and
    // leaves empty containers on one line.
    EXPECT_EQ(json::write(*value, {.pretty = true}).value(),
              QByteArray("{\n  \"b\" : [\n    1,\n    {}\n  ],\n  \"a\" : {\n    \"k\" : []\n  }\n}"));
}

TEST(JsonWriter, Numbers)
{
    // An integral double loses its fraction (2.0 is written 2), a large exponent takes the "e+"
    // form, and the largest int64 is written exactly.
    EXPECT_EQ(compactSorted(json::Json::array({2.0, 0.1, -0.5, 1e300, std::int64_t(9223372036854775807LL)})),
              QByteArray("[2,0.1,-0.5,1e+300,9223372036854775807]"));
    // NaN and infinity have no JSON form, so nothing is written, even when the value is nested in
    // an array.
    EXPECT_FALSE(json::write(json::Json::array({std::nan("")})).has_value());
    EXPECT_FALSE(json::write(json::Json(std::numeric_limits<double>::infinity())).has_value());
}

TEST(JsonReader, AcceptsOnlyContainersWithinTheDepthCap)
{
    EXPECT_TRUE(json::parse(" \n{\"a\":1}\t"));
    EXPECT_TRUE(json::parse("[]"));
    // Only an object or array is accepted at the top level; scalars, truncated text, trailing
    // data, a trailing comma and invalid UTF-8 are all refused.
    for (const char* text : {"", "1", "\"s\"", "null", "{\"a\":1", "{} {}", "[1,]", "{\"a\":\"\xff\"}"})
        EXPECT_FALSE(json::parse(text)) << text;

    // Exactly kMaxDepth nested arrays parse; one more level is refused.
    const QByteArray deepest = QByteArray(json::kMaxDepth, '[') + QByteArray(json::kMaxDepth, ']');
    EXPECT_TRUE(json::parse(deepest));
    const QByteArray tooDeep = QByteArray(json::kMaxDepth + 1, '[') + QByteArray(json::kMaxDepth + 1, ']');
    EXPECT_FALSE(json::parse(tooDeep));
    // Brackets inside strings do not count.
    EXPECT_TRUE(json::parse("[\"" + QByteArray(2000, '[') + "\"]"));
}

TEST(JsonValues, TypesSurviveConversion)
{
    const auto parsed = json::parse(R"({"i":1,"b":true,"d":2.5,"big":18446744073709551615,"s":"t","l":[1]})");
    ASSERT_TRUE(parsed);
    const Value value = json::toValue(*parsed);
    const Dictionary& d = *value.asDictionary();
    EXPECT_EQ(d.at(QStringLiteral("i")), Value(1));
    EXPECT_EQ(d.at(QStringLiteral("b")), Value(true));
    // A boolean does not read as an integer.
    EXPECT_FALSE(d.at(QStringLiteral("b")).toInteger());
    EXPECT_EQ(d.at(QStringLiteral("d")), Value(2.5));
    // 18446744073709551615 is above the int64 range, so it arrives as a double.
    EXPECT_EQ(d.at(QStringLiteral("big")), Value(18446744073709551615.0));
    EXPECT_EQ(json::toValue(json::toJson(value)), value);
}
