/*
 * Implements the byte reader beneath the CSV stream initialisers and connects it to the decoders.
 * create opens the stream, gathers at least the first bytes, and skips any byte-order mark,
 * letting the mark settle the byte order. After that, readUInt8, readUInt16 and readUInt32 draw
 * from the buffer and refill it when it runs dry. fromStream chooses the decoder for the codec and
 * gives both iterator layers one shared error slot. It then hands the scalars and that same slot
 * to fromSource, so read and decoding errors reach the reader.
 */
#include "formats/csv/CSVByteSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillery::csv {

namespace {

constexpr quint8 kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
constexpr quint8 kUtf16BigEndianMark[] = {0xFE, 0xFF};
constexpr quint8 kUtf16LittleEndianMark[] = {0xFF, 0xFE};
constexpr quint8 kUtf32BigEndianMark[] = {0x00, 0x00, 0xFE, 0xFF};
constexpr quint8 kUtf32LittleEndianMark[] = {0xFF, 0xFE, 0x00, 0x00};

// Compares exactly N bytes without any bounds check; readBOM checks the length before each call so
// the compare stays inside the buffered bytes.
template <std::size_t N>
bool startsWith(const quint8* bytes, const quint8 (&mark)[N])
{
    return std::memcmp(bytes, mark, N) == 0;
}

// Builds the decoding layers over the byte reader; both report their errors into the slot.
template <typename Decoder>
std::unique_ptr<ScalarSource> scalarsOf(std::shared_ptr<BinaryReader> bytes,
                                        const std::shared_ptr<std::optional<CSVError>>& errorSlot)
{
    // The handlers must not keep the reader's error alive on their own.
    const std::weak_ptr<std::optional<CSVError>> weakSlot = errorSlot;
    // Each error overwrites the slot, so the slot holds the latest error. Once the slot is freed,
    // errors are dropped.
    const ErrorHandler store = [weakSlot](const CSVError& error) {
        if (const auto slot = weakSlot.lock())
            *slot = error;
    };
    // The handler is set on the units before they are moved into the scalar iterator. This way,
    // read errors from the code-unit layer and decoding errors from the scalar layer land in the
    // same slot.
    typename UnicodeIterator<Decoder>::Units units(std::move(bytes));
    units.setErrorHandler(store);
    auto scalars = std::make_unique<UnicodeIterator<Decoder>>(std::move(units));
    scalars->setErrorHandler(store);
    return scalars;
}

} // namespace

BinaryReader::BinaryReader(std::unique_ptr<InputStream> stream, Endian endian, bool closeOnDestruction,
                           qsizetype bufferSize)
    : stream_(std::move(stream)),
      endian_(endian),
      closeOnDestruction_(closeOnDestruction),
      buffer_(std::make_unique<quint8[]>(std::size_t(bufferSize))),
      capacity_(bufferSize)
{
}

BinaryReader::~BinaryReader()
{
    // The stream is closed only when the reader was asked to close it and the stream is not
    // already closed.
    if (closeOnDestruction_ && stream_->status() != StreamStatus::closed)
        stream_->close();
}

CSVResult<std::shared_ptr<BinaryReader>> BinaryReader::create(std::unique_ptr<InputStream> stream, Endian endian,
                                                              bool closeOnDestruction, qsizetype bufferSize)
{
    // A missing stream or an empty buffer can never yield bytes, so both are reported as
    // cannotOpenFile.
    if (!stream || bufferSize < 1)
        return CSVError::Kind::cannotOpenFile;
    // A stream the caller already opened is used as it is; one that fails to open is rejected by
    // the next check.
    if (stream->status() == StreamStatus::notOpen)
        stream->open();
    if (stream->status() != StreamStatus::open)
        return CSVError::Kind::cannotOpenFile;
    std::shared_ptr<BinaryReader> reader(
        new BinaryReader(std::move(stream), endian, closeOnDestruction, bufferSize));
    // A pipe may hand out fewer bytes than a byte-order mark takes: read on until the buffer holds
    // the longest mark's four bytes or the stream ends. A failure after some bytes is kept for the
    // read after them, so the rows before it stay readable.
    const qsizetype wanted = std::min<qsizetype>(bufferSize, 4);
    // With bufferSize 2, wanted is 2, so only a two-byte mark can be recognised.
    do {
        // Each read fills only the free tail of the buffer. After one byte has arrived, the next
        // read writes at offset 1 and asks for at most bufferSize - 1 bytes.
        const qint64 count = reader->stream_->read(reinterpret_cast<char*>(reader->buffer_.get()) + reader->count_,
                                                   bufferSize - reader->count_);
        if (count < 0) {
            if (reader->count_ == 0)
                return CSVError::Kind::cannotReadFile;
            reader->pendingError_ = reader->streamError();
            break;
        }
        if (count == 0)
            break;
        reader->count_ += qsizetype(count);
    } while (reader->count_ < wanted);
    if (const auto mark = readBOM(reader->buffer_.get(), reader->count_)) {
        // A requested byte order that the mark contradicts is an error. A UTF-8 mark counts as
        // unknown, so it also fails when a byte order was requested.
        if (endian != Endian::unknown && endian != mark->first)
            return CSVError::Kind::stringEndianMismatch;
        reader->endian_ = mark->first;
        // count_ is left unchanged; moving position_ past the mark means its bytes are never
        // handed out.
        reader->position_ = mark->second;
    }
    return reader;
}

std::optional<std::pair<Endian, int>> BinaryReader::readBOM(const quint8* bytes, qsizetype length)
{
    // The four-byte marks are tested before the two-byte ones because the UTF-32 little-endian
    // mark starts with the UTF-16 little-endian one.
    if (length >= 4) {
        if (startsWith(bytes, kUtf32BigEndianMark))
            return std::pair(Endian::big, 4);
        if (startsWith(bytes, kUtf32LittleEndianMark))
            return std::pair(Endian::little, 4);
    }
    if (length >= 3 && startsWith(bytes, kUtf8Mark))
        return std::pair(Endian::unknown, 3);
    if (length < 2)
        return std::nullopt;
    if (startsWith(bytes, kUtf16BigEndianMark))
        return std::pair(Endian::big, 2);
    if (startsWith(bytes, kUtf16LittleEndianMark))
        return std::pair(Endian::little, 2);
    return std::nullopt;
}

CSVError BinaryReader::streamError() const
{
    if (std::optional<QString> message = stream_->error())
        return CSVError::streamError(std::move(*message));
    return CSVError(CSVError::Kind::cannotReadFile);
}

std::optional<CSVError> BinaryReader::refill()
{
    // A deferred failure from create is reported exactly once and then cleared, so the following
    // refill tries the stream again.
    if (pendingError_)
        return std::exchange(pendingError_, std::nullopt);
    const qint64 count = stream_->read(reinterpret_cast<char*>(buffer_.get()), capacity_);
    // On failure, count_ and position_ are left unchanged, so the buffer stays exhausted and the
    // next byte request reads again.
    if (count < 0)
        return streamError();
    // A count of zero means the stream has ended; readByteAfterRefill turns that into the caller's
    // whenExhausted kind.
    count_ = qsizetype(count);
    position_ = 0;
    return std::nullopt;
}

// whenExhausted lets the caller decide what the end of the stream means. For a single byte it is
// cannotReadFile; inside a wider unit it is stringEncodingMismatch.
CSVResult<quint8> BinaryReader::readByteAfterRefill(CSVError::Kind whenExhausted)
{
    if (std::optional<CSVError> error = refill())
        return std::move(*error);
    if (count_ == 0)
        return whenExhausted;
    return buffer_[position_++];
}

template <typename Unit>
CSVResult<Unit> BinaryReader::readUnit()
{
    quint8 bytes[sizeof(Unit)];
    // Bytes are fetched one at a time, so a unit may span a refill of the buffer.
    for (quint8& byte : bytes) {
        CSVResult<quint8> next = readByte(CSVError::Kind::stringEncodingMismatch);
        if (next.hasError())
            return next.error();
        byte = *next;
    }
    if (endian_ == Endian::unknown)
        return CSVError::Kind::stringEndianMismatch;
    Unit unit = 0;
    for (std::size_t i = 0; i < sizeof(Unit); ++i)
        unit = Unit(unit << 8 | bytes[endian_ == Endian::big ? i : sizeof(Unit) - 1 - i]);
    return unit;
}

CSVResult<quint16> BinaryReader::readUInt16() { return readUnit<quint16>(); }
CSVResult<quint32> BinaryReader::readUInt32() { return readUnit<quint32>(); }

CSVResult<CSVReader> CSVReader::fromStream(std::unique_ptr<InputStream> stream, Configuration configuration)
{
    // Assumes UTF-8 with no requested byte order, so any byte-order mark is accepted.
    return fromStream(std::move(stream), Codec::utf8, Endian::unknown, std::move(configuration));
}

CSVResult<CSVReader> CSVReader::fromStream(std::unique_ptr<InputStream> stream, Codec codec, Endian endian,
                                           Configuration configuration)
{
    CSVResult<std::shared_ptr<BinaryReader>> bytes =
        BinaryReader::create(std::move(stream), codec == Codec::utf8 ? Endian::unknown : endian, true);
    if (bytes.hasError())
        return bytes.error();
    // The CSV reader keeps this slot, so an error raised while decoding rows can still be seen
    // after next() has returned nothing.
    auto errorSlot = std::make_shared<std::optional<CSVError>>();
    std::unique_ptr<ScalarSource> scalars;
    switch (codec) {
    case Codec::utf8:
        scalars = scalarsOf<Utf8Decoder>(bytes.take(), errorSlot);
        break;
    case Codec::utf16:
        scalars = scalarsOf<Utf16Decoder>(bytes.take(), errorSlot);
        break;
    case Codec::utf32:
        scalars = scalarsOf<Utf32Decoder>(bytes.take(), errorSlot);
        break;
    }
    return fromSource(std::move(scalars), std::move(configuration), std::move(errorSlot));
}

} // namespace quillery::csv
