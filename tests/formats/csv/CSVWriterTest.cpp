/*
 * Tests CSVWriter by writing rows into an in-memory stream, or into a stream that accepts only a
 * few bytes, and comparing the exact output. The helper `written` builds a writer, writes each
 * row, lets the writer end, checks that the stream was closed, and decodes the bytes as UTF-8. The
 * cases cover which fields get quotes, delimiters and newline kinds, quotes the caller asks for,
 * UTF-16 and UTF-32 widths and byte orders, and how open and write failures come back as CSVError
 * kinds.
 */
#include "formats/csv/CSVWriter.h"

#include "CSVTestRows.h"

#include <gtest/gtest.h>

using namespace quillery;
using namespace quillery::csv;
using namespace quillery::test;

namespace {

// Returns everything the rows produced. As the cases show, rows are separated by the newline and
// nothing follows the last row, so two rows give "name","age" LF then "Ann",30.
QString written(const std::vector<Row>& rows, const QString& delimiter = u","_qs,
                CSVWriter::Newline newline = CSVWriter::Newline::lf)
{
    auto memory = std::make_shared<MemoryOutputStream>();
    {
        // The writer lives only inside this block. The closed-status check below relies on the
        // writer's end having closed the stream.
        CSVResult<CSVWriter> writer = CSVWriter::create(memory, delimiter, newline);
        EXPECT_FALSE(writer.hasError());
        for (const Row& row : rows)
            EXPECT_FALSE(writer->writeRow(row.list));
    }
    EXPECT_EQ(memory->status(), StreamStatus::closed);
    return QString::fromUtf8(memory->data());
}

// Takes at most `room` bytes in all.
class ShortStream final : public OutputStream {
public:
    explicit ShortStream(qint64 room) : room_(room) {}
    StreamStatus status() const override { return status_; }
    void open() override { status_ = StreamStatus::open; }
    void close() override { status_ = StreamStatus::closed; }
    // Accepts fewer bytes than asked once room runs out. With room 4, a 3-byte write takes 3 and
    // the next 3-byte write takes only 1, which leaves room 0, so every later write takes nothing.
    qint64 write(const char* data, qint64 size) override
    {
        const qint64 taken = std::min(size, room_);
        room_ -= taken;
        bytes.append(data, taken);
        return taken;
    }
    QByteArray bytes;

private:
    qint64 room_;
    StreamStatus status_ = StreamStatus::notOpen;
};

} // namespace

TEST(CSVWriter, QuotingAndLayout)
{
    // Text fields are quoted and numeric ones stay bare. An empty field is written as nothing
    // between delimiters, and an inner quote is doubled, so a"b becomes "a""b".
    const struct {
        std::vector<Row> rows;
        const char16_t* expected;
    } cases[] = {
        {{{u"name", u"age"}, {u"Ann", u"30"}}, u"\"name\",\"age\"\n\"Ann\",30"},
        {{{u"a", u"", u"b"}}, u"\"a\",,\"b\""},
        {{{u""}, {u"x"}}, u"\n\"x\""},
        {{{u"3.5", u"-7", u"abc", u"a\"b"}}, u"3.5,-7,\"abc\",\"a\"\"b\""},
        {{{u"12, Main St", u"5\"", u"1\n2", u"1\r2"}}, u"\"12, Main St\",\"5\"\"\",\"1\n2\",\"1\r2\""},
        // Digits of any script keep a field bare, also beyond the BMP.
        {{{u"\u0663", u"\U0001D7CE", u"\U0001F600"}}, u"\u0663,\U0001D7CE,\"\U0001F600\""},
        // A row of no fields writes nothing.
        {{{}, {u"1"}, {}}, u"1"},
        // A lone surrogate is written as U+FFFD.
        {{{u"\xD800" u"1"}}, u"\uFFFD1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(written(c.rows), QString::fromUtf16(c.expected));
}

TEST(CSVWriter, DelimiterNewlineAndRequestedQuotes)
{
    // CRLF separates the rows only: two rows give 1;2 CR LF 3, with no newline at the end.
    EXPECT_EQ(written({{u"1", u"2"}, {u"3"}}, u";"_qs, CSVWriter::Newline::crlf), u"1;2\r\n3"_qs);
    // A delimiter of several units quotes the fields holding it.
    EXPECT_EQ(written({{u"1\U0001F600", u"2"}}, QString::fromUtf16(u"\U0001F600")),
              QString::fromUtf16(u"\"1\U0001F600\"\U0001F6002"));
    EXPECT_EQ(written({{u"1;2", u"3"}}, u";"_qs), u"\"1;2\";3"_qs);

    auto memory = std::make_shared<MemoryOutputStream>();
    CSVResult<CSVWriter> writer = CSVWriter::create(memory);
    ASSERT_FALSE(writer.hasError());
    // The predicate receives each field's index. Field 1 is quoted even though "2" is numeric,
    // while field 0 stays bare.
    EXPECT_FALSE(writer->writeRow({u"1"_qs, u"2"_qs}, [](qsizetype i) { return i == 1; }));
    EXPECT_EQ(memory->data(), "1,\"2\"");
}

TEST(CSVWriter, WidthsAndByteOrders)
{
    const auto bytes = [](Codec codec, Endian endian) {
        auto memory = std::make_shared<MemoryOutputStream>();
        CSVResult<CSVWriter> writer = CSVWriter::create(memory, codec, endian);
        EXPECT_FALSE(writer.hasError());
        // The predicate never asks for quotes, yet "A" and the emoji are still quoted. It can add
        // quotes but does not remove the writer's own.
        EXPECT_FALSE(writer->writeRow({u"A"_qs, u"\U0001F600"_qs}, [](qsizetype) { return false; }));
        return memory->data().toHex(' ');
    };
    // U+1F600 becomes the surrogate pair D83D DE00. Each unit, like the quotes (22) and the comma
    // (2c), is two bytes with the high byte first.
    EXPECT_EQ(bytes(Codec::utf16, Endian::big), "00 22 00 41 00 22 00 2c 00 22 d8 3d de 00 00 22");
    EXPECT_EQ(bytes(Codec::utf16, Endian::little), "22 00 41 00 22 00 2c 00 22 00 3d d8 00 de 22 00");
    // An unknown byte order writes the same bytes as little-endian.
    EXPECT_EQ(bytes(Codec::utf16, Endian::unknown), bytes(Codec::utf16, Endian::little));
    EXPECT_EQ(bytes(Codec::utf32, Endian::big),
              "00 00 00 22 00 00 00 41 00 00 00 22 00 00 00 2c 00 00 00 22 00 01 f6 00 00 00 00 22");
    // In UTF-8 the quotes and comma take one byte each and U+1F600 takes four: f0 9f 98 80.
    EXPECT_EQ(bytes(Codec::utf8, Endian::unknown), "22 41 22 2c 22 f0 9f 98 80 22");
}

TEST(CSVWriter, StreamFailures)
{
    auto closed = std::make_shared<MemoryOutputStream>();
    closed->close();
    // A stream that is already closed cannot be opened, so create reports cannotOpenFile instead
    // of returning a writer.
    CSVResult<CSVWriter> refused = CSVWriter::create(closed);
    ASSERT_TRUE(refused.hasError());
    EXPECT_EQ(refused.error().kind(), CSVError::Kind::cannotOpenFile);

    auto stream = std::make_shared<ShortStream>(4);
    CSVResult<CSVWriter> writer = CSVWriter::create(stream);
    ASSERT_FALSE(writer.hasError());
    // "12" is numeric, so it goes out bare: 2 of the 4 bytes.
    EXPECT_FALSE(writer->write(u"12"));
    // The delimiter and "3" fill the last 2 bytes, and "45" finds no room, so the write reports
    // cannotWriteStream.
    const std::optional<CSVError> error = writer->write(u"345");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), CSVError::Kind::cannotWriteStream);
    // The short field still counts, so the row goes on with a delimiter.
    EXPECT_TRUE(writer->write(u"6"));
    EXPECT_EQ(stream->bytes, "12,3");
}
