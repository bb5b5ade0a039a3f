// U+FEFF in the texts the format actions read: only where a format has a byte order mark, at the
// very start of its stream, may the reader take it for one; anywhere else it is a character.

#include "tests/support/TestActions.h"
#include "tests/support/Utf16.h"

#include "actions/formats/TextActionHTMLBeautify.h"
#include "actions/formats/TextActionJSON.h"
#include "actions/formats/TextActionMarkdownToHtml.h"
#include "actions/formats/TextActionXML.h"
#include "actions/formats/TextActionXMLtoJSON.h"
#include "actions/formats/TextActionYAMLtoJSON.h"

#include <gtest/gtest.h>

using namespace quillery;
using test::u16;

namespace {

TextActionPtr yamlConversion(YAMLType conversion)
{
    auto action = std::make_shared<TextActionYAMLtoJSON>();
    action->updateOptions([conversion](TextActionYAMLtoJSONOptions& o) { o.conversion = conversion; });
    return action;
}

} // namespace

TEST(FormatActions, AZeroWidthNoBreakSpaceIsACharacterWhereTheFormatHasNoByteOrderMark)
{
    const struct {
        const char* name;
        TextActionPtr action;
        QString text;
        QString result;
    } cases[] = {
        // JSON, YAML and XML streams may open with a mark; in a string, a scalar or character data
        // U+FEFF is text, also where it opens a line or stands alone.
        {"JSON", std::make_shared<TextActionJSON>(), u16(u"\uFEFF{\"a\":\"\uFEFF\",\n\"b\":[\"\uFEFFx\",\"y\\n\uFEFFz\"]}"),
         u16(u"{\n  \"a\" : \"\uFEFF\",\n  \"b\" : [\n    \"\uFEFFx\",\n    \"y\\n\uFEFFz\"\n  ]\n}")},
        {"JSON, a mark opening a line between values", std::make_shared<TextActionJSON>(), u16(u"[1,\n\uFEFF2]"),
         kNotValidJSONText.toString()},
        {"JSON, a mark alone", std::make_shared<TextActionJSON>(), u16(u"\uFEFF"), kNotValidJSONText.toString()},
        {"YAML", yamlConversion(YAMLType::toJson), u16(u"\uFEFFa: \uFEFF\nb: |\n  \uFEFFx\n  \uFEFFy\n"),
         u16(u"{\n  \"a\" : \"\uFEFF\",\n  \"b\" : \"\uFEFFx\\n\uFEFFy\\n\"\n}")},
        {"YAML, a mark alone", yamlConversion(YAMLType::toJson), u16(u"\uFEFF"), kNotValidYAMLText.toString()},
        {"YAML, a message quoting a scalar", yamlConversion(YAMLType::toJson), u16(u"a: !!int \uFEFF1"),
         u16(u"YAML error: the scalar \"\uFEFF1\" is not a valid integer (line 1, column 4)")},
        {"JSON to YAML", yamlConversion(YAMLType::toYAML), u16(u"\uFEFF{\"\uFEFF\":\"a\\n\uFEFFb\"}"),
         u16(u"\"\\uFEFF\": \"a\\n\\uFEFFb\"\n")},
        {"XML", std::make_shared<TextActionXML>(), u16(u"\uFEFF<a b=\"\uFEFF\">\uFEFFx\n\uFEFFy<c>\uFEFF</c></a>"),
         u16(u"<a b=\"\uFEFF\">\uFEFFx\n\uFEFFy\n\t<c>\uFEFF</c>\n</a>\n")},
        {"XML, a mark alone", std::make_shared<TextActionXML>(), u16(u"\uFEFF"), kNotValidXMLText.toString()},
        {"XML to JSON", std::make_shared<TextActionXMLtoJSON>(), u16(u"\uFEFF<a b=\"\uFEFF\">\uFEFFx\n\uFEFFy</a>"),
         u16(u"{\n  \"a\" : {\n    \"b\" : \"\uFEFF\",\n    \"#text\" : \"\uFEFFx\\n\uFEFFy\"\n  }\n}")},
        // Markdown has no mark: a leading U+FEFF is text, as it is after a line break, so the line
        // it opens is no heading. The HTML reader takes characters, whose stream has no mark.
        {"Markdown", std::make_shared<TextActionMarkdownToHtml>(), u16(u"\uFEFF# a\n\n\uFEFFb\n\uFEFFc"),
         u16(u"<html>\n <head></head>\n <body>\n  <p>\uFEFF# a</p>\n  <p>\uFEFFb \uFEFFc</p>\n </body>\n</html>")},
        {"Markdown, a mark alone", std::make_shared<TextActionMarkdownToHtml>(), u16(u"\uFEFF"),
         u16(u"<html>\n <head></head>\n <body>\n  <p>\uFEFF</p>\n </body>\n</html>")},
        {"HTML", std::make_shared<TextActionHTMLBeautify>(), u16(u"\uFEFF<p>\uFEFFa\n\uFEFFb</p>"),
         u16(u"<html>\n  <head></head>\n  <body>\n    \uFEFF\n    <p>\uFEFFa \uFEFFb</p>\n  </body>\n</html>")},
        {"HTML, a mark alone", std::make_shared<TextActionHTMLBeautify>(), u16(u"\uFEFF"),
         u16(u"<html>\n  <head></head>\n  <body>\uFEFF</body>\n</html>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::transformed(*c.action, c.text).toStdString(), c.result.toStdString());
    }
}
