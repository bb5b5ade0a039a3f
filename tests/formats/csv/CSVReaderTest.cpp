#include "formats/csv/CSVReader.h"

#include "CSVTestRows.h"
#include "tests/support/Utf16.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quillery;
using namespace quillery::csv;
using namespace quillery::test;

namespace {

using Rows = std::vector<QStringList>;

// The scalars of a text one call at a time: the reader's path for sources other than a text.
class ScalarsOf final : public ScalarSource {
public:
    explicit ScalarsOf(const QString& text) : scalars_(text.toUcs4()) {}
    std::optional<char32_t> next() override
    {
        if (position_ == scalars_.size())
            return std::nullopt;
        return char32_t(scalars_[position_++]);
    }

private:
    QList<uint> scalars_;
    qsizetype position_ = 0;
};

Rows allRows(CSVReader& reader)
{
    Rows rows;
    reader.forEachRow([&](const QStringList& row) { rows.push_back(row); });
    return rows;
}

CSVReader::Configuration withDelimiter(char32_t delimiter, bool trim = false)
{
    CSVReader::Configuration configuration;
    configuration.delimiter = delimiter;
    configuration.trimFields = trim;
    return configuration;
}

std::string show(const Rows& rows)
{
    std::string text;
    for (const QStringList& row : rows)
        text += "[" + row.join(u'|').toStdString() + "]";
    return text;
}

} // namespace

// Every case runs over the text and over a plain scalar source: the text path scans slices of
// UTF-16 units, the other takes one scalar at a time, and both must read alike.
TEST(CSVReader, ReadsRowsByTheRules)
{
    const struct {
        const char16_t* input;
        CSVReader::Configuration configuration;
        std::vector<Row> expected;
    } cases[] = {
        {u"a,b\nc,d", {}, {{u"a", u"b"}, {u"c", u"d"}}},
        {u"a,b\n", {}, {{u"a", u"b"}}},
        {u"a,b\n\n", {}, {{u"a", u"b"}, {u""}}},
        {u"a,b,", {}, {{u"a", u"b", u""}}},
        {u",", {}, {{u"", u""}}},
        {u"a\r\nb", {}, {{u"a"}, {u"b"}}},
        {u"a\rb", {}, {{u"a"}, {u"b"}}},
        {u"a\r", {}, {{u"a"}}},
        {u"a\n\r\n\rb", {}, {{u"a"}, {u""}, {u""}, {u"b"}}},
        {u"\"x,y\",z", {}, {{u"x,y", u"z"}}},
        {u"\"said \"\"hi\"\"\"", {}, {{u"said \"hi\""}}},
        {u"\"a\nb\",c", {}, {{u"a\nb", u"c"}}},
        {u"\"a\"\r\nb", {}, {{u"a"}, {u"b"}}},
        {u"\"a\"\rb", {}, {{u"a"}, {u"b"}}},
        // A quote inside an unquoted field is text.
        {u"ab\"c,d", {}, {{u"ab\"c", u"d"}}},
        // Unclosed quotes run to the end.
        {u"\"abc", {}, {{u"abc"}}},
        {u"\"ab,c\nd", {}, {{u"ab,c\nd"}}},
        // A stray scalar after a quote becomes a quote and reading stays inside the field.
        {u"\"ab\"x,c\"", {}, {{u"ab\",c"}}},
        {u"\"\"", {}, {{u""}}},
        {u"\"\"\"", {}, {{u"\""}}},
        {u" a , b ", {}, {{u" a ", u" b "}}},
        {u"  a  ,  b ", withDelimiter(U',', true), {{u"a", u"b"}}},
        {u" \"  a \" , b", withDelimiter(U',', true), {{u"  a ", u"b"}}},
        {u"a,\u3000\u00A0", withDelimiter(U',', true), {{u"a", u""}}},
        // A tab delimiter is no blank to trim.
        {u"a\t b", withDelimiter(U'\t', true), {{u"a", u"b"}}},
        {u"a\t\tb", withDelimiter(U'\t', true), {{u"a", u"", u"b"}}},
        // Line ends are found before the delimiter.
        {u"a\nb", withDelimiter(U'\n'), {{u"a"}, {u"b"}}},
        {u"a\rb\r\nc", withDelimiter(U'\r'), {{u"a"}, {u"b"}, {u"c"}}},
        // A quote delimiter: a leading quote still opens a quoted field, where two quotes end it.
        {u"a\"b", withDelimiter(U'"'), {{u"a", u"b"}}},
        {u"\"x\"\"y", withDelimiter(U'"'), {{u"x", u"y"}}},
        {u"\"x,y\"", withDelimiter(U'"'), {{u"x,y"}}},
        // Delimiters beyond the BMP, and lone surrogates in the text or as the delimiter.
        {u"a\U0001F600b\U0001F600\"c\U0001F600\"\U0001F600", withDelimiter(U'\U0001F600'),
         {{u"a", u"b", u"c\U0001F600", u""}}},
        {u"\U0001F601\U0001F600\U0001F601", withDelimiter(U'\U0001F600'), {{u"\U0001F601", u"\U0001F601"}}},
        {u"x;y\u00e9", withDelimiter(U';'), {{u"x", u"y\u00e9"}}},
    };
    for (const auto& c : cases) {
        const QString input = QString::fromUtf16(c.input);
        CSVResult<CSVReader> fromText = CSVReader::fromString(input, c.configuration);
        ASSERT_FALSE(fromText.hasError());
        EXPECT_EQ(show(allRows(*fromText)), show(lists(c.expected))) << "text: " << input.toStdString();
        EXPECT_FALSE(fromText->readRow());
        EXPECT_FALSE(fromText->currentRow());

        CSVResult<CSVReader> fromScalars = CSVReader::fromSource(std::make_unique<ScalarsOf>(input), c.configuration);
        ASSERT_FALSE(fromScalars.hasError());
        EXPECT_EQ(show(allRows(*fromScalars)), show(lists(c.expected))) << "scalars: " << input.toStdString();
    }
}

TEST(CSVReader, LoneSurrogatesAreScalarsOfTheirOwn)
{
    const QChar high(0xD83D), low(0xDE00);
    const QString text = QString(high) + u',' + QString(low) + QString(high) + low;
    CSVResult<CSVReader> reader = CSVReader::fromString(text, {});
    ASSERT_FALSE(reader.hasError());
    EXPECT_EQ(reader->readRow(), QStringList({QString(high), QString(low) + high + low}));

    // A delimiter that is itself a lone surrogate matches only lone ones.
    CSVResult<CSVReader> bySurrogate = CSVReader::fromString(QString(high) + low + high + u'x', withDelimiter(0xD83D));
    ASSERT_FALSE(bySurrogate.hasError());
    EXPECT_EQ(bySurrogate->readRow(), QStringList({QString(high) + low, QStringLiteral("x")}));
}

// A reader that holds its text alone gives back the memory of what it has read; what it reads next
// must be untouched, across every kind of row end and field, and a quoted field longer than a step.
TEST(CSVReader, ATextHeldAloneReadsLikeASharedOne)
{
    const QString pieces[] = {
        u"plain,ascii,42\n"_qs, u16(u"caf\u00e9,stra\u00dfe\r\n"), u16(u"\U0001F600,\"x,\U0001F600\"\r"),
        u"\"two\nlines\",\"say \"\"hi\"\"\"\n"_qs, u"\n"_qs, u"a,\"b\"x\n"_qs,
    };
    const QString longField = u'"' + QString(700000, u'q') + u"\r\n\"\r\n"_qs;
    QString text;
    for (int i = 0; text.size() < (qsizetype(3) << 20); ++i)
        text += i % 40000 == 20000 ? longField : pieces[i % std::size(pieces)];

    CSVResult<CSVReader> shared = CSVReader::fromString(text, {});
    CSVResult<CSVReader> alone = CSVReader::fromString(QString(text.constData(), text.size()), {});
    ASSERT_FALSE(shared.hasError());
    ASSERT_FALSE(alone.hasError());
    for (int row = 0;; ++row) {
        const std::optional<QStringList> expected = shared->readRow();
        ASSERT_EQ(alone->readRow(), expected) << "row " << row;
        if (!expected)
            break;
    }
}

TEST(CSVReader, HeaderRowAndLookupByName)
{
    CSVReader::Configuration configuration;
    configuration.hasHeaderRow = true;
    CSVResult<CSVReader> reader = CSVReader::fromString(QStringLiteral("name,age,name\nann\nbob,7,x"), configuration);
    ASSERT_FALSE(reader.hasError());
    EXPECT_EQ(reader->headerRow(), QStringList({u"name"_qs, u"age"_qs, u"name"_qs}));
    EXPECT_FALSE(reader->currentRow());

    EXPECT_EQ(reader->next(), QStringList({u"ann"_qs}));
    EXPECT_EQ((*reader)[u"name"_qs], u"ann"_qs);
    EXPECT_EQ((*reader)[u"age"_qs], u""_qs); // the row is shorter
    EXPECT_EQ((*reader)[u"city"_qs], std::nullopt);

    EXPECT_EQ(reader->next(), QStringList({u"bob"_qs, u"7"_qs, u"x"_qs}));
    EXPECT_EQ((*reader)[u"name"_qs], u"bob"_qs); // the first column of the name
    EXPECT_EQ(reader->columnIndex(u"age"_qs), 1);
}

TEST(CSVReader, HeaderNamesCompareByCanonicalEquivalence)
{
    CSVReader::Configuration configuration;
    configuration.hasHeaderRow = true;
    // Composed é in the header, decomposed in the look-up, and the other way round.
    CSVResult<CSVReader> reader =
        CSVReader::fromString(QString::fromUtf16(u"caf\u00e9,nai\u0308ve\n1,2"), configuration);
    ASSERT_FALSE(reader.hasError());
    ASSERT_TRUE(reader->next());
    EXPECT_EQ((*reader)[QString::fromUtf16(u"cafe\u0301")], u"1"_qs);
    EXPECT_EQ((*reader)[QString::fromUtf16(u"na\u00efve")], u"2"_qs);
    EXPECT_EQ((*reader)[u"cafe"_qs], std::nullopt);
}

TEST(CSVReader, EmptyInput)
{
    CSVReader::Configuration withHeader;
    withHeader.hasHeaderRow = true;
    CSVResult<CSVReader> failed = CSVReader::fromString(QString(), withHeader);
    ASSERT_TRUE(failed.hasError());
    EXPECT_EQ(failed.error().kind(), CSVError::Kind::cannotReadHeaderRow);

    CSVResult<CSVReader> reader = CSVReader::fromString(QString(), {});
    ASSERT_FALSE(reader.hasError());
    EXPECT_FALSE(reader->next());
    EXPECT_FALSE(reader->headerRow());
    EXPECT_FALSE(reader->error());
}

TEST(CSVReader, ConfigurationNeverCountsTheDelimiterAsBlank)
{
    CSVResult<CSVReader> reader = CSVReader::fromString(QString(), withDelimiter(U'\u3000', true));
    ASSERT_FALSE(reader.hasError());
    EXPECT_FALSE(reader->configuration().whitespaces.contains(U'\u3000'));
    EXPECT_TRUE(reader->configuration().whitespaces.contains(U'\t'));
    EXPECT_TRUE(ScalarSet::whitespaces().contains(U'\u3000'));
    EXPECT_FALSE(ScalarSet::whitespaces().contains(U'\n'));
    EXPECT_FALSE(ScalarSet::whitespaces().contains(U'\r'));
    EXPECT_FALSE(ScalarSet::whitespaces().contains(U'\u200B')); // a format character, not Zs
}

TEST(CSVReaderDeathTest, LookupWithoutHeaderOrRowStops)
{
    CSVResult<CSVReader> plain = CSVReader::fromString(u"a"_qs, {});
    ASSERT_FALSE(plain.hasError());
    EXPECT_DEATH((void)(*plain)[u"a"_qs], "CSVReader.headerRow must not be nil");

    CSVReader::Configuration withHeader;
    withHeader.hasHeaderRow = true;
    CSVResult<CSVReader> headed = CSVReader::fromString(u"a\n1"_qs, withHeader);
    ASSERT_FALSE(headed.hasError());
    EXPECT_DEATH((void)(*headed)[u"a"_qs], "CSVReader.currentRow must not be nil");
}
