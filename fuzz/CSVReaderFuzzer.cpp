// The CSV reader over a text (any UTF-16, lone surrogates included) with a drawn delimiter and
// drawn trimming and header settings. The reader over the text and the reader over its scalars
// must give the same rows; every field then goes through the row decoder's typed readings and the
// exact decimal reader, whose plain notation must read back to the same number.
//
// Input: one byte of settings (bit 0 trims, bit 1 asks for a header row, the rest picks the
// delimiter), then the text as UTF-16 code units.

#include "FuzzSupport.h"

#include "formats/csv/CSVReader.h"
#include "formats/csv/CSVRowDecoder.h"
#include "formats/csv/Decimal.h"

#include <QDateTime>
#include <QUrl>

#include <unicode/smpdtfmt.h>

#include <cstddef>
#include <cstdint>
#include <iterator>

using namespace quillery;
using namespace quillery::csv;

namespace {

// The text's scalars one by one; a lone surrogate is handed on as it is.
class TextScalars final : public ScalarSource {
public:
    explicit TextScalars(QString text) : text_(std::move(text)) {}

    std::optional<char32_t> next() override
    {
        if (position_ >= text_.size())
            return std::nullopt;
        const char16_t unit = text_[position_++].unicode();
        if (QChar::isHighSurrogate(unit) && position_ < text_.size() && text_[position_].isLowSurrogate())
            return QChar::surrogateToUcs4(unit, text_[position_++].unicode());
        return unit;
    }

private:
    QString text_;
    qsizetype position_ = 0;
};

char32_t delimiterOf(std::uint8_t choice)
{
    // Delimiters that are also line ends, quotes, blanks, beyond the BMP or a lone surrogate.
    static constexpr char32_t kDelimiters[] = {U',', U';', U'\t', U'\n', U'\r', U'"', U' ', U'\U0001F600', 0xD83D, U'|'};
    return kDelimiters[choice % std::size(kDelimiters)];
}

// A column by position.
struct Column {
    int index;

    QString stringValue() const { return QString::number(index); }
    std::optional<int> intValue() const { return index; }
    static std::optional<Column> fromStringValue(const QString&) { return std::nullopt; }
};

// Reads the field of the column as a T when it is there; a decoding error is an answer, not a
// finding.
template <typename T>
void readAs(KeyedContainer<Column>& fields, int index)
{
    try {
        (void)fields.decodeIfPresent<T>(Column{index});
    } catch (const DecodingError&) {
    }
}

// Reads the row's first fields as each typed value the decoder knows.
struct TypedRow {
    static TypedRow decode(Decoder& decoder)
    {
        KeyedContainer<Column> fields = decoder.container<Column>();
        for (int index = 0; index < 4; ++index) {
            readAs<bool>(fields, index);
            readAs<qint8>(fields, index);
            readAs<quint64>(fields, index);
            readAs<qint64>(fields, index);
            readAs<double>(fields, index);
            readAs<float>(fields, index);
            readAs<QDateTime>(fields, index);
            readAs<QByteArray>(fields, index);
            readAs<QUrl>(fields, index);
            readAs<Decimal>(fields, index);
        }
        return {};
    }
};

const CSVRowDecoder& decoderForRow(std::size_t row)
{
    static const std::vector<CSVRowDecoder> decoders = [] {
        std::vector<CSVRowDecoder> made;
        for (DateDecodingStrategy::Kind kind :
             {DateDecodingStrategy::Kind::deferredToDate, DateDecodingStrategy::Kind::secondsSince1970,
              DateDecodingStrategy::Kind::millisecondsSince1970, DateDecodingStrategy::Kind::iso8601}) {
            made.emplace_back().dateDecodingStrategy = DateDecodingStrategy(kind);
        }
        UErrorCode status = U_ZERO_ERROR;
        const icu::SimpleDateFormat format(icu::UnicodeString(u"yyyy-MM-dd HH:mm:ss"), icu::Locale::getUS(), status);
        if (U_FAILURE(status))
            fuzz::fail("cannot make the date format");
        made.emplace_back().dateDecodingStrategy = DateDecodingStrategy::formatted(format);
        return made;
    }();
    return decoders[row % decoders.size()];
}

void checkDecimal(const QString& field)
{
    const std::optional<Decimal> number = Decimal::fromString(field);
    if (!number)
        return;
    const QString plain = number->toString();
    if (Decimal::fromString(plain) != number)
        fuzz::fail("a decimal's plain notation reads as another number", field + QStringLiteral(" -> ") + plain);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    CSVReader::Configuration configuration;
    configuration.trimFields = data[0] & 1;
    configuration.hasHeaderRow = data[0] & 2;
    configuration.delimiter = delimiterOf(data[0] >> 2);
    const QString text = fuzz::utf16Units(data + 1, size - 1);

    CSVResult<CSVReader> overText = CSVReader::fromString(text, configuration);
    CSVResult<CSVReader> overScalars = CSVReader::fromSource(std::make_unique<TextScalars>(text), configuration);
    if (overText.hasError() != overScalars.hasError())
        fuzz::fail("the readers over a text and over its scalars disagree on the header row", text);
    if (overText.hasError())
        return 0;
    if (overText->headerRow() != overScalars->headerRow())
        fuzz::fail("the readers over a text and over its scalars read different header rows", text);

    for (std::size_t row = 0;; ++row) {
        const std::optional<QStringList> fields = overText->readRow();
        if (fields != overScalars->readRow())
            fuzz::fail("the readers over a text and over its scalars read different rows", text);
        if (!fields)
            break;
        if (const std::optional<QStringList>& header = overText->headerRow(); header && !header->isEmpty())
            (void)(*overText)[header->back()];
        for (const QString& field : *fields)
            checkDecimal(field);
        (void)decoderForRow(row).decode<TypedRow>(*overText);
    }
    return 0;
}
