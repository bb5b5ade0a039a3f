#include "base/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace quillery;

namespace {

QByteArray compactSorted(const json::Json& value)
{
    return json::write(value, {.pretty = false, .sortedKeys = true}).value_or("<refused>");
}

} // namespace

TEST(JsonWriter, CompactSortedLayout)
{
    const auto value = json::parse(R"({"b":[1,true,null,"x/y"],"a":{"z":1.5,"Z":-2},"é":"\u0001\n\"\\"})");
    ASSERT_TRUE(value);
    EXPECT_EQ(compactSorted(*value), QByteArray(R"({"a":{"Z":-2,"z":1.5},"b":[1,true,null,"x\/y"],"é":"\u0001\n\"\\"})"));
}

TEST(JsonWriter, PrettyLayoutKeepsOrder)
{
    const auto value = json::parse(R"({"b":[1,{}],"a":{"k":[]}})");
    ASSERT_TRUE(value);
    EXPECT_EQ(json::write(*value, {.pretty = true}).value(),
              QByteArray("{\n  \"b\" : [\n    1,\n    {}\n  ],\n  \"a\" : {\n    \"k\" : []\n  }\n}"));
}

TEST(JsonWriter, Numbers)
{
    EXPECT_EQ(compactSorted(json::Json::array({2.0, 0.1, -0.5, 1e300, std::int64_t(9223372036854775807LL)})),
              QByteArray("[2,0.1,-0.5,1e+300,9223372036854775807]"));
    EXPECT_FALSE(json::write(json::Json::array({std::nan("")})).has_value());
    EXPECT_FALSE(json::write(json::Json(std::numeric_limits<double>::infinity())).has_value());
}

TEST(JsonReader, AcceptsOnlyContainersWithinTheDepthCap)
{
    EXPECT_TRUE(json::parse(" \n{\"a\":1}\t"));
    EXPECT_TRUE(json::parse("[]"));
    for (const char* text : {"", "1", "\"s\"", "null", "{\"a\":1", "{} {}", "[1,]", "{\"a\":\"\xff\"}"})
        EXPECT_FALSE(json::parse(text)) << text;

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
    EXPECT_FALSE(d.at(QStringLiteral("b")).toInteger());
    EXPECT_EQ(d.at(QStringLiteral("d")), Value(2.5));
    EXPECT_EQ(d.at(QStringLiteral("big")), Value(18446744073709551615.0));
    EXPECT_EQ(json::toValue(json::toJson(value)), value);
}

TEST(JsonValues, ZeroWidthNoBreakSpacesAtTheStartOfStringsAndKeysAreText)
{
    // U+FEFF at the start of a string is part of it, not a byte order mark to drop.
    const QString bom(QChar(0xFEFF));
    for (const QString& text : {bom, bom + bom, bom + bom + QStringLiteral("x"), QStringLiteral("x") + bom}) {
        SCOPED_TRACE(text.size());
        const std::optional<QByteArray> written = json::write(json::toJson(Dictionary{{text, text}}));
        ASSERT_TRUE(written);
        const auto parsed = json::parse(*written);
        ASSERT_TRUE(parsed);
        const Value value = json::toValue(*parsed);
        EXPECT_EQ(value, Value(Dictionary{{text, text}}));
        EXPECT_EQ(json::toValue(json::toJson(value)), value);
        EXPECT_EQ(json::toText(text.toStdString()), text);
    }
}

TEST(JsonWriter, StringEscapes)
{
    const json::Json value = json::Json::array({"q\"b\\s/\b\f\n\r\t\x01\x1f\x7f é\u2028😀"});
    EXPECT_EQ(json::write(value).value(),
              QByteArray("[\"q\\\"b\\\\s\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f é\u2028😀\"]"));
    EXPECT_EQ(json::write(json::Json("a/b"), {.escapeSlashes = false}).value(), QByteArray("\"a/b\""));
}

TEST(JsonReader, NumbersKeepTheirKind)
{
    EXPECT_FALSE(json::parse("[1e400]")) << "beyond the double range";

    const auto numbers = json::parse("[1, 1.0, 1e2, 9223372036854775807, 18446744073709551615, 123456789012345678901]");
    ASSERT_TRUE(numbers);
    const std::vector<json::Json::value_t> kinds = {
        json::Json::value_t::number_integer, json::Json::value_t::number_float,
        json::Json::value_t::number_float,   json::Json::value_t::number_integer,
        json::Json::value_t::number_unsigned, json::Json::value_t::number_float};
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ((*numbers)[i].type(), kinds[i]) << i;
    EXPECT_EQ(json::write(*numbers).value(),
              QByteArray("[1,1,100,9223372036854775807,18446744073709551615,1.2345678901234568e+20]"));
}

TEST(JsonWriter, NonIntegralAndLargeDoubles)
{
    const json::Json value = json::Json::array({1e-7, 123456.789, 9007199254740992.0, 1e21, -1.5e-300});
    EXPECT_EQ(json::write(value).value(), QByteArray("[1e-07,123456.789,9007199254740992,1e+21,-1.5e-300]"));
    // Every printed double reads back as the same double.
    for (double d : {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e17, 5e-324, 1.7976931348623157e308}) {
        const auto text = json::write(json::Json::array({d}));
        ASSERT_TRUE(text);
        EXPECT_EQ(json::parse(*text)->front().get<double>(), d) << text->constData();
    }
}

TEST(JsonWriter, DoublesReadBackAsDoublesInBothModes)
{
    const struct {
        const char* input;
        bool exactNumbers;
        const char* written;
    } cases[] = {
        {"[1e20, 1e21, -1e20]", false, "[1e+20,1e+21,-1e+20]"},
        // A double beyond 64 bits, whose digits written out would read back as an exact integer.
        {"[218446744073709551616e0]", false, "[2.1844674407370955e+20]"},
        {"[218446744073709551616e0]", true, "[2.1844674407370955e+20]"},
        // Up to 2^53 an integral double is that integer; beyond it, an exponent.
        {"[9007199254740992.0, 9007199254740994.0, 18446744073709551616.0]", false,
         "[9007199254740992,9.007199254740994e+15,1.8446744073709552e+19]"},
        {"[1.7976931348623157e308, -4.5e16, -4.5e15]", false, "[1.7976931348623157e+308,-4.5e+16,-4500000000000000]"},
        {"[-0, -0.0]", false, "[0,-0.0]"},
        {"[-0, -0.0]", true, "[0,-0.0]"},
        {"[1e-400]", false, "[0]"},
        {"[1e-400]", true, "[1e-400]"},
        // Integers beyond 64 bits: the nearest double, or every digit when kept exactly.
        {"[123456789012345678901234567890, -9223372036854775809]", false,
         "[1.2345678901234568e+29,-9.223372036854776e+18]"},
        {"[123456789012345678901234567890, -9223372036854775809]", true,
         "[123456789012345678901234567890,-9223372036854775809]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto value = json::parse(c.input, {.exactNumbers = c.exactNumbers});
        ASSERT_TRUE(value);
        const auto written = json::write(*value);
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, QByteArray(c.written));
        // Read again in either mode, a double has the same value and is never a number kept exactly.
        for (const bool exact : {false, true}) {
            const auto reread = json::parse(*written, {.exactNumbers = exact});
            ASSERT_TRUE(reread);
            for (std::size_t i = 0; i < value->size(); ++i) {
                if (!(*value)[i].is_number_float())
                    continue;
                EXPECT_FALSE(json::isExactNumber((*reread)[i])) << i << (exact ? " exact" : "");
                EXPECT_EQ((*reread)[i], (*value)[i]) << i;
            }
        }
        EXPECT_EQ(json::write(*json::parse(*written, {.exactNumbers = c.exactNumbers})), written);
    }
}

TEST(JsonReader, RepeatedKeyKeepsFirstPlaceAndLastValue)
{
    EXPECT_EQ(json::write(*json::parse(R"({"a":1,"b":2,"a":{"x":3}})")).value(), QByteArray(R"({"a":{"x":3},"b":2})"));

    // A wide object: members keep their order, a repeated key is merged the same way.
    QByteArray text = "{";
    QByteArray expected = "{";
    for (int i = 40; i > 0; --i) {
        text += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
        expected += "\"k" + QByteArray::number(i) + "\":" + (i == 7 ? QByteArray("[]") : QByteArray::number(i));
        expected += i > 1 ? "," : "}";
    }
    text += "\"k7\":[]}";
    const auto wide = json::parse(text);
    ASSERT_TRUE(wide);
    EXPECT_EQ(json::write(*wide).value(), expected);
}

TEST(JsonWriter, RefusesValuesNestedBeyondTheCap)
{
    json::Json deepest = json::Json::array();
    for (int level = 1; level < json::kMaxDepth; ++level)
        deepest = json::Json::array({std::move(deepest)});
    EXPECT_TRUE(json::write(deepest));
    EXPECT_FALSE(json::write(json::Json::object({{"k", std::move(deepest)}})));
}

// Writing straight from the reader must give what building the value and writing it gives, for
// every document: the same text, or nothing for both.
TEST(JsonPrettyStreaming, WritesWhatTheBuiltValueWrites)
{
    QByteArray wideWithRepeat = "{";
    for (int i = 40; i > 0; --i)
        wideWithRepeat += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    QByteArray wideWithoutRepeat = wideWithRepeat + "\"k0\":[]}";
    wideWithRepeat += "\"k7\":[]}";

    const QByteArray documents[] = {
        // Layout: nesting, empty containers at every depth, members in their order.
        "[1,2]", "{}", "[]", " \n\t{ \"z\" : 1 , \"a\" : [ ] , \"m\" : { } }\n\n", R"([[[]],{"k":[{}]},[{}],{"":{}}])",
        R"({"a":{"b":{"c":[1,[2,{"d":null}]]}},"e":[true,false]})",
        // Numbers: signed and unsigned integers, the 64-bit limits and beyond, doubles that print
        // as integers, negative zeros, exponents beyond 2^53, underflow.
        "[0,-0,-1,9223372036854775807,9223372036854775808,-9223372036854775808,18446744073709551615]",
        "[18446744073709551616,-9223372036854775809,123456789012345678901234567890123]",
        "[1.0,1.50,1e2,-0.25,-0.0,-0e3,0.1,1e-7,9007199254740992.0,9007199254740993.0,1e20,218446744073709551616e0]",
        "[1e-400,-1E-400,0e-400,0.000e-500,1.7976931348623157e308]", "[1e400]", "[-1e400]",
        // Strings: escapes, control characters, slashes, non-ASCII, NUL.
        R"(["x/y","\"\\\b\f\n\r\t","\u0001\u001f\u007f","\u00e9\u20ac\ud83d\ude00","\u0000",""])",
        "[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"]", R"({"k/\n":"v"})", "[\"\xff\"]", R"(["\ud800"])",
        // Only containers at the top level; trailing garbage; byte order marks.
        "", " ", "1", "\"s\"", "null", "true", "-0.5", "[] []", "{} x", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "[1",
        "\xEF\xBB\xBF[1]", "\xEF\xBB\xBF", " \xEF\xBB\xBF[1]", "[\"\xEF\xBB\xBFx\",\"\\n\xEF\xBB\xBFx\"]",
        // Repeated keys, which move their member; the same key in sibling or nested objects, which
        // does not; a wide object's repeat; a repeat in a text that turns out invalid.
        R"({"a":1,"b":2,"a":{"x":3}})", R"([{"a":1},{"a":2,"b":[{"a":3,"a":4}]}])", R"({"a":{"a":{"a":1}},"b":{"a":2}})",
        R"({"a":{"x":1},"b":[{"x":2}],"a":2})", wideWithRepeat, wideWithoutRepeat, R"({"a":1,"a":2} x)",
        R"({"a":1,"a":)",
        // Depth: the cap, one beyond it.
        QByteArray(json::kMaxDepth, '[') + QByteArray(json::kMaxDepth, ']'),
        QByteArray(json::kMaxDepth + 1, '[') + QByteArray(json::kMaxDepth + 1, ']'),
        QByteArray(json::kMaxDepth - 1, '[') + "{\"k\":{}}" + QByteArray(json::kMaxDepth - 1, ']'),
    };
    for (const bool exactNumbers : {false, true}) {
        for (const QByteArray& document : documents) {
            SCOPED_TRACE(document.left(80).toStdString() + (exactNumbers ? " (exact numbers)" : ""));
            const json::ReadOptions options{.exactNumbers = exactNumbers};
            std::optional<QString> expected;
            if (const auto value = json::parse(document, options))
                expected = QString::fromUtf8(json::write(*value, {.pretty = true}).value());
            const LimitedText<QString> streamed = json::writePrettyText(document, options, OutputLimit::none());
            EXPECT_EQ(streamed.text, expected);
            EXPECT_FALSE(streamed.passedLimit);
        }
    }
}

// Held to a limit, both writers stop at it and say so, counting UTF-16 units of what they write;
// a text that cannot be written is not said to pass it.
TEST(JsonWriting, ALimitIsPassedOrNot)
{
    const QByteArray document = R"({"é":["😀",{"a":[1,2]}],"b":"x/y"})";
    const QString pretty = QString::fromUtf8(json::write(*json::parse(document), {.pretty = true}).value());
    for (const bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "from the value");
        const auto written = [&](qsizetype limit) {
            if (streamed)
                return json::writePrettyText(document, {}, OutputLimit(limit));
            const LimitedText<QByteArray> bytes = json::write(*json::parse(document), {.pretty = true}, OutputLimit(limit));
            return LimitedText<QString>{bytes.text ? std::optional(QString::fromUtf8(*bytes.text)) : std::nullopt,
                                        bytes.passedLimit};
        };
        const LimitedText<QString> exact = written(pretty.size());
        EXPECT_EQ(exact.text, pretty);
        EXPECT_FALSE(exact.passedLimit);
        const LimitedText<QString> over = written(pretty.size() - 1);
        EXPECT_FALSE(over.text);
        EXPECT_TRUE(over.passedLimit);
    }
    const LimitedText<QString> invalid = json::writePrettyText("[1,", {}, OutputLimit(1));
    EXPECT_FALSE(invalid.text);
    EXPECT_FALSE(invalid.passedLimit);
}

TEST(JsonPrettyStreaming, RepeatedKeyKeepsFirstPlaceAndLastValue)
{
    EXPECT_EQ(json::writePrettyText(R"([{"a":1,"b":[],"a":{"x":3}},{"a":4}])", {}, OutputLimit::none()).text.value(),
              QString::fromUtf8("[\n  {\n    \"a\" : {\n      \"x\" : 3\n    },\n    \"b\" : []\n  },\n  {\n    \"a\" : 4\n  }\n]"));
}

TEST(JsonPrettyStreaming, LoneSurrogatesReadAsReplacementCharacters)
{
    const QString text = QStringLiteral("[\"") + QChar(0xDC00) + QStringLiteral("a") + QChar(0xD800) + QStringLiteral("\",\"")
                         + QString::fromUtf16(u"\U0001F600") + QChar(0xD800) + QStringLiteral("\"]");
    EXPECT_EQ(json::readableUtf8(text), QByteArray("[\"\xEF\xBF\xBD" "a\xEF\xBF\xBD\",\"\xF0\x9F\x98\x80\xEF\xBF\xBD\"]"));
    EXPECT_EQ(json::readableUtf8(QStringLiteral("[1]")), QByteArray("[1]"));
}

// JSON text holds a lone surrogate only as an escape. The app's own texts keep every unit: written
// as the escape, and read back as that unit when asked for; a plain read still refuses them.
TEST(JsonLoneSurrogates, WrittenAsEscapesAndReadBackWhenAsked)
{
    const QString high(QChar(0xD800));
    const QString low(QChar(0xDFFF));
    const QString mark(QChar(0xFDD0));
    const QString marked(QChar(0xE000));
    const struct {
        const char* what;
        QString text;
        QByteArray written;
    } cases[] = {
        {"lone high", QStringLiteral("a") + high + QStringLiteral("b"), "\"a\\ud800b\""},
        {"lone low", low, "\"\\udfff\""},
        {"low then high", low + high, "\"\\udfff\\ud800\""},
        {"high at the end", QString::fromUtf16(u"\U0001F600") + high, "\"\xF0\x9F\x98\x80\\ud800\""},
        {"beside the rewriting's own characters", mark + high + marked + mark + mark,
         "\"\xEF\xB7\x90\\ud800\xEE\x80\x80\xEF\xB7\x90\xEF\xB7\x90\""},
        {"controls and noncharacters", QString(QChar(0)) + QChar(1) + QChar(0xFFFE) + QChar(0xFFFF) + high,
         "\"\\u0000\\u0001\xEF\xBF\xBE\xEF\xBF\xBF\\ud800\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Value value = Dictionary{{c.text, c.text}};
        const std::optional<QByteArray> written = json::write(json::toJson(value));
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, "{" + c.written + ":" + c.written + "}");
        const std::optional<json::Json> read = json::parse(*written, {.loneSurrogates = true});
        ASSERT_TRUE(read);
        EXPECT_EQ(json::toValue(*read), value);
        EXPECT_EQ(json::write(*read), written);
        EXPECT_FALSE(json::parse(*written));
    }

    // Escapes written by others: upper-case digits, a pair's escapes, and the rewriting's own
    // characters as escapes; none of it changes a text without lone surrogates.
    const std::optional<json::Json> others
        = json::parse(R"(["\uD83D\uDE00\uDBFF", "\uFDD0\uDC00\ufdd0\ue000", "\\ud800"])", {.loneSurrogates = true});
    ASSERT_TRUE(others);
    EXPECT_EQ(json::toValue(*others), Value(ValueList{QString::fromUtf16(u"\U0001F600") + QChar(0xDBFF),
                                                      mark + QChar(0xDC00) + mark + marked, QStringLiteral("\\ud800")}));
    const QByteArray plain = R"({"\ufdd0":"\uFDD0\ue000 \uD83D\uDE00"})";
    EXPECT_EQ(json::parse(plain, {.loneSurrogates = true}), json::parse(plain));
    for (const char* broken : {R"(["\ud800)", R"(["\ud800"])" " x", R"({"\udc00"})", R"(["\ud80"])"})
        EXPECT_FALSE(json::parse(broken, {.loneSurrogates = true})) << broken;
}
