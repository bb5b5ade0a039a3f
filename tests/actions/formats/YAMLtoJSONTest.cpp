/*
 * Tests both directions of the YAML/JSON action through its static yamlToJson and jsonToYaml, each
 * given the shared run context. The helpers convert between std::string and QString so the cases
 * can be plain literals. Failures come back as fixed texts or as the loader's message, and the
 * last test checks that the action's option picks which direction transform runs.
 */
#include "tests/support/TestActions.h"

#include "actions/formats/TextActionYAMLtoJSON.h"

#include <gtest/gtest.h>

using namespace quillery;
using test::transformed;

namespace {

// Expected failure texts are compared character for character, so their leading and trailing
// spaces are part of what the action must return.
const std::string kNoJSONForm = "-- not valid --";
const std::string kNotValidYAML = "-- not valid YAML -- ";
const std::string kNotValidJSON = "  --- Not valid JSON --- ";

std::string toJson(const std::string& yaml)
{
    return TextActionYAMLtoJSON::yamlToJson(QString::fromStdString(yaml), test::sharedRunContext()).toStdString();
}

std::string toYaml(const std::string& json)
{
    return TextActionYAMLtoJSON::jsonToYaml(QString::fromStdString(json), test::sharedRunContext()).toStdString();
}

} // namespace

TEST(YAMLtoJSON, YAMLBecomesPrettyJSON)
{
    // Each pair is YAML input and the exact output, either pretty JSON with two-space indents or
    // one of the failure texts.
    const std::pair<const char*, const char*> cases[] = {
        {"a: 1\nb:\n  - lorem ipsum\n  - dolor\n", "{\n  \"a\" : 1,\n  \"b\" : [\n    \"lorem ipsum\",\n    \"dolor\"\n  ]\n}"},
        // Mapping order is kept; an indentless sequence; YAML 1.1 scalars; slashes escaped.
        {"z: yes\na:\n- ~\n- 0x1F\n- 1_000.5\n- '1'\n- x/y\nm: {}\n",
         "{\n  \"z\" : true,\n  \"a\" : [\n    null,\n    31,\n    1000.5,\n    \"1\",\n    \"x\\/y\"\n  ],\n  \"m\" : {}\n}"},
        {"- [1, 2]\n- {k: v}\n", "[\n  [\n    1,\n    2\n  ],\n  {\n    \"k\" : \"v\"\n  }\n]"},
        {"s: \"\\xE9\\u20AC\"\n", "{\n  \"s\" : \"\u00E9\u20AC\"\n}"},
        {"---\n[]\n...\n", "[]"},
        // No JSON form.
        {"word", kNoJSONForm.c_str()},
        {"---\n", kNoJSONForm.c_str()},
        {"when: 2001-12-14\n", kNoJSONForm.c_str()},
        {"bin: !!binary aGk=\n", kNoJSONForm.c_str()},
        {"x: .inf\n", kNoJSONForm.c_str()},
        {"x: [.nan]\n", kNoJSONForm.c_str()},
        {"1: one\n", kNoJSONForm.c_str()},
        {"? [a]\n: b\n", kNoJSONForm.c_str()},
        // No document.
        {"", kNotValidYAML.c_str()},
        {"# only a comment\n\n", kNotValidYAML.c_str()},
        // The loader's message.
        {"a: 1\n---\nb: 2\n", "YAML error: expected a single document in the stream (line 2, column 1)"},
        {"a: [1\n", "YAML error: did not find expected ',' or ']' (line 2, column 1)"},
    };
    // The YAML input goes into the failure message so a failing case can be identified.
    for (const auto& [yaml, json] : cases)
        EXPECT_EQ(toJson(yaml), json) << yaml;
}

TEST(YAMLtoJSON, JSONBecomesYAML)
{
    // Each pair is JSON input and the exact YAML output. A lone JSON scalar such as "text" counts
    // as not valid JSON.
    const std::pair<const char*, const char*> cases[] = {
        // Keys sorted at every level; array order kept; non-ASCII escaped in double quotes.
        {R"({"b": {"y": 1, "x": [3, 1, 2]}, "a": "caf\u00e9 \u20ac"})",
         "a: \"caf\\xE9 \\u20AC\"\n"
         "b:\n"
         "  x:\n"
         "  - 3\n"
         "  - 1\n"
         "  - 2\n"
         "  y: 1\n"},
        {R"([true, false, null, "1", "true", "", 2.0, 2.5, 1e20, {}, []])",
         "- true\n- false\n- <null>\n- '1'\n- 'true'\n- ''\n- 2\n- 2.5\n- 1.0e+20\n- {}\n- []\n"},
        {"", kNotValidJSON.c_str()},
        {"\"text\"", kNotValidJSON.c_str()},
        {"{\"a\":", kNotValidJSON.c_str()},
    };
    for (const auto& [json, yaml] : cases)
        EXPECT_EQ(toYaml(json), yaml) << json;

    // Deep nesting fails as JSON rather than overflowing anything.
    EXPECT_EQ(toYaml(std::string(100000, '[') + std::string(100000, ']')), kNotValidJSON);
    // The YAML loader stops at 512 levels. The 513th '[' sits at column 513, which is where its
    // message points.
    EXPECT_EQ(toJson(std::string(100000, '[') + std::string(100000, ']')),
              "YAML error: the document nests deeper than 512 levels (line 1, column 513)");
}

TEST(YAMLtoJSON, NumbersBeyond64BitsKeepTheirDigits)
{
    // Integers outside the signed and unsigned 64-bit ranges, and 1e-400, come out as written.
    // 1e19 comes out as 1.0e+19.
    EXPECT_EQ(toYaml("[-9223372036854775809, 18446744073709551615, 18446744073709551617, "
                     "123456789012345678901234567890, -9223372036854775808, 1e-400, 1e19]"),
              "- -9223372036854775809\n- 18446744073709551615\n- 18446744073709551617\n"
              "- 123456789012345678901234567890\n- -9223372036854775808\n- 1e-400\n- 1.0e+19\n");
}

TEST(YAMLtoJSON, TheOptionChoosesTheDirection)
{
    TextActionYAMLtoJSON action;
    EXPECT_EQ(action.name(), QString::fromUtf16(u"JSON \u2194\uFE0E YAML"));
    EXPECT_TRUE(action.hasOptions());
    EXPECT_TRUE(action.showDetails());
    EXPECT_FALSE(action.isNew());
    // The default direction is toYAML, so the first transform gets JSON input.
    EXPECT_EQ(action.options().conversion, YAMLType::toYAML);
    EXPECT_EQ(transformed(action, QStringLiteral("{\"k\":1}")), QStringLiteral("k: 1\n"));
    // Switching the option to toJson makes the same action read YAML.
    action.setOptions({YAMLType::toJson});
    EXPECT_EQ(transformed(action, QStringLiteral("k: 1")), QStringLiteral("{\n  \"k\" : 1\n}"));
}
