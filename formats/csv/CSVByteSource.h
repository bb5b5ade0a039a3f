#pragma once

#include "base/Endian.h"
#include "formats/csv/CSVError.h"
#include "formats/csv/CSVReader.h"
#include "formats/csv/Streams.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The layers beneath the CSV reader's stream initialisers: a buffered byte reader that settles the
// byte order from a byte-order mark, iterators of 8-, 16- and 32-bit code units over it, and strict
// UTF-8, UTF-16 and UTF-32 decoders of scalars over those. None is safe for concurrent use.

namespace quillery::csv {

using ErrorHandler = std::function<void(const CSVError&)>;

// Reads an input stream in blocks of its buffer's size and hands out code units from the buffer.
class BinaryReader {
public:
    // The buffer size the CSV reader uses.
    static constexpr qsizetype kDefaultBufferSize = 65535;

    // Opens the stream when it is not open yet, reads until the buffer holds four bytes (or the
    // stream ends) and looks for a byte-order mark there. A mark is skipped and gives the byte order; it must agree with `endian`
    // unless that is unknown. Errors: cannotOpenFile, cannotReadFile (the first read fails),
    // stringEndianMismatch (the mark contradicts `endian`).
    static CSVResult<std::shared_ptr<BinaryReader>> create(std::unique_ptr<InputStream> stream, Endian endian,
                                                           bool closeOnDestruction,
                                                           qsizetype bufferSize = kDefaultBufferSize);
    ~BinaryReader();
    BinaryReader(const BinaryReader&) = delete;
    BinaryReader& operator=(const BinaryReader&) = delete;

    Endian endian() const { return endian_; }

    // A byte is buffered, a failed read waits to be reported, or the stream says a read may give some.
    bool hasBytesAvailable() const { return position_ < count_ || pendingError_ || stream_->hasBytesAvailable(); }

    // The next byte. A stream that ends although bytes were announced: cannotReadFile; a failing
    // read: streamErrorHasOccurred with the stream's error, or cannotReadFile when it has none.
    CSVResult<quint8> readUInt8()
    {
        if (position_ < count_)
            return buffer_[position_++];
        return readByteAfterRefill(CSVError::Kind::cannotReadFile);
    }
    // The next 16- or 32-bit unit in the reader's byte order. The stream ending inside the unit:
    // stringEncodingMismatch; no byte order settled: stringEndianMismatch, after the unit's bytes
    // were read. The bytes read before a failure stay consumed.
    CSVResult<quint16> readUInt16();
    CSVResult<quint32> readUInt32();

    // The byte-order mark at the start of the bytes: its byte order and length. FF FE 00 00 is a
    // UTF-32 little-endian mark, never a UTF-16 one.
    static std::optional<std::pair<Endian, int>> readBOM(const quint8* bytes, qsizetype length);

private:
    BinaryReader(std::unique_ptr<InputStream> stream, Endian endian, bool closeOnDestruction, qsizetype bufferSize);
    std::optional<CSVError> refill();
    // The error of a failed read: the stream's message, or cannotReadFile when it has none.
    CSVError streamError() const;
    CSVResult<quint8> readByteAfterRefill(CSVError::Kind whenExhausted);
    template <typename Unit>
    CSVResult<Unit> readUnit();
    CSVResult<quint8> readByte(CSVError::Kind whenExhausted)
    {
        if (position_ < count_)
            return buffer_[position_++];
        return readByteAfterRefill(whenExhausted);
    }

    std::unique_ptr<InputStream> stream_;
    Endian endian_;
    bool closeOnDestruction_;
    std::unique_ptr<quint8[]> buffer_;
    qsizetype capacity_;
    qsizetype count_ = 0;
    qsizetype position_ = 0;
    // A read that failed while the first bytes were gathered; the next refill reports it.
    std::optional<CSVError> pendingError_;
};

// Code units of one width from a shared BinaryReader. next() gives nothing when no byte is
// available, or after handing a read error to the error handler.
template <typename Unit>
class CodeUnitIterator {
public:
    explicit CodeUnitIterator(std::shared_ptr<BinaryReader> reader) : reader_(std::move(reader)) {}

    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }

    std::optional<Unit> next()
    {
        if (!reader_->hasBytesAvailable())
            return std::nullopt;
        CSVResult<Unit> unit = read();
        if (unit.hasError()) {
            if (errorHandler_)
                errorHandler_(unit.error());
            return std::nullopt;
        }
        return *unit;
    }

private:
    CSVResult<Unit> read()
    {
        if constexpr (sizeof(Unit) == 1)
            return reader_->readUInt8();
        else if constexpr (sizeof(Unit) == 2)
            return reader_->readUInt16();
        else
            return reader_->readUInt32();
    }

    std::shared_ptr<BinaryReader> reader_;
    ErrorHandler errorHandler_;
};

using UInt8Iterator = CodeUnitIterator<quint8>;
using UInt16Iterator = CodeUnitIterator<quint16>;
using UInt32Iterator = CodeUnitIterator<quint32>;

// One step of a decoder: a scalar, the end of the units, or an invalid sequence.
struct DecodedScalar {
    enum class Kind { scalar, end, error };
    Kind kind;
    char32_t scalar = 0;
};

// Strict decoders: no overlong forms, no surrogates, nothing past U+10FFFF, no sequence cut short
// by the end of the units.
struct Utf8Decoder {
    using Unit = quint8;
    template <typename Units>
    static DecodedScalar decode(Units& units);
};
struct Utf16Decoder {
    using Unit = quint16;
    template <typename Units>
    static DecodedScalar decode(Units& units);
};
struct Utf32Decoder {
    using Unit = quint32;
    template <typename Units>
    static DecodedScalar decode(Units& units);
};

// The scalars of a code-unit iterator. An invalid sequence hands unicodeDecoding to the error
// handler; from then on the iterator gives nothing, so no text after the fault is read.
template <typename Decoder>
class UnicodeIterator final : public ScalarSource {
public:
    using Units = CodeUnitIterator<typename Decoder::Unit>;

    explicit UnicodeIterator(Units input) : input_(std::move(input)) {}

    void setErrorHandler(ErrorHandler handler) { errorHandler_ = std::move(handler); }
    Units& input() { return input_; }

    std::optional<char32_t> next() override
    {
        if (failed_)
            return std::nullopt;
        const DecodedScalar result = Decoder::decode(input_);
        switch (result.kind) {
        case DecodedScalar::Kind::scalar:
            return result.scalar;
        case DecodedScalar::Kind::end:
            return std::nullopt;
        case DecodedScalar::Kind::error:
            break;
        }
        failed_ = true;
        if (errorHandler_)
            errorHandler_(CSVError::Kind::unicodeDecoding);
        return std::nullopt;
    }

private:
    Units input_;
    ErrorHandler errorHandler_;
    bool failed_ = false;
};

template <typename Units>
DecodedScalar Utf8Decoder::decode(Units& units)
{
    const std::optional<quint8> first = units.next();
    if (!first)
        return {DecodedScalar::Kind::end};
    const quint8 b0 = *first;
    if (b0 < 0x80)
        return {DecodedScalar::Kind::scalar, b0};
    int continuations;
    char32_t scalar;
    quint8 low = 0x80, high = 0xBF; // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        continuations = 1;
        scalar = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        continuations = 2;
        scalar = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        continuations = 3;
        scalar = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return {DecodedScalar::Kind::error};
    }
    for (int i = 0; i < continuations; ++i) {
        const std::optional<quint8> b = units.next();
        if (!b || *b < low || *b > high)
            return {DecodedScalar::Kind::error};
        scalar = (scalar << 6) | (*b & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {DecodedScalar::Kind::scalar, scalar};
}

template <typename Units>
DecodedScalar Utf16Decoder::decode(Units& units)
{
    const std::optional<quint16> first = units.next();
    if (!first)
        return {DecodedScalar::Kind::end};
    if (!QChar::isSurrogate(*first))
        return {DecodedScalar::Kind::scalar, *first};
    if (!QChar::isHighSurrogate(*first))
        return {DecodedScalar::Kind::error};
    const std::optional<quint16> second = units.next();
    if (!second || !QChar::isLowSurrogate(*second))
        return {DecodedScalar::Kind::error};
    return {DecodedScalar::Kind::scalar, QChar::surrogateToUcs4(*first, *second)};
}

template <typename Units>
DecodedScalar Utf32Decoder::decode(Units& units)
{
    const std::optional<quint32> unit = units.next();
    if (!unit)
        return {DecodedScalar::Kind::end};
    if (*unit > 0x10FFFF || (*unit >= 0xD800 && *unit <= 0xDFFF))
        return {DecodedScalar::Kind::error};
    return {DecodedScalar::Kind::scalar, *unit};
}

} // namespace quillery::csv
