/*
 * Checks how parsed JSON maps into Value, Dictionary and ValueList. Numbers with an integral value
 * that fits qint64 become integers and other numbers stay doubles. Null becomes the text "<null>",
 * and arrays and objects are converted at every depth. For a top level that is not an object,
 * encodableDictionary gives an empty dictionary while encodableValue still converts the whole
 * value.
 */
#include "formats/json/JSONValueConverters.h"

#include <gtest/gtest.h>

using namespace quillery;

namespace {

// When parsing fails, this records a test failure and returns a default Json so the caller can go
// on.
json::Json parsed(const char* text)
{
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(json::Json());
}

} // namespace

TEST(JSONValueConverters, TypeRules)
{
    // 2.0 and 1e3 become integers 2 and 1000, while 2.5 stays a double. -2^63 fits qint64 exactly
    // and becomes its minimum, but 2^63 and 2^64-1 do not fit and stay doubles.
    const json::Json object = parsed(R"({
        "t": true, "f": false, "one": 1, "zero": 0, "two": 2.0, "half": 2.5, "e": 1e3,
        "min": -9223372036854775808.0, "twoTo63": 9223372036854775808.0, "uBig": 18446744073709551615,
        "n": null, "s": "x", "@id": "7", "\ufeffb": "\ufeff\ufeffo",
        "nested": [{"k": {"m": [1.0, null]}}]
    })");
    const Dictionary expected = {
        {u"t"_qs, true},
        {u"f"_qs, false},
        {u"one"_qs, 1},
        {u"zero"_qs, 0},
        {u"two"_qs, 2},
        {u"half"_qs, 2.5},
        {u"e"_qs, 1000},
        {u"min"_qs, std::numeric_limits<qint64>::min()},
        {u"twoTo63"_qs, 9223372036854775808.0},
        {u"uBig"_qs, 18446744073709551615.0},
        {u"n"_qs, u"<null>"},
        {u"s"_qs, u"x"},
        {u"@id"_qs, u"7"},
        // A leading U+FEFF is text, not a byte order mark.
        {u"\uFEFFb"_qs, u"\uFEFF\uFEFFo"_qs},
        {u"nested"_qs, ValueList{Dictionary{{u"k"_qs, Dictionary{{u"m"_qs, ValueList{1, u"<null>"}}}}}}},
    };
    // Value equality includes the kind: Bool true is not integer 1, integer 2 is not double 2.0.
    EXPECT_EQ(encodableDictionary(object), expected);
    EXPECT_EQ(encodableValue(object), Value(expected));
}

TEST(JSONValueConverters, NonObjects)
{
    // Empty arrays and objects inside an array convert to an empty ValueList and an empty
    // Dictionary.
    EXPECT_EQ(encodableValue(parsed("[null, [], {}]")), Value(ValueList{u"<null>", ValueList{}, Dictionary{}}));
    EXPECT_TRUE(encodableDictionary(parsed("[1]")).empty());
}
