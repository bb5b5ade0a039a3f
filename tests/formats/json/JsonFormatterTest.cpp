#include "formats/json/JSONFormatter.h"

#include <gtest/gtest.h>

using namespace quillery;

namespace {

// The settings the JSON-CSV conversion uses.
QString layOut(const QString& text, bool unescape = false)
{
    return JSONFormatter::format(text, QStringLiteral("  "), QStringLiteral("\n"), QStringLiteral(" "), unescape);
}

} // namespace

TEST(JSONFormatter, Layout)
{
    const struct {
        const char16_t* input;
        const char16_t* expected;
    } cases[] = {
        {u"", u""},
        {u"{\"a\":1,\"b\":2}", u"{\n  \"a\": 1,\n  \"b\": 2\n}"},
        {u"{\"a\":[1,{\"b\":null}]}", u"{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ]\n}"},
        // Blanks and tabs between tokens go, those inside strings stay; so do other Unicode blanks.
        {u"{ \"a b\"\t:\u3000[ 1 ,\t2 ] }", u"{\n  \"a b\": [\n    1,\n    2\n  ]\n}"},
        // Empty containers stay on one line, with whichever closing bracket follows.
        {u"[{ }, [\t], [ }]", u"[\n  {},\n  [],\n  [}\n]"},
        // A comma before a closing bracket ends its line; the bracket starts the next.
        {u"[1, ]", u"[\n  1,\n]"},
        // An escaped quote does not end a string; an escaped backslash before a quote does.
        {u"[\"a\\\"],b\",\"c\\\\\",1]", u"[\n  \"a\\\"],b\",\n  \"c\\\\\",\n  1\n]"},
        // Line breaks outside strings are kept besides the formatter's own.
        {u"[1,\n2]", u"[\n  1,\n  \n2\n]"},
        // A line break inside a string ends it and is dropped; CR LF is one character and is not one.
        {u"[\"ab\ncd\"]", u"[\n  \"abcd\"]"},
        {u"[\"a\r\nb\"]", u"[\n  \"a\r\nb\"\n]"},
        // An unterminated string runs to the end.
        {u"{\"a\": \"b, c}", u"{\n  \"a\": \"b, c}"},
        // A bracket or blank followed by a combining mark is neither; a stray closing bracket stays
        // at depth zero.
        {u"[\u0301 \u0301]]{\"a\":1}", u"[\u0301 \u0301\n]\n]{\n  \"a\": 1\n}"},
        // U+180E is no blank.
        {u"[\u180E1]", u"[\n  \u180E1\n]"},
    };
    for (const auto& c : cases) {
        const QString input = QString::fromUtf16(c.input);
        EXPECT_EQ(layOut(input), QString::fromUtf16(c.expected)) << input.toStdString();
    }
}

TEST(JSONFormatter, Unescape)
{
    const QString input = QStringLiteral(R"(["a\/b", "\u00e9\n", "\ud83d\ude00", "bad\x", "tab	raw", "open)");
    EXPECT_EQ(layOut(input, false),
              QStringLiteral("[\n  \"a\\/b\",\n  \"\\u00e9\\n\",\n  \"\\ud83d\\ude00\",\n  \"bad\\x\",\n  \"tab\traw\",\n  \"open"));
    // Tokens that do not decode (a bad escape, a raw tab, no closing quote) stay as read.
    EXPECT_EQ(layOut(input, true),
              QStringLiteral("[\n  \"a/b\",\n  \"é\\n\",\n  \"😀\",\n  \"bad\\x\",\n  \"tab\traw\",\n  \"open"));
}

TEST(JSONFormatter, BeautifyAndMinify)
{
    const QString laidOut = QStringLiteral("{ \"a b\" : [ 1 , { } ] , \"c\" : \"x\\/y\" }");
    EXPECT_EQ(JSONFormatter::minify(laidOut, false), QStringLiteral("{\"a b\":[1,{}],\"c\":\"x\\/y\"}"));
    EXPECT_EQ(JSONFormatter::minify(laidOut, true), QStringLiteral("{\"a b\":[1,{}],\"c\":\"x/y\"}"));
    EXPECT_EQ(JSONFormatter::beautify(QStringLiteral("{\"a\":[1]}"), QStringLiteral("\t"), false),
              QStringLiteral("{\n\t\"a\": [\n\t\t1\n\t]\n}"));
}
