/*
 * Checks YAML scalar resolution and float formatting, the loader's node trees, merges, errors and
 * limits, the dumper's layout and quoting, and the YAML–JSON bridges. The helpers wrap loading and
 * dumping so each test states only input text and expected result. loaded and loadError also
 * assert the outcome, so a wrong outcome fails the test before any values are compared. The last
 * two tests run fixed and random documents through a streaming path and a tree path. Each result
 * is rendered as "outcome: text", so any difference in outcome or output shows up as one failed
 * string comparison.
 */
#include "base/Json.h"
#include "formats/yaml/YAMLDumper.h"
#include "formats/yaml/YAMLJson.h"
#include "formats/yaml/YAMLLoader.h"
#include "formats/yaml/YAMLScalars.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace quillery;
using namespace quillery::yaml;

namespace {

// Views the string's bytes without copying, so text must stay alive during the call.
LoadResult load(const std::string& text) { return loadDocument(QByteArrayView(text.data(), qsizetype(text.size()))); }

// On any outcome other than a document, the expectation fails and shows the text with the loader's
// message, then returns whatever root the result holds.
Node loaded(const std::string& text)
{
    LoadResult result = load(text);
    EXPECT_EQ(result.outcome, LoadResult::Outcome::document) << text << " -> " << result.error.toStdString();
    return std::move(result.root);
}

// The expectation fails if the text loads or is empty; the message is returned either way.
std::string loadError(const std::string& text)
{
    const LoadResult result = load(text);
    EXPECT_EQ(result.outcome, LoadResult::Outcome::failed) << text;
    return result.error.toStdString();
}

std::string repeatedText(const std::string& piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// compare clamps the length, so a prefix longer than text gives false rather than throwing.
bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Keeps the listed order and any repeated key, so expectations can state entry order exactly.
Mapping entries(std::initializer_list<std::pair<Node, Node>> pairs)
{
    Mapping mapping;
    for (const auto& [key, value] : pairs)
        mapping.push_back(MappingEntry{key, value});
    return mapping;
}

// A failed dump records the error and yields an empty string.
std::string dumped(const Value& value)
{
    QString error;
    const std::optional<QByteArray> yaml = dumpDocument(value, &error);
    EXPECT_TRUE(yaml) << error.toStdString();
    return yaml.value_or(QByteArray()).toStdString();
}

// Omitted fields are zero, so utc(2001, 12, 14) is midnight UTC at the start of that day.
Timestamp utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return Timestamp{QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc())};
}

} // namespace

TEST(YAMLScalars, PlainScalarsResolveAsYAML11)
{
    // Past int64, integers become doubles. 0x1_0000_0000_0000_0801 is 2^64 + 2049. Doubles there
    // are 4096 apart and 2049 is past the midpoint 2048, so it rounds up to 2^64 + 4096. The octal
    // 02_000…001 is 2·8^21 + 1 = 2^64 + 1, which rounds down to 2^64. A zone of -05:00 adds five
    // hours, so 21:59:43.10 becomes 02:59:43.100 on the 15th.
    const std::pair<const char*, Node> cases[] = {
        {"~", Node()}, {"null", Node()}, {"Null", Node()}, {"NULL", Node()}, {"nULL", "nULL"},
        {"true", true}, {"True", true}, {"TRUE", true}, {"tRUE", "tRUE"}, {"yes", true}, {"No", false},
        {"ON", true}, {"off", false}, {"y", "y"}, {"n", "n"},
        {"0", 0}, {"-17", -17}, {"+3", 3}, {"1_000", 1000}, {"0x1F", 31}, {"-0x_1f", -31}, {"0b101", 5},
        {"012", 10}, {"0_", 0}, {"09", "09"}, {"0x", "0x"}, {"0b2", "0b2"}, {"1:30", "1:30"},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", 9223372036854775808.0},
        {"0x1_0000_0000_0000_0000", 18446744073709551616.0},
        // Beyond 64 bits the nearest double, rounded once.
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"-1_2345_6789_0123_4567_8901_2345_6789_0", -123456789012345678901234567890.0},
        {"0x1_0000_0000_0000_0801", 18446744073709555712.0},
        {"02_000_000_000_000_000_000_001", 18446744073709551616.0},
        {"1.5", 1.5}, {"-.5", -0.5}, {"1.", 1.0}, {"1_0.2_5", 10.25}, {"1.0e+20", 1e20}, {"2.5E-3", 0.0025},
        {"1e5", "1e5"}, {"1.0e5", "1.0e5"}, {"1.2.3", "1.2.3"}, {".", "."}, {"1.0e+999", std::numeric_limits<double>::infinity()},
        {".inf", std::numeric_limits<double>::infinity()}, {"-.Inf", -std::numeric_limits<double>::infinity()},
        {"2001-12-14", utc(2001, 12, 14)},
        {"2001-12-14t21:59:43.10-05:00", utc(2001, 12, 15, 2, 59, 43, 100)},
        {"2001-12-14 21:59:43.10 -5", utc(2001, 12, 15, 2, 59, 43, 100)},
        {"2001-12-14T21:59:43Z", utc(2001, 12, 14, 21, 59, 43)},
        {"2001-1-4 1:02:03", utc(2001, 1, 4, 1, 2, 3)},
        {"2001-1-4", "2001-1-4"},
        {"<<x", "<<x"}, {"=", "="}, {"word", "word"},
    };
    // Each case is also wrapped in single quotes, which none of the case texts contains, so
    // quoting must yield the text unchanged.
    for (const auto& [text, expected] : cases) {
        const ScalarKind kind = resolvePlainScalar(text);
        EXPECT_EQ(constructScalar(kind, text), expected) << text;
        // The loader reads a plain scalar the same way, and a quoted one as text.
        EXPECT_EQ(loaded(std::string("- ") + text).asSequence()->at(0), expected) << text;
        EXPECT_EQ(loaded(std::string("- '") + text + "'").asSequence()->at(0), Node(text)) << text;
    }
    // NaN is tested with std::isnan, since doubles holding NaN never compare equal.
    EXPECT_TRUE(std::isnan(std::get<double>(loaded("[.NaN]").asSequence()->at(0).storage())));
    // A bare "<<" is a merge key while "<<x" above is text; an empty plain scalar is null, and a
    // trailing blank stops a date from resolving.
    EXPECT_EQ(resolvePlainScalar("<<"), ScalarKind::merge);
    EXPECT_EQ(resolvePlainScalar(""), ScalarKind::null);
    EXPECT_EQ(resolvePlainScalar("2001-12-14 "), ScalarKind::text);
}

// Each formatted double must resolve back as a float. That is why 1e20 prints as 1.0e+20, with a
// dot and a signed exponent, and 100.0 keeps its ".0" so it cannot read as an integer.
TEST(YAMLScalars, DoublesReadBackAsFloats)
{
    const std::pair<double, const char*> cases[] = {
        {1.5, "1.5"}, {1e20, "1.0e+20"}, {-2.5e-7, "-2.5e-07"}, {0.1, "0.1"}, {100.0, "100.0"},
        {std::numeric_limits<double>::infinity(), ".inf"}, {-std::numeric_limits<double>::infinity(), "-.inf"},
        {std::numeric_limits<double>::quiet_NaN(), ".nan"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(formatDouble(value), text);
        EXPECT_EQ(resolvePlainScalar(text), ScalarKind::floatingPoint) << text;
    }
}

// !!binary joins its base64 lines into one payload. !!str and the bare "!" keep 12 as text, and
// !!float turns 3 into 3.0. "|" keeps the final line break, and an empty value is null. The
// expected order is the text's order, b before a.
TEST(YAMLLoader, DocumentStructure)
{
    const Node document = loaded("b: [x, \"y\"]\n"
                                 "a: 1\n"
                                 "seq:\n"
                                 "- one\n"
                                 "- k: v\n"
                                 "? [1, 2]\n"
                                 ": complex key\n"
                                 "3: integer key\n"
                                 "bin: !!binary |\n"
                                 "  aGVs\n"
                                 "  bG8=\n"
                                 "tagged: !!str 12\n"
                                 "float: !!float 3\n"
                                 "text: ! 12\n"
                                 "block: |\n"
                                 "  two\n"
                                 "  lines\n"
                                 "empty:\n");
    const Mapping expected = entries({
        {"b", Sequence{"x", "y"}},
        {"a", 1},
        {"seq", Sequence{"one", entries({{"k", "v"}})}},
        {Sequence{1, 2}, "complex key"},
        {3, "integer key"},
        {"bin", Bytes{"hello"}},
        {"tagged", "12"},
        {"float", 3.0},
        {"text", "12"},
        {"block", "two\nlines\n"},
        {"empty", Node()},
    });
    EXPECT_EQ(document, Node(expected));
}

TEST(YAMLLoader, RepeatedKeysAndMerges)
{
    // A repeated key keeps its first place and its last value, also in a large mapping.
    EXPECT_EQ(loaded("a: 1\nb: 2\na: 3\n"), Node(entries({{"a", 3}, {"b", 2}})));
    // Forty distinct keys plus a second k5: the result has 40 entries, with k5 still at index 5
    // holding "last".
    std::string wide;
    for (int i = 0; i < 40; ++i)
        wide += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    wide += "k5: last\n";
    const Mapping wideMapping = *loaded(wide).asMapping();
    ASSERT_EQ(wideMapping.size(), 40u);
    EXPECT_EQ(wideMapping[5], (MappingEntry{"k5", "last"}));

    // Merged members go where "<<" stood; the mapping's own keys win, and earlier sources win.
    const Node merged = loaded("base: &base {x: 1, y: 2}\n"
                               "more: &more {y: 20, z: 30}\n"
                               "one:\n"
                               "  a: 0\n"
                               "  <<: *base\n"
                               "  x: 10\n"
                               "many: {<<: [*base, *more], w: 4}\n");
    // In "one", y:2 from base takes the place of "<<" and base's x:1 is dropped for the own x:10.
    // In "many", base's y:2 beats more's y:20, and z:30 follows.
    const Mapping& top = *merged.asMapping();
    EXPECT_EQ(top[2].value, Node(entries({{"a", 0}, {"y", 2}, {"x", 10}})));
    EXPECT_EQ(top[3].value, Node(entries({{"x", 1}, {"y", 2}, {"z", 30}, {"w", 4}})));
    // A quoted "<<" is an ordinary key.
    EXPECT_EQ(loaded("'<<': 1"), Node(entries({{"<<", 1}})));
}

// Blank or comment-only streams count as empty, not as a null document; an explicit "---" is a
// document with a null root.
TEST(YAMLLoader, EmptyStreams)
{
    for (const char* text : {"", "   \n", "# only a comment\n\n# another\n"})
        EXPECT_EQ(load(text).outcome, LoadResult::Outcome::empty) << text;
    // An empty view may carry no pointer at all; the reader must not be handed it.
    EXPECT_EQ(loadDocument(QByteArrayView()).outcome, LoadResult::Outcome::empty);
    EXPECT_EQ(loaded("---\n"), Node());
    EXPECT_EQ(loaded("--- 5\n...\n# after the end\n"), Node(5));
}

TEST(YAMLLoader, ErrorsNameTheProblemAndPlace)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a: 1\n---\nb: 2\n", "YAML error: expected a single document in the stream (line 2, column 1)"},
        {"a: [1, 2\n", "YAML error: did not find expected ',' or ']' (line 2, column 1)"},
        {"a: 1\n b: 2\n", "YAML error: mapping values are not allowed in this context (line 2, column 3)"},
        {"x: *nowhere\n", "YAML error: found undefined alias nowhere (line 1, column 4)"},
        {"a: &a [1, *a]\n", "YAML error: found recursive alias a (line 1, column 11)"},
        {"a: !custom 1\n", "YAML error: could not determine a constructor for the tag !custom (line 1, column 4)"},
        {"a: !!int twelve\n", "YAML error: the scalar \"twelve\" is not a valid integer (line 1, column 4)"},
        {"a: !!timestamp 2001-02-30\n", "YAML error: the scalar \"2001-02-30\" is not a valid timestamp (line 1, column 4)"},
        {"a: 2001-13-01\n", "YAML error: the scalar \"2001-13-01\" is not a valid timestamp (line 1, column 4)"},
        {"a: !!binary '@@'\n", "YAML error: the binary scalar is not valid base64 (line 1, column 4)"},
        {"<<: 5\n", "YAML error: expected a mapping or a list of mappings for merging (line 1, column 5)"},
        {"a: x\x01y\n", "YAML error: control characters are not allowed (line 1, column 5)"},
    };
    // Each é is two UTF-8 bytes; the quote keeps 20 whole characters and then an ellipsis.
    for (const auto& [text, message] : cases)
        EXPECT_EQ(loadError(text), message) << text;
    // A long scalar is quoted in part, cut between characters.
    EXPECT_EQ(loadError("a: !!int " + repeatedText("\u00E9", 25) + "\n"),
              "YAML error: the scalar \"" + repeatedText("\u00E9", 20) + "\u2026\" is not a valid integer (line 1, column 4)");
}

TEST(YAMLLoader, ExpansionAndNestingAreBounded)
{
    // Nine levels of ten aliases each would build 10^9 nodes.
    std::string laughs = "a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
    for (int i = 1; i < 10; ++i) {
        const std::string previous = "*a" + std::to_string(i - 1);
        laughs += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + previous;
        for (int j = 1; j < 10; ++j)
            laughs += ", " + previous;
        laughs += "]\n";
    }
    EXPECT_EQ(loadError(laughs), "YAML error: the aliases expand the document too much (line 6, column 40)");

    // Few nodes holding long texts expand too.
    const std::string longText(1 << 20, 'x');
    std::string wideLaughs = "t: &t " + longText + "\nl: [";
    for (int i = 0; i < 100; ++i)
        wideLaughs += "*t, ";
    wideLaughs += "*t]\n";
    EXPECT_TRUE(startsWith(loadError(wideLaughs), "YAML error: the aliases expand the document too much"));

    // A moderate number of aliases is fine.
    EXPECT_EQ(loaded("d: &d {k: v}\nl: [*d, *d]\n").asMapping()->at(1).value, Node(Sequence{entries({{"k", "v"}}), entries({{"k", "v"}})}));

    // The error points at column 513, the first bracket past 512 levels.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_EQ(loadError(deep), "YAML error: the document nests deeper than 512 levels (line 1, column 513)");
    const std::string deepest = std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']');
    EXPECT_EQ(load(deepest).outcome, LoadResult::Outcome::document);
    // An alias that would carry the nesting past the limit.
    const std::string half(300, '[');
    const std::string halfClose(300, ']');
    EXPECT_TRUE(startsWith(loadError("- &a " + half + halfClose + "\n- " + half + "*a" + halfClose + "\n"), "YAML error: the document nests deeper than 512 levels"));
}

TEST(YAMLDumper, LayoutKeysAndQuoting)
{
    const Dictionary value = {
        {u"b"_qs, ValueList{1, 2.5, u"two"_qs}},
        {u"a"_qs, Dictionary{{u"z"_qs, true}, {u"y"_qs, Value()}, {u"x"_qs, Dictionary{}}}},
        {u"s"_qs, u"\u00E9\u20AC"_qs},
        {u"quoted"_qs, ValueList{u"1"_qs, u"true"_qs, u"null"_qs, QString(), u"2001-12-14"_qs, u"<<"_qs, u"1.0e+20"_qs, u"~"_qs}},
        {u"plain"_qs, ValueList{u"word"_qs, u"1e5"_qs, u"two words"_qs}},
        {u"big"_qs, 1e20},
        {u"empty"_qs, ValueList{}},
        // In UTF-16 order U+1F600 sorts before U+FF5E; in code-point order after it.
        {u"\U0001F600"_qs, 1},
        {u"\uFF5E"_qs, 2},
    };
    EXPECT_EQ(dumped(value),
              "a:\n"
              "  x: {}\n"
              "  y: null\n"
              "  z: true\n"
              "b:\n"
              "- 1\n"
              "- 2.5\n"
              "- two\n"
              "big: 1.0e+20\n"
              "empty: []\n"
              "plain:\n"
              "- word\n"
              "- 1e5\n"
              "- two words\n"
              "quoted:\n"
              "- '1'\n"
              "- 'true'\n"
              "- 'null'\n"
              "- ''\n"
              "- '2001-12-14'\n"
              "- '<<'\n"
              "- '1.0e+20'\n"
              "- '~'\n"
              "s: \"\\xE9\\u20AC\"\n"
              "\"\\uFF5E\": 2\n"
              "\"\\U0001F600\": 1\n");
    // A top-level list becomes a block sequence at column one.
    EXPECT_EQ(dumped(ValueList{u"a"_qs}), "- a\n");
}

// Multi-line text containing ": " and " #", edge blanks, indicator characters, quotes and a tab
// must all load back unchanged. 2^63 must return as that double, and -7 as an integer.
TEST(YAMLDumper, WhatItWritesLoadsBack)
{
    const Dictionary value = {
        {u"text"_qs, u"line one\nline two: with colon # and hash"_qs},
        {u"numbers"_qs, ValueList{qint64(-7), 0.1, -1e-300, 9223372036854775808.0}},
        {u"flags"_qs, ValueList{true, false}},
        {u"odd"_qs, ValueList{u" lead"_qs, u"trail "_qs, u"- dash"_qs, u"key: value"_qs, u"[x]"_qs, u"'"_qs, u"\""_qs, u"\t"_qs}},
    };
    const Node back = loaded(dumped(value));
    const Mapping expected = entries({
        {"flags", Sequence{true, false}},
        {"numbers", Sequence{-7, 0.1, -1e-300, 9223372036854775808.0}},
        {"odd", Sequence{" lead", "trail ", "- dash", "key: value", "[x]", "'", "\"", "\t"}},
        {"text", "line one\nline two: with colon # and hash"},
    });
    EXPECT_EQ(back, Node(expected));
}

namespace {

// Random JSON text over the shapes that change how YAML is written: texts that read as other types,
// long lines that fold, escapes, surrogate pairs, non-ASCII letters, line breaks, numbers beyond 64
// bits or a double's range, repeated keys, empty and nested containers.
class RandomJson {
public:
    // The seed fixes the whole sequence, so every run sees the same documents.
    explicit RandomJson(unsigned seed) : state_(seed) {}

    std::string document()
    {
        std::string text;
        container(text, 0, next(2) == 0);
        return text;
    }

private:
    unsigned next(unsigned bound)
    {
        // Linear congruential step that wraps modulo 2^32. Bits from 8 up are used because the low
        // bits of such a generator repeat fastest. bound must be nonzero.
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 8) % bound;
    }

    template <std::size_t N>
    const char* pick(const char* const (&choices)[N]) { return choices[next(N)]; }

    void container(std::string& text, int depth, bool isObject)
    {
        static const char* const kKeys[] = {"\"id\"", "\"name\"", "\"a\"", "\"b\"", "\"\"", "\"\\u00e9\"", "\"1\"", "\"~\"", "\"x y\""};
        // Up to four members while depth < 3 and at most one deeper. Keys are drawn with
        // replacement, so objects can repeat keys.
        const unsigned count = next(depth < 3 ? 5 : 2);
        text += isObject ? '{' : '[';
        for (unsigned i = 0; i < count; ++i) {
            if (i > 0)
                text += ',';
            if (isObject)
                text += std::string(pick(kKeys)) + ':';
            value(text, depth + 1);
        }
        text += isObject ? '}' : ']';
    }

    void value(std::string& text, int depth)
    {
        static const char* const kStrings[] = {
            "\"plain\"", "\"café naïve\"", "\"Straße\"", "\"😀 emoji\"", "\"line\\r\\nbreak\\n\"", "\"\"", "\"1\"", "\"true\"",
            "\"null\"", "\"~\"", "\"2001-12-14\"", "\"<<\"", "\"\\u00e9\\u20ac\"", "\"\\ud83d\\ude00\"", "\"a: b\"", "\"- x\"",
            "\"#c\"", "\" lead\"", "\"x\\/y\\t\\\"q\\\"\"", "\"\\u0001\"",
            "\"lorem ipsum dolor sit amet lorem ipsum dolor sit amet lorem ipsum dolor sit amet lorem ipsum\"",
        };
        static const char* const kScalars[] = {
            "0", "-0", "12", "-7", "1.5", "2.0", "-0.0", "0.1", "1E+2", "1e-7", "1e-400", "9223372036854775807",
            "9223372036854775808", "18446744073709551616", "123456789012345678901234567890", "true", "false", "null",
        };
        // Choices 0–3 give a string, 4–6 a scalar, 7–8 an object and 9 an array. From depth 4 the
        // bound 7 allows no containers, so nesting ends.
        const unsigned choice = next(depth < 4 ? 10 : 7);
        if (choice < 4)
            text += pick(kStrings);
        else if (choice < 7)
            text += pick(kScalars);
        else
            container(text, depth, choice < 9);
    }

    unsigned state_;
};

// Turns either result into one string, so both paths are compared in a single equality.
std::string viewed(const std::optional<QString>& text, const QString& error)
{
    return text ? "written: " + text->toStdString() : "failed: " + error.toStdString();
}

// The document as the value-tree path writes it.
std::string yamlOfParsedJson(const std::string& jsonText)
{
    const std::optional<json::Json> parsed = json::parse(QByteArrayView(jsonText.data(), qsizetype(jsonText.size())), {.exactNumbers = true});
    // Unparsable input yields "failed: " with an empty message, so the text path must also report
    // an empty error for those inputs to match.
    if (!parsed)
        return viewed(std::nullopt, QString());
    QString error;
    const std::optional<QByteArray> yaml = dumpDocument(*parsed, &error);
    return viewed(yaml ? std::optional<QString>(QString::fromUtf8(*yaml)) : std::nullopt, error);
}

std::string yamlOfJsonText(const std::string& jsonText)
{
    QString error;
    const LimitedText<QString> yaml =
        dumpJsonText(QByteArrayView(jsonText.data(), qsizetype(jsonText.size())), OutputLimit::none(), &error);
    // With OutputLimit::none() the limit must never be reported as passed.
    EXPECT_FALSE(yaml.passedLimit);
    return viewed(yaml.text, error);
}

std::string viewed(JsonText written)
{
    // Indexed by the outcome's integer value, so this order must match JsonText::Outcome: written,
    // empty, failed, noJsonForm.
    static const char* const kOutcomes[] = {"written", "empty", "failed", "no JSON form"};
    return std::string(kOutcomes[int(written.outcome)]) + ": " + written.text.toStdString();
}

// The JSON as the node-tree path writes it.
std::string jsonOfLoadedYaml(const std::string& yamlText)
{
    LoadResult loaded = load(yamlText);
    switch (loaded.outcome) {
    case LoadResult::Outcome::failed: return viewed({JsonText::Outcome::failed, loaded.error});
    case LoadResult::Outcome::empty: return viewed({JsonText::Outcome::empty, {}});
    case LoadResult::Outcome::document: break;
    }
    // A scalar root has no JSON form; the conversion or the write can also fail, and either
    // failure is reported as noJsonForm.
    if (!loaded.root.asMapping() && !loaded.root.asSequence())
        return viewed({JsonText::Outcome::noJsonForm, {}});
    const std::optional<json::Json> converted = toJson(std::move(loaded.root));
    const std::optional<QByteArray> written = converted ? json::write(*converted, {.pretty = true}) : std::nullopt;
    if (!written)
        return viewed({JsonText::Outcome::noJsonForm, {}});
    return viewed({JsonText::Outcome::written, QString::fromUtf8(*written)});
}

std::string jsonOfYamlText(const std::string& yamlText)
{
    const LimitedText<JsonText> written =
        writeJsonText(QByteArrayView(yamlText.data(), qsizetype(yamlText.size())), OutputLimit::none());
    // The streaming result must carry a text on every outcome; the outcome field says which kind
    // it is.
    EXPECT_TRUE(written.text);
    return written.text ? viewed(*written.text) : std::string();
}

} // namespace

// The fixed inputs cover repeated keys, a leading byte-order mark, surrounding blanks, top-level
// scalars, truncated input, trailing garbage, a double overflow, and depth kMaxDepth and one past
// it.
TEST(YAMLDumper, JsonTextIsWrittenAsItsValueIs)
{
    std::vector<std::string> documents = {
        "[]", "{}", "[[]]", "[{}]", "[[1,[2,[]]],{\"b\":1,\"a\":[]}]", "{\"b\":[1,2],\"a\":{\"d\":{},\"c\":[[]]}}",
        "{\"k\":1,\"j\":2,\"k\":3}", "[{\"k\":1,\"k\":{\"x\":[1]}}]", "\xEF\xBB\xBF[1]", " \n[1] \n",
        // Not JSON: scalars at the top level, a broken end after elements were written, a double's overflow.
        "1", "\"text\"", "null", "", "[1,2", "[[1],[2]] x", "[1e400]", "{\"a\":}",
        std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']'),
        std::string(json::kMaxDepth + 1, '[') + std::string(json::kMaxDepth + 1, ']'),
    };
    RandomJson random(7);
    for (int i = 0; i < 400; ++i)
        documents.push_back(random.document());
    for (const std::string& document : documents)
        EXPECT_EQ(yamlOfJsonText(document), yamlOfParsedJson(document)) << document;
}

// Random JSON that fails to parse or dump is skipped, so the random set holds only YAML the dumper
// wrote.
TEST(YAMLJson, YamlTextIsWrittenAsItsNodesAre)
{
    std::vector<std::string> documents = {
        "[]", "- []\n- [[]]\n- {}\n", "- [1, [2, [3]]]\n- k: v\n", "a: [1, 2]\nb: {c: d}\n",
        // Anchors and aliases: across elements, on the top level, on a nested sequence, recursive.
        "- &a {x: 1}\n- *a\n- [*a, *a]\n", "&top [1, 2]\n", "- &s [1, [2]]\n- *s\n", "- &r [*r]\n",
        "- &m {a: 1}\n- <<: *m\n  b: 2\n", "- {a: 1, a: 2}\n",
        "- |\n  two\n  lines\n- >\n  folded\n  text\n# a comment\n- 'x' # and another\n",
        // Without JSON form after elements were written, or failing late.
        "- 1\n- 2001-12-14\n", "- 1\n- !!binary aGk=\n", "- .nan\n", "- {1: a}\n", "- 1\n- [2\n", "- 1\n---\n- 2\n",
        "- 1\n- *missing\n", "- !!custom x\n", "", "# nothing\n", "word\n", "- \"\\xE9\\U0001F600\"\n- ~\n- yes\n- 0x1F\n",
    };
    RandomJson random(11);
    for (int i = 0; i < 300; ++i) {
        const std::optional<json::Json> parsed = json::parse(random.document(), {.exactNumbers = true});
        if (!parsed)
            continue;
        if (const std::optional<QByteArray> yaml = dumpDocument(*parsed))
            documents.push_back(yaml->toStdString());
    }
    for (const std::string& document : documents)
        EXPECT_EQ(jsonOfYamlText(document), jsonOfLoadedYaml(document)) << document;
}
