#include "actions/formats/TextActionCSVtoMarkdown.h"
#include "actions/formats/TextActionJSONtoCSV.h"
#include "base/Json.h"
#include "base/Limits.h"
#include "engine/ActionFactory.h"
#include "tests/support/TestActions.h"
#include "tests/support/Utf16.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace quillery;

namespace {

using quillery::test::u16;

QString toJson(const QString& csv, const QString& delimiter = u","_qs)
{
    return TextActionJSONtoCSV::csvToJson(csv, delimiter, test::sharedRunContext());
}

QString toCsv(const QString& json, const QString& delimiter = u","_qs)
{
    return TextActionJSONtoCSV::jsonToCsv(json, delimiter, test::sharedRunContext());
}

QString markdown(const QString& csv, bool firstAsHeader = true, const QString& delimiter = u","_qs)
{
    return TextActionCSVtoMarkdown::table(csv, {firstAsHeader, delimiter}, test::sharedRunContext());
}

} // namespace

TEST(CSVtoJSON, LayoutAndValues)
{
    const struct {
        const char16_t* csv;
        const char16_t* json;
    } cases[] = {
        {u"name,age\nAnn,30", u"[\n  {\n    \"age\": 30,\n    \"name\": \"Ann\"\n  }\n]"},
        {u"name,age\nAnn,30\nBob,",
         u"[\n  {\n    \"age\": 30,\n    \"name\": \"Ann\"\n  },\n  {\n    \"age\": \"\",\n    \"name\": \"Bob\"\n  }\n]"},
        {u"p\na/b", u"[\n  {\n    \"p\": \"a\\/b\"\n  }\n]"},
        {u"name,age", u"[]"},
        {u"", u""},
        // A short row gives empty strings; fields beyond the header are dropped; a repeated name
        // (also in another normal form) is one member with its first column's field.
        {u"b,a,b,caf\u00e9,cafe\u0301\n1\n2,3,4,5,6,7",
         u"[\n  {\n    \"a\": \"\",\n    \"b\": 1,\n    \"caf\u00e9\": \"\"\n  },\n"
         u"  {\n    \"a\": 3,\n    \"b\": 2,\n    \"caf\u00e9\": 5\n  }\n]"},
        // Keys in code-point order: U+FF01 before an emoji, although its UTF-16 units sort after.
        {u"\U0001F600,\uFF01\nx,y", u"[\n  {\n    \"\uFF01\": \"y\",\n    \"\U0001F600\": \"x\"\n  }\n]"},
        // Every character stays in place, escapes are the JSON module's.
        {u"v\n\"\u0301a\u2028b\u0085\u2029\"\n\"q\"\"\\\t\u0001\"",
         u"[\n  {\n    \"v\": \"\u0301a\u2028b\u0085\u2029\"\n  },\n  {\n    \"v\": \"q\\\"\\\\\\t\\u0001\"\n  }\n]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toJson(u16(c.csv)), u16(c.json)) << QString::fromUtf16(c.csv).toStdString();
}

TEST(CSVtoJSON, OnlyCanonicalIntegersBecomeNumbers)
{
    const QString numbers[] = {u"0"_qs, u"7"_qs, u"-12"_qs, u"9223372036854775807"_qs, u"-9223372036854775808"_qs};
    const QString texts[] = {u"007"_qs, u"+5"_qs, u"-0"_qs, u"3.5"_qs, u"1e5"_qs, u"abc"_qs, u16(u"\u0663"),
                             u" 42"_qs, u"42 "_qs, u"9223372036854775808"_qs, u"-9223372036854775809"_qs,
                             u"99999999999999999999"_qs, u"-"_qs, u""_qs};
    for (const QString& number : numbers)
        EXPECT_EQ(toJson(u"id\n"_qs + number), u"[\n  {\n    \"id\": "_qs + number + u"\n  }\n]"_qs) << number.toStdString();
    for (const QString& text : texts)
        EXPECT_EQ(toJson(u"id\n\""_qs + text + u'"'), u"[\n  {\n    \"id\": \""_qs + text + u"\"\n  }\n]"_qs)
            << text.toStdString();
}

TEST(CSVtoJSON, ReadingDelimiters)
{
    const QString expected = u"[\n  {\n    \"a\": 1,\n    \"b\": 2\n  }\n]"_qs;
    EXPECT_EQ(toJson(u"a;b\n1;2"_qs, u";x"_qs), expected);
    EXPECT_EQ(toJson(u"a,b\n1,2"_qs, QString()), expected);
    EXPECT_EQ(toJson(u"a\tb\n1\t2"_qs, u"\\t"_qs), expected);
    EXPECT_EQ(toJson(u16(u"a\U0001F600b\n1\U0001F6002"), u16(u"\U0001F600")), expected);
}

TEST(JSONtoCSV, Tables)
{
    const struct {
        const char16_t* json;
        const char16_t* csv;
    } cases[] = {
        {u"[{\"name\": \"Ann\", \"age\": 30}, {\"name\": \"Bob\", \"city\": \"Rome\"}]",
         u"\"age\",\"name\",\"city\"\n30,\"Ann\",\n,\"Bob\",\"Rome\""},
        {u"{\"age\": 30, \"name\": \"Ann\"}", u"\"age\",\"name\"\n30,\"Ann\""},
        {u"{\"users\": [{\"n\": \"a\"}, 5, {\"n\": \"b\"}], \"count\": 2}", u"\"n\"\n\"a\"\n\"b\""},
        {u"{\"data\": {\"users\": [{\"n\": \"a\"}]}}", u"\"n\"\n\"a\""},
        // Cells: Bools and null quoted, numbers bare, lists and maps shown as text.
        {u"[{\"t\": true, \"z\": null, \"i\": 1, \"d\": 2.5, \"e\": 1e300, \"w\": 2.0, \"s\": \"12, Main St\"}]",
         u"\"d\",\"e\",\"i\",\"s\",\"t\",\"w\",\"z\"\n2.5,1e+300,1,\"12, Main St\",\"true\",2,\"<null>\""},
        {u"[{\"l\": [1, \"a\\\"b\", [true, null], {}], \"m\": {\"k\": [2.5]}}]",
         u"\"l\",\"m\"\n\"[1, \"\"a\\\"\"b\"\", [true, \"\"<null>\"\"], [:]]\",\"[\"\"k\"\": [2.5]]\""},
        // Tables with other columns get their own header after an empty line; the same columns
        // continue under the header in force.
        {u"{\"a\": [{\"x\": 1}], \"b\": [{\"y\": 2}], \"c\": [{\"y\": 3}]}", u"\"x\"\n1\n\n\"y\"\n2\n3"},
        // No table wrote a row: the top-level object is one row.
        {u"{\"name\": \"Ann\", \"meta\": {\"x\": 1}}", u"\"meta\",\"name\"\n\"[\"\"x\"\": 1]\",\"Ann\""},
        {u"{\"users\": [], \"count\": 2}", u"\"count\",\"users\"\n2,\"[]\""},
        {u"{\"a\": [{}], \"n\": \"x\"}", u"\"a\",\"n\"\n\"[[:]]\",\"x\""},
        {u"[1, 2, 3]", u""},
        {u"[[{\"a\": 1}]]", u""},
        {u"{}", u""},
        {u"[]", u""},
        // Column keys in code-point order.
        {u"[{\"\U0001F600\": 1, \"\uFF01\": 2}]", u"\"\uFF01\",\"\U0001F600\"\n2,1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toCsv(u16(c.json)), u16(c.csv)) << QString::fromUtf16(c.json).toStdString();
}

TEST(JSONtoCSV, NotValidJSON)
{
    const QString notValid = u"  --- Not valid JSON --- "_qs;
    for (const char16_t* input : {u"", u"not json", u"5", u"\"text\"", u"null", u"{\"a\": }", u"[1] 2"})
        EXPECT_EQ(toCsv(u16(input)), notValid) << QString::fromUtf16(input).toStdString();
    EXPECT_EQ(toCsv(QString(100000, u'[') + QString(100000, u']')), notValid);
}

TEST(JSONtoCSV, WritingDelimiters)
{
    const QString json = u"[{\"a\": 1, \"b\": 2}]"_qs;
    EXPECT_EQ(toCsv(json, u";x"_qs), u"\"a\";\"b\"\n1;2"_qs);
    EXPECT_EQ(toCsv(json, QString()), u"\"a\";\"b\"\n1;2"_qs);
    EXPECT_EQ(toCsv(json, u"\\t"_qs), u"\"a\"\t\"b\"\n1\t2"_qs);
    // The first character, combining mark included.
    EXPECT_EQ(toCsv(json, u16(u"e\u0301x")), u16(u"\"a\"e\u0301\"b\"\n1e\u03012"));
}

TEST(JSONtoCSV, RoundTripThroughCsv)
{
    const QString csv = u"\"age\",\"name\",\"note\"\n30,\"Ann\",\"a, \"\"b\"\"\"\n007,\"Bob\","_qs;
    // "007" comes back as text, and so is quoted.
    EXPECT_EQ(toCsv(toJson(csv)), u"\"age\",\"name\",\"note\"\n30,\"Ann\",\"a, \"\"b\"\"\"\n007,\"Bob\","_qs);
}

TEST(CSVtoMarkdown, Tables)
{
    const struct {
        const char16_t* csv;
        bool firstAsHeader;
        const char16_t* delimiter;
        const char16_t* table;
    } cases[] = {
        {u"a,b\nc,d", true, u",", u"|a|b|\n|-|-|\n|c|d|\n"},
        {u"name,age\nAnn,30", true, u",", u"|name|age|\n|----|---|\n|Ann |30 |\n"},
        {u"x,y", false, u",", u"| | |\n|-|-|\n|x|y|\n"},
        {u"a,b,c\nd", true, u",", u"|a|b|c|\n|-|-|-|\n|d| | |\n"},
        {u",b\n,c", true, u",", u"||b|\n||-|\n||c|\n"},
        {u"a\n\nb", true, u",", u"|a|\n|-|\n| |\n|b|\n"},
        {u"a\n", true, u",", u"|a|\n"},
        {u"a b\nc d", true, u"", u"|a|b|\n|-|-|\n|c|d|\n"},
        {u"a\tb", true, u"\\t", u"|a|b|\n"},
        {u"", true, u",", u""},
        {u"", false, u",", u""},
        // Widths count user-perceived characters.
        {u"e\u0301\U0001F600,x\nab,y", true, u",", u"|e\u0301\U0001F600|x|\n|--|-|\n|ab|y|\n"},
        // "|" and line breaks are escaped and measured escaped.
        {u"a|b,\"x\r\ny\rz\n\"\nc,d", true, u",", u"|a\\|b|x<br>y<br>z<br>|\n|----|---------------|\n|c   |d              |\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(markdown(u16(c.csv), c.firstAsHeader, u16(c.delimiter)), u16(c.table))
            << QString::fromUtf16(c.csv).toStdString();
}

TEST(CSVtoMarkdown, LongFieldsAreCutAt450WithoutSplittingAnEscape)
{
    const QString dashes450 = QString(450, u'-');
    EXPECT_EQ(markdown(QString(500, u'x') + u"\ny"_qs),
              u'|' + QString(450, u'x') + u"|\n|"_qs + dashes450 + u"|\n|y"_qs + QString(449, u' ') + u"|\n"_qs);

    // The 450th character would be the backslash of "\|": the cell stops before it.
    EXPECT_EQ(markdown(QString(449, u'a') + u"|b"_qs), u'|' + QString(449, u'a') + u" |\n"_qs);
    // "<br>" from the 449th character on would not fit: cut before it.
    EXPECT_EQ(markdown(u'"' + QString(448, u'a') + u"\nb\",x"_qs), u'|' + QString(448, u'a') + u"  |x|\n"_qs);
    // One huge field is measured without walking all of it.
    EXPECT_EQ(markdown(QString(1 << 20, u'z') + u'|').size(), 453);
}

// Cells of printable ASCII are measured and cut by units, others by characters: a character that
// a mark or joiner extends past the 450th unit, or an emoji there, is kept whole or left out.
TEST(CSVtoMarkdown, PlainCellsCutLikeOthers)
{
    const QString a449(449, u'a');
    const struct {
        QString csv;
        QString table;
    } cases[] = {
        {a449 + u16(u"a\u0301b,x"), u'|' + a449 + u16(u"a\u0301|x|\n")},
        {a449 + u16(u"e\u0301,x"), u'|' + a449 + u16(u"e\u0301|x|\n")},
        {a449 + u16(u"b\u200Dc,x"), u'|' + a449 + u16(u"b\u200D|x|\n")},
        {a449 + u16(u"a\U0001F600,x"), u'|' + a449 + u16(u"a|x|\n")},
        {u16(u"ab,c\u0301d\nabcd\u0301,x"), u16(u"|ab  |c\u0301d|\n|----|--|\n|abcd\u0301|x |\n")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(markdown(c.csv), c.table) << c.csv.right(8).toStdString();
}

TEST(CSVActions, Defaults)
{
    const auto jsonToCsv = std::dynamic_pointer_cast<TextActionJSONtoCSV>(makeAction(TextActionType::JSONtoCSV));
    ASSERT_TRUE(jsonToCsv);
    EXPECT_EQ(jsonToCsv->options(), TextActionJSONtoCSVOptions());
    EXPECT_EQ(jsonToCsv->options().conversion, JSONtoCSVType::toCSV);
    EXPECT_EQ(jsonToCsv->options().delimiter, u","_qs);
    EXPECT_TRUE(jsonToCsv->hasOptions());
    EXPECT_TRUE(jsonToCsv->showDetails());
    EXPECT_EQ(jsonToCsv->name(), u16(u"JSON \u2194\uFE0E CSV"));

    const auto toMarkdown = std::dynamic_pointer_cast<TextActionCSVtoMarkdown>(makeAction(TextActionType::csvToMarkdown));
    ASSERT_TRUE(toMarkdown);
    EXPECT_EQ(toMarkdown->options(), TextActionCSVtoMarkdownOptions());
    EXPECT_TRUE(toMarkdown->options().firstAsHeader);
    EXPECT_EQ(toMarkdown->name(), u"CSV to Markdown Table"_qs);

    // A copy takes the options.
    jsonToCsv->setOptions({JSONtoCSVType::toJson, u"\\t"_qs});
    EXPECT_EQ(std::dynamic_pointer_cast<TextActionJSONtoCSV>(jsonToCsv->copy())->options(), jsonToCsv->options());
}

TEST(CSVActions, WideAndLongInputs)
{
    QStringList names;
    for (int i = 0; i < 100000; ++i)
        names.append(u"c"_qs + QString::number(i));
    const QString json = toJson(names.join(u',') + u"\n1"_qs);
    const std::optional<json::Json> parsed = json::parseText(json);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ(parsed->front().size(), 100000u);
    EXPECT_EQ(parsed->front()["c0"], 1);
    EXPECT_EQ(parsed->front()["c99999"], "");

    const qsizetype lines = 1000000;
    EXPECT_EQ(markdown(QString(lines, u'\n')), QString(lines + 1, u'x').replace(u"x"_qs, u"||\n"_qs));
}

TEST(CSVActions, LineFeedsInsideQuotesUnderAWideHeader)
{
    // Every line feed of the text once counted as a row of all the header's keys when sizing the
    // output: 5,000 columns over a quoted field of 200,000 line feeds asked for billions of units.
    QStringList names;
    for (int i = 0; i < 5000; ++i)
        names.append(u"c"_qs + QString::number(i));
    const QString field = QString(200000, u'\n');
    const std::optional<json::Json> parsed =
        json::parseText(toJson(names.join(u',') + u"\n\""_qs + field + u"\",2"_qs));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ(parsed->front()["c0"].get<std::string>().size(), 200000u);
    EXPECT_EQ(parsed->front()["c1"], 2);
}

TEST(CSVtoJSON, OutputUpToTheLimitIsConverted)
{
    // One member of a 262638-character key per row: each row adds 262657 units and the brackets
    // two more, so 1022 rows of "1" make exactly kOutputLimit units. The input once counted against
    // the limit too, which turned outputs near it into the unchanged input.
    const QString key(262638, u'k');
    const QString rows = u"1\n"_qs.repeated(1022);
    const QString exact = toJson(key + u'\n' + rows);
    EXPECT_EQ(exact.size(), kOutputLimit);
    EXPECT_TRUE(exact.endsWith(u"\": 1\n  }\n]"_qs));

    // One unit more is refused, also when the text is given up: it comes back whole.
    const QString over = key + u"\n12\n"_qs + rows.sliced(2);
    EXPECT_EQ(toJson(over), over);
    EXPECT_EQ(TextActionJSONtoCSV::csvToJson(QString(over.constData(), over.size()), u","_qs, test::sharedRunContext()), over);
}

TEST(CSVtoJSON, ATextGivenUpConvertsAlike)
{
    // Large enough for the reader to give back what it has read as it goes.
    QString csv = u"id,name,note\n"_qs;
    for (int i = 0; csv.size() < (qsizetype(2) << 20); ++i)
        csv += QString::number(i) + u16(u",Zo\u00eb \U0001F600,\"a,\nb \"\"c\"\"\"\r\n");
    const QString expected = toJson(csv);
    ASSERT_TRUE(expected.startsWith(u"[\n  {\n    \"id\": 0,"_qs));
    // The text goes once the rows, counted alongside, surely fit: whenever that is, the output is
    // the same.
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(TextActionJSONtoCSV::csvToJson(QString(csv.constData(), csv.size()), u","_qs, test::sharedRunContext()), expected);
    }
}

TEST(CSVActions, TablesBeyondTheOutputLimitAreNotBuilt)
{
    // 20,000 objects of distinct keys: a table of 20,000 columns by 20,000 rows, which once took
    // quadratic time and a gigabyte before giving up.
    QString distinctKeys = u"["_qs;
    for (int i = 0; i < 20000; ++i)
        distinctKeys += (i > 0 ? u",{\"k"_qs : u"{\"k"_qs) + QString::number(i) + u"\":1}"_qs;
    distinctKeys += u']';
    EXPECT_EQ(toCsv(distinctKeys), distinctKeys);

    // 100 columns of 10,000-character names over 20,000 empty rows: 450-character columns on
    // 20,001 lines.
    QStringList names;
    for (int i = 0; i < 100; ++i)
        names.append(QString(10000, QChar(u'a' + i % 26)));
    const QString wideTable = names.join(u',') + QString(20000, u'\n');
    EXPECT_EQ(markdown(wideTable), wideTable);
}

TEST(JSONtoCSV, DistinctKeysUnderTheLimit)
{
    QString json = u"["_qs;
    for (int i = 0; i < 300; ++i)
        json += (i > 0 ? u",{\"k"_qs : u"{\"k"_qs) + QString::number(i) + u"\":1}"_qs;
    json += u']';
    const QStringList lines = toCsv(json).split(u'\n');
    ASSERT_EQ(lines.size(), 301);
    EXPECT_TRUE(lines[0].startsWith(u"k0,k1,"_qs));
    EXPECT_EQ(lines[1], u'1' + QString(299, u','));
    EXPECT_EQ(lines[300], QString(299, u',') + u'1');
}

TEST(JSONtoCSV, NumbersBeyond64BitsKeepTheirDigits)
{
    const struct {
        const char16_t* number;
        const char16_t* cell;
    } cases[] = {
        {u"-9223372036854775809", u"-9223372036854775809"},
        {u"18446744073709551615", u"18446744073709551615"},
        {u"18446744073709551617", u"18446744073709551617"},
        {u"123456789012345678901234567890", u"123456789012345678901234567890"},
        {u"[-9223372036854775809, 1e-400]", u"\"[-9223372036854775809, 1e-400]\""},
        {u"{\"n\": 123456789012345678901234567890}", u"\"[\"\"n\"\": 123456789012345678901234567890]\""},
        // Numbers within 64 bits and doubles are shown as before.
        {u"-9223372036854775808", u"-9223372036854775808"},
        {u"2.0", u"2"},
        {u"1e19", u"1e+19"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toCsv(u"[{\"v\": "_qs + u16(c.number) + u"}]"_qs), u"\"v\"\n"_qs + u16(c.cell))
            << QString::fromUtf16(c.number).toStdString();
}

TEST(JSONtoCSV, ATopLevelArrayWritesWhatAnObjectOfItWrites)
{
    // A top-level array is written an element at a time; an object holding it is read whole.
    static const char* const keys[] = {"a", "b", "\\u00e9", "\xF0\x9F\x98\x80", "\xEF\xBC\x81", "k\\\"q", "a"};
    static const char* const values[] = {"1", "-0", "2.50", "1e300", "18446744073709551617", "\"x, y\"", "\"q\\\"\\n\\/\"",
                                         "true", "null", "[1, {\"z\": []}]", "{\"m\": {}, \"\\u00e9\": \"s\"}", "\"\"",
                                         "123456789012345678901234567890", "\"\xC3\xA9\""};
    static const char* const others[] = {"1", "\"s\"", "[]", "[{\"a\": 1}]", "null", "{}"};
    static const char* const blanks[] = {"", " ", "\n\t", "\r\n  "};
    QRandomGenerator random(3);
    const auto pick = [&](const auto& choices) { return QByteArray(choices[random.bounded(int(std::size(choices)))]); };
    for (int i = 0; i < 500; ++i) {
        QByteArray array = "[" + pick(blanks) + "{\"id\": " + QByteArray::number(i) + "}";
        for (int element = random.bounded(8); element > 0; --element) {
            array += pick(blanks) + ',' + pick(blanks);
            if (random.bounded(4) == 0) {
                array += pick(others);
                continue;
            }
            array += '{';
            for (int member = random.bounded(5); member > 0; --member)
                array += pick(blanks) + '"' + pick(keys) + "\":" + pick(blanks) + pick(values) + (member > 1 ? "," : "");
            array += '}';
        }
        array += pick(blanks) + ']' + pick(blanks);
        const QString text = QString::fromUtf8(array);
        const QString expected = toCsv(u"{\"items\": "_qs + text + u'}');
        EXPECT_EQ(toCsv(text), expected) << array.toStdString();
        EXPECT_EQ(toCsv(QString(QChar(0xFEFF)) + text), expected) << array.toStdString();
    }
    for (const char16_t* invalid : {u"[", u"[1,]", u"[{\"a\": 1e400}]", u"[{\"a\" 1}]", u"[] []"})
        EXPECT_EQ(toCsv(u16(invalid)), u"  --- Not valid JSON --- "_qs) << QString::fromUtf16(invalid).toStdString();
    EXPECT_EQ(toCsv(QString(600, u'[') + QString(600, u']')), u"  --- Not valid JSON --- "_qs);
}
