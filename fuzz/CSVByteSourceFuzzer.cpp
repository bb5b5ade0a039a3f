// The CSV reader over a stream of bytes in UTF-8, UTF-16 or UTF-32 with any byte order, handed
// out in pieces of a drawn size by a stream that may fail after its last byte. Whatever the bytes,
// reading ends; and well-formed UTF-8 read whole gives the rows of the reader over its text.
//
// Input: one byte for the codec, the byte order and a failing end (bit 7), one byte for the
// settings (bit 0 header row, bit 1 trimming, the rest the piece size), then the bytes.

#include "FuzzSupport.h"

#include "base/Utf8.h"
#include "formats/csv/CSVByteSource.h"
#include "formats/csv/CSVReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace quillery;
using namespace quillery::csv;

namespace {

// Hands out the bytes in pieces of at most `piece` bytes; with `failAtEnd` the read after the last
// byte fails instead of ending.
class PiecewiseStream final : public InputStream {
public:
    PiecewiseStream(QByteArray bytes, qint64 piece, bool failAtEnd)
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
        std::memcpy(data, bytes_.constData() + position_, std::size_t(count));
        position_ += count;
        return count;
    }
    std::optional<QString> error() const override
    {
        return failAtEnd_ ? std::optional<QString>(QStringLiteral("The stream broke.")) : std::nullopt;
    }
    bool hasBytesAvailable() const override { return position_ < bytes_.size() || failAtEnd_; }

private:
    QByteArray bytes_;
    qint64 piece_;
    bool failAtEnd_;
    qsizetype position_ = 0;
    StreamStatus status_ = StreamStatus::notOpen;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const Codec codec = Codec((data[0] & 0x7F) % 3);
    const Endian endian = Endian((data[0] & 0x7F) / 3 % 3);
    const bool failAtEnd = data[0] & 0x80;
    CSVReader::Configuration configuration;
    configuration.hasHeaderRow = data[1] & 1;
    configuration.trimFields = data[1] & 2;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    CSVResult<CSVReader> reader = CSVReader::fromStream(
        std::make_unique<PiecewiseStream>(bytes, 1 + (data[1] >> 2), failAtEnd), codec, endian, configuration);
    if (reader.hasError())
        return 0;
    QList<QStringList> rows;
    reader->forEachRow([&rows](const QStringList& row) { rows.append(row); });
    if (reader->readRow())
        fuzz::fail("a reader gives a row after its end", fuzz::hex(bytes));

    if (codec != Codec::utf8 || failAtEnd)
        return 0;
    const std::optional<QString> text = decodeUtf8Strictly(bytes, ByteOrderMark::skip);
    if (!text)
        return 0;
    if (reader->error())
        fuzz::fail("well-formed UTF-8 fails to read", fuzz::hex(bytes));
    CSVResult<CSVReader> overText = CSVReader::fromString(*text, configuration);
    if (overText.hasError())
        fuzz::fail("a header row read from bytes is missing from their text", fuzz::hex(bytes));
    if (overText->headerRow() != reader->headerRow())
        fuzz::fail("the readers over bytes and over their text read different header rows", fuzz::hex(bytes));
    QList<QStringList> textRows;
    overText->forEachRow([&textRows](const QStringList& row) { textRows.append(row); });
    if (rows != textRows)
        fuzz::fail("the readers over bytes and over their text read different rows", fuzz::hex(bytes));
    return 0;
}
