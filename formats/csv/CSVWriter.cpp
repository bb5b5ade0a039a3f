/*
 * Turns fields into delimited rows, encodes them as UTF-8, UTF-16 or UTF-32 and hands them to an
 * output stream. Each write() builds the separator and the field in the reused byte buffer, then
 * sends that buffer in one call. Two flags carry state between calls. isFirstRow_ keeps a line
 * break from coming before the very first field. isFirstField_, set again by beginNewRow(),
 * chooses between a line break and the delimiter. write() and appendField() quote by the same
 * needsQuotes() rule.
 */
#include "formats/csv/CSVWriter.h"

#include "base/Utf8.h"
#include "text/CharacterSets.h"

namespace quillery::csv {

CSVWriter::CSVWriter(std::shared_ptr<OutputStream> stream, Codec codec, Endian endian, Configuration configuration)
    : stream_(std::move(stream)), codec_(codec), endian_(endian), configuration_(std::move(configuration))
{
}

CSVWriter::CSVWriter(CSVWriter&& other) noexcept = default;
CSVWriter& CSVWriter::operator=(CSVWriter&& other) noexcept = default;

CSVWriter::~CSVWriter()
{
    if (stream_ && stream_->status() == StreamStatus::open)
        stream_->close();
}

CSVResult<CSVWriter> CSVWriter::create(std::shared_ptr<OutputStream> stream, const QString& delimiter, Newline newline)
{
    // Endian::unknown is passed for UTF-8, where encodeScalar() never reads the byte order.
    return create(std::move(stream), Codec::utf8, Endian::unknown, delimiter, newline);
}

CSVResult<CSVWriter> CSVWriter::create(std::shared_ptr<OutputStream> stream, Codec codec, Endian endian,
                                       const QString& delimiter, Newline newline)
{
    // A null stream, or one still not open after open(), gives cannotOpenFile; a stream already
    // closed is not reopened.
    if (!stream)
        return CSVError::Kind::cannotOpenFile;
    if (stream->status() == StreamStatus::notOpen)
        stream->open();
    if (stream->status() != StreamStatus::open)
        return CSVError::Kind::cannotOpenFile;
    Configuration configuration{delimiter, newline == Newline::crlf ? QStringLiteral("\r\n") : QStringLiteral("\n")};
    return CSVWriter(std::move(stream), codec, endian, std::move(configuration));
}

bool CSVWriter::needsQuotes(QStringView field, QStringView delimiter)
{
    if (field.isEmpty())
        return false;
    // A one-unit delimiter is checked inside the loop and a longer one is searched for after it;
    // an empty delimiter never forces quotes.
    const char16_t singleDelimiter = delimiter.size() == 1 ? delimiter[0].unicode() : 0;
    bool hasDigit = false;
    const qsizetype size = field.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = field[i].unicode();
        if (unit == u'"' || unit == u'\r' || unit == u'\n' || (singleDelimiter != 0 && unit == singleDelimiter))
            return true;
        if (hasDigit)
            continue;
        if (unit < 0x80) {
            hasDigit = unit >= u'0' && unit <= u'9';
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(field[i + 1].unicode())) {
            hasDigit = isDecimalDigit(QChar::surrogateToUcs4(unit, field[i + 1].unicode()));
        } else {
            hasDigit = isDecimalDigit(unit);
        }
    }
    if (singleDelimiter == 0 && !delimiter.isEmpty() && field.contains(delimiter))
        return true;
    // For example, "12" and "-3.5" stay bare, "abc" is quoted, and "" already returned false
    // above.
    return !hasDigit;
}

void CSVWriter::appendField(QString& out, QStringView field, QStringView delimiter, bool quoted)
{
    if (!quoted && !needsQuotes(field, delimiter)) {
        out += field;
        return;
    }
    out += u'"';
    qsizetype runStart = 0;
    // Each run up to and including a quote is copied, then one more quote is added, so a"b becomes
    // "a""b".
    for (qsizetype quote = field.indexOf(u'"'); quote >= 0; quote = field.indexOf(u'"', quote + 1)) {
        out += field.sliced(runStart, quote + 1 - runStart);
        out += u'"';
        runStart = quote + 1;
    }
    out += field.sliced(runStart);
    out += u'"';
}

void CSVWriter::encodeScalar(char32_t c)
{
    switch (codec_) {
    case Codec::utf8:
        appendUtf8(bytes_, c);
        return;
    case Codec::utf16: {
        const auto unit = [this](char16_t u) {
            if (endian_ == Endian::big) {
                bytes_ += char(u >> 8);
                bytes_ += char(u & 0xFF);
            } else {
                bytes_ += char(u & 0xFF);
                bytes_ += char(u >> 8);
            }
        };
        // Code points above U+FFFF go out as a surrogate pair: U+1F600 becomes D83D DE00, which is
        // bytes D8 3D DE 00 in big-endian order.
        if (c > 0xFFFF) {
            unit(QChar::highSurrogate(c));
            unit(QChar::lowSurrogate(c));
        } else {
            unit(char16_t(c));
        }
        return;
    }
    case Codec::utf32:
        for (int i = 0; i < 4; ++i) {
            // Big-endian order takes the bytes from shift 24 down to 0, and any other endian takes
            // them from 0 up.
            const int shift = endian_ == Endian::big ? 24 - 8 * i : 8 * i;
            bytes_ += char((c >> shift) & 0xFF);
        }
        return;
    }
}

void CSVWriter::encode(QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        // ASCII is copied as one byte only for UTF-8; the other codecs need every unit widened by
        // encodeScalar().
        if (unit < 0x80 && codec_ == Codec::utf8) {
            bytes_ += char(unit);
        } else if (!QChar::isSurrogate(unit)) {
            encodeScalar(unit);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            encodeScalar(QChar::surrogateToUcs4(unit, text[i + 1].unicode()));
            ++i;
        } else {
            // A lone surrogate is no scalar and has no encoding.
            encodeScalar(QChar::ReplacementCharacter);
        }
    }
}

std::optional<CSVError> CSVWriter::write(QStringView field, bool quoted)
{
    bytes_.clear();
    // The first field this writer ever writes gets no separator. A row's first field after that
    // gets the line break, and each later field gets the delimiter.
    if (isFirstRow_)
        isFirstRow_ = false;
    else if (isFirstField_)
        encode(configuration_.newline);
    if (isFirstField_)
        isFirstField_ = false;
    else
        encode(configuration_.delimiter);

    // This quotes the same way as appendField(), but encodes straight into the buffer, so lone
    // surrogates become U+FFFD.
    if (quoted || needsQuotes(field, configuration_.delimiter)) {
        encode(u"\"");
        qsizetype runStart = 0;
        for (qsizetype quote = field.indexOf(u'"'); quote >= 0; quote = field.indexOf(u'"', quote + 1)) {
            encode(field.sliced(runStart, quote + 1 - runStart));
            encode(u"\"");
            runStart = quote + 1;
        }
        encode(field.sliced(runStart));
        encode(u"\"");
    } else {
        encode(field);
    }

    // The separator and the field go out in one write, so a partial write is reported and not
    // retried.
    const qint64 taken = stream_->write(bytes_.data(), qint64(bytes_.size()));
    if (taken != qint64(bytes_.size()))
        return CSVError(CSVError::Kind::cannotWriteStream);
    return std::nullopt;
}

std::optional<CSVError> CSVWriter::writeRow(const QStringList& fields, const std::function<bool(qsizetype)>& quotedAt)
{
    beginNewRow();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // An empty quotedAt function quotes no field beyond those needsQuotes() demands.
        if (std::optional<CSVError> error = write(fields[i], quotedAt && quotedAt(i)))
            return error;
    }
    return std::nullopt;
}

} // namespace quillery::csv
