#include "formats/csv/CSVByteSource.h"

#include <QBuffer>

#include "CSVTestRows.h"

#include <gtest/gtest.h>

using namespace quillery;
using namespace quillery::csv;
using namespace quillery::test;

namespace {

// Hands out its bytes in pieces of a fixed size; then fails, or ends.
class PiecewiseStream final : public InputStream {
public:
    PiecewiseStream(QByteArray bytes, qint64 piece, bool failAtEnd = false)
        : bytes_(std::move(bytes)), piece_(piece), failAtEnd_(failAtEnd)
    {
    }
    StreamStatus status() const override { return status_; }
    void open() override { status_ = StreamStatus::open; }
    void close() override { status_ = StreamStatus::closed; }
    qint64 read(char* data, qint64 maxSize) override
    {
        if (position_ == bytes_.size() && failAtEnd_)
            return -1;
        const qint64 count = std::min({maxSize, piece_, qint64(bytes_.size() - position_)});
        std::memcpy(data, bytes_.constData() + position_, size_t(count));
        position_ += count;
        return count;
    }
    std::optional<QString> error() const override
    {
        return failAtEnd_ ? std::optional(u"disk went away"_qs) : std::nullopt;
    }
    bool hasBytesAvailable() const override { return position_ < bytes_.size() || failAtEnd_; }

private:
    QByteArray bytes_;
    qint64 piece_;
    bool failAtEnd_;
    qsizetype position_ = 0;
    StreamStatus status_ = StreamStatus::notOpen;
};

struct ReadResult {
    std::optional<CSVError::Kind> creationError;
    std::vector<QStringList> rows;
    std::optional<CSVError> error;
};

ReadResult readAll(std::unique_ptr<InputStream> stream, Codec codec, Endian endian)
{
    CSVResult<CSVReader> reader = CSVReader::fromStream(std::move(stream), codec, endian, {});
    if (reader.hasError())
        return {reader.error().kind(), {}, {}};
    ReadResult result;
    reader->forEachRow([&](const QStringList& row) { result.rows.push_back(row); });
    result.error = reader->error();
    return result;
}

ReadResult readBytes(const QByteArray& bytes, Codec codec, Endian endian, qint64 piece = 1 << 20)
{
    return readAll(std::make_unique<PiecewiseStream>(bytes, piece), codec, endian);
}


QByteArray hex(const char* digits) { return QByteArray::fromHex(digits); }

} // namespace

TEST(CSVByteSource, MarksAndByteOrders)
{
    const struct {
        const char* bytes;
        Codec codec;
        Endian endian;
        std::vector<Row> rows;
        std::optional<CSVError::Kind> error;
    } cases[] = {
        {"efbbbf 612c62", Codec::utf8, Endian::unknown, {{u"a", u"b"}}, {}},
        // A UTF-16 mark in front of UTF-8 is skipped too.
        {"feff 61", Codec::utf8, Endian::unknown, {{u"a"}}, {}},
        {"fffe 6100 2c00 3dd8 00de", Codec::utf16, Endian::unknown, {{u"a", u"\U0001F600"}}, {}},
        {"feff 0061", Codec::utf16, Endian::big, {{u"a"}}, {}},
        {"0061 000a 0062", Codec::utf16, Endian::big, {{u"a"}, {u"b"}}, {}},
        // Without a mark or a given byte order the first 16-bit read fails.
        {"6100", Codec::utf16, Endian::unknown, {}, CSVError::Kind::stringEndianMismatch},
        // FF FE 00 00 is a UTF-32 mark even for a UTF-16 reader: the U+0000 after it is gone.
        {"fffe 0000 6100", Codec::utf16, Endian::unknown, {{u"a"}}, {}},
        {"0000feff 00000061 0001f600", Codec::utf32, Endian::unknown, {{u"a\U0001F600"}}, {}},
        {"61000000", Codec::utf32, Endian::little, {{u"a"}}, {}},
        // An odd byte at the end of UTF-16, a cut UTF-8 sequence, a lone surrogate.
        {"6100 0a00 62", Codec::utf16, Endian::little, {{u"a"}}, CSVError::Kind::stringEncodingMismatch},
        {"610a 62e282", Codec::utf8, Endian::unknown, {{u"a"}, {u"b"}}, CSVError::Kind::unicodeDecoding},
        {"00d8 6100", Codec::utf16, Endian::little, {}, CSVError::Kind::unicodeDecoding},
        {"00110000", Codec::utf32, Endian::big, {}, CSVError::Kind::unicodeDecoding},
        // Overlong forms and encoded surrogates are no UTF-8.
        {"c0af", Codec::utf8, Endian::unknown, {}, CSVError::Kind::unicodeDecoding},
        {"eda080", Codec::utf8, Endian::unknown, {}, CSVError::Kind::unicodeDecoding},
        {"", Codec::utf8, Endian::unknown, {}, {}},
        {"61", Codec::utf16, Endian::little, {}, CSVError::Kind::stringEncodingMismatch},
    };
    // Whole, and a byte at a time as a pipe may give them: a mark split over reads is still one.
    for (const qint64 piece : {qint64(1) << 20, qint64(1)}) {
        for (const auto& c : cases) {
            const ReadResult result = readBytes(hex(c.bytes), c.codec, c.endian, piece);
            EXPECT_FALSE(result.creationError) << c.bytes << " in pieces of " << piece;
            EXPECT_EQ(result.rows, lists(c.rows)) << c.bytes << " in pieces of " << piece;
            EXPECT_EQ(result.error ? std::optional(result.error->kind()) : std::nullopt, c.error)
                << c.bytes << " in pieces of " << piece;
        }
    }
}

TEST(CSVByteSource, CreationFailures)
{
    EXPECT_EQ(readBytes(hex("fffe 6100"), Codec::utf16, Endian::big).creationError, CSVError::Kind::stringEndianMismatch);
    EXPECT_EQ(readBytes(hex("efbbbf 0061"), Codec::utf16, Endian::big).creationError,
              CSVError::Kind::stringEndianMismatch);

    // A device that cannot be opened for reading.
    QBuffer writeOnly;
    writeOnly.open(QIODevice::WriteOnly);
    EXPECT_EQ(readAll(std::make_unique<IODeviceInputStream>(&writeOnly), Codec::utf8, Endian::unknown).creationError,
              CSVError::Kind::cannotOpenFile);

    CSVReader::Configuration withHeader;
    withHeader.hasHeaderRow = true;
    CSVResult<CSVReader> empty = CSVReader::fromStream(std::make_unique<PiecewiseStream>(QByteArray(), 8), withHeader);
    ASSERT_TRUE(empty.hasError());
    EXPECT_EQ(empty.error().kind(), CSVError::Kind::cannotReadHeaderRow);
}

TEST(CSVByteSource, ReadsAcrossBlocksAndKeepsRowsBeforeAFailure)
{
    // Many rows of multi-byte text through small reads: scalars and rows cross every block edge.
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("r%1,\u00e9\U0001F600\n").arg(i);
    const QByteArray utf8 = text.toUtf8();
    ReadResult result = readAll(std::make_unique<PiecewiseStream>(utf8, 7), Codec::utf8, Endian::unknown);
    ASSERT_EQ(result.rows.size(), 5000u);
    EXPECT_EQ(result.rows[4999], QStringList({u"r4999"_qs, u"\u00e9\U0001F600"_qs}));
    EXPECT_FALSE(result.error);

    // Past the first block of the reader's buffer, the stream fails: the rows read stay.
    result = readAll(std::make_unique<PiecewiseStream>(utf8, 70000, true), Codec::utf8, Endian::unknown);
    EXPECT_EQ(result.rows.size(), 5000u);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->kind(), CSVError::Kind::streamErrorHasOccurred);
    EXPECT_EQ(result.error->streamError(), u"disk went away"_qs);

    // A failure among the first bytes, which are gathered to look for a mark, comes after them.
    result = readAll(std::make_unique<PiecewiseStream>(QByteArray("a\n"), 1, true), Codec::utf8, Endian::unknown);
    EXPECT_EQ(result.rows, lists({{u"a"}}));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->streamError(), u"disk went away"_qs);

    // The same bytes through a Qt device.
    QBuffer buffer;
    buffer.setData(utf8);
    result = readAll(std::make_unique<IODeviceInputStream>(&buffer), Codec::utf8, Endian::unknown);
    EXPECT_EQ(result.rows.size(), 5000u);
    EXPECT_FALSE(result.error);
    EXPECT_FALSE(buffer.isOpen()); // closed with the reader
}

TEST(CSVByteSource, BinaryReaderUnits)
{
    CSVResult<std::shared_ptr<BinaryReader>> created =
        BinaryReader::create(std::make_unique<PiecewiseStream>(hex("0102 030405 060708"), 3), Endian::big, false, 3);
    ASSERT_FALSE(created.hasError());
    BinaryReader& reader = **created;
    EXPECT_EQ(*reader.readUInt16(), 0x0102);
    EXPECT_EQ(*reader.readUInt32(), 0x03040506u);
    EXPECT_EQ(*reader.readUInt8(), 0x07);
    EXPECT_EQ(*reader.readUInt8(), 0x08);
    EXPECT_FALSE(reader.hasBytesAvailable());
    EXPECT_EQ(reader.readUInt8().error().kind(), CSVError::Kind::cannotReadFile);

    const auto mark = [](const char* bytes) {
        const QByteArray data = hex(bytes);
        return BinaryReader::readBOM(reinterpret_cast<const quint8*>(data.constData()), data.size());
    };
    EXPECT_EQ(mark("fffe0000"), std::pair(Endian::little, 4));
    EXPECT_EQ(mark("fffe00"), std::pair(Endian::little, 2));
    EXPECT_EQ(mark("0000feff"), std::pair(Endian::big, 4));
    EXPECT_EQ(mark("efbbbf"), std::pair(Endian::unknown, 3));
    EXPECT_EQ(mark("fe"), std::nullopt);
    EXPECT_EQ(mark("0000fe"), std::nullopt);
}
