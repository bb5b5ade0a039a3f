/*
 * Turns the text fields of a CSVReader's current row into typed values, and holds the strategies
 * that change how booleans, data, nulls and dates are read. Decoder finds a field by the last key
 * of its coding path: an integer key is a position in the row, a string key a header column name.
 * Numbers are parsed by hand or by the C library under the C locale, dates by the chosen
 * DateDecodingStrategy, data as strict Base64 unless a custom function is set. Every failure
 * throws a DecodingError that carries the coding path, so the caller sees where decoding stopped.
 */
#include "formats/csv/CSVRowDecoder.h"

#include "base/Base64.h"

#include <unicode/smpdtfmt.h>

#include <QTimeZone>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <locale.h>
#include <mutex>

namespace quillery::csv {

namespace {

// The C locale, for number parsing that ignores the process's locale.
locale_t cLocale()
{
    // Built once on the first call and kept for the whole process; with it strtod_l always takes
    // '.' as the decimal point, whatever setlocale has set.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// The text as ASCII for the C library; nothing when it holds anything else (which no number
// conversion would take).
std::optional<QByteArray> asciiText(const QString& text)
{
    for (QChar c : text) {
        // A NUL would end the C string early, so it is rejected here along with every non-ASCII
        // unit.
        if (c.unicode() >= 0x80 || c.unicode() == 0)
            return std::nullopt;
    }
    return text.toLatin1();
}

bool startsWithBlank(const QByteArray& text)
{
    // Empty text maps to 'x', a non-blank, so no separate size test is needed.
    const char c = text.isEmpty() ? 'x' : text[0];
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <typename Float, typename Convert>
std::optional<Float> parseFloating(const QString& text, Convert convert)
{
    const std::optional<QByteArray> ascii = asciiText(text);
    // strtod would skip leading blanks and accept " 1.5", so they are refused here. The empty
    // check is needed too: with nothing consumed, end would equal the start, which for an empty
    // text is also its end, and 0 would come back.
    if (!ascii || ascii->isEmpty() || startsWithBlank(*ascii))
        return std::nullopt;
    char* end = nullptr;
    const Float value = convert(ascii->constData(), &end, cLocale());
    // The whole text must be consumed: "1.5x" stops at 'x', leaving end at 3 of 4.
    if (end != ascii->constData() + ascii->size())
        return std::nullopt;
    return value;
}

// Also takes whatever strtod accepts, such as "inf", "nan" and hexadecimal forms like "0x1p3".
std::optional<double> parseDouble(const QString& text) { return parseFloating<double>(text, strtod_l); }

// The digits of a whole-number text: the sign and the magnitude; nothing when it is not an optional
// sign and ASCII digits, or exceeds 64 bits.
std::optional<std::pair<bool, quint64>> parseWholeNumber(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    // At most one sign; "-" alone fails below, and "+-1" fails at '-' in the digit loop.
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    if (i == text.size())
        return std::nullopt;
    quint64 magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c - u'0';
        // This is magnitude * 10 + digit <= max, rearranged so it cannot overflow. With max
        // 18446744073709551615 and magnitude 1844674407370955161, digit 5 passes but digit 6
        // fails.
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // "-0" gives (true, 0); the converters decide what a negative zero means.
    return std::pair(negative, magnitude);
}

// The caller must have checked that from + count is within text. ok is only ever set to false, so
// several calls can share one flag and a single bad digit sticks.
int parseDigits(QStringView text, qsizetype from, qsizetype count, bool* ok)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            *ok = false;
            return 0;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "YYYY-MM-DDTHH:MM:SS" and "Z" or "+HH:MM" / "-HH:MM": the internet date-and-time form, without
// fractional seconds or leap seconds.
std::optional<QDateTime> parseInternetDateTime(QStringView text)
{
    // 20 is "YYYY-MM-DDTHH:MM:SSZ" and 25 ends in "+HH:MM"; the length is fixed first so every
    // index below is in range.
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    const auto at = [&](qsizetype i, char16_t c) { return text[i] == QChar(c); };
    if (!at(4, u'-') || !at(7, u'-') || !at(10, u'T') || !at(13, u':') || !at(16, u':'))
        return std::nullopt;
    bool ok = true;
    const int year = parseDigits(text, 0, 4, &ok);
    const int month = parseDigits(text, 5, 2, &ok);
    const int day = parseDigits(text, 8, 2, &ok);
    const int hour = parseDigits(text, 11, 2, &ok);
    const int minute = parseDigits(text, 14, 2, &ok);
    const int second = parseDigits(text, 17, 2, &ok);
    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (!at(19, u'Z'))
            return std::nullopt;
    } else {
        if ((!at(19, u'+') && !at(19, u'-')) || !at(22, u':'))
            return std::nullopt;
        const int offsetHours = parseDigits(text, 20, 2, &ok);
        const int offsetMinutes = parseDigits(text, 23, 2, &ok);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // The sign applies to the whole offset: "-05:30" gives (5 * 60 + 30) * 60 * -1 = -19800
        // seconds.
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60 * (at(19, u'-') ? -1 : 1);
    }
    if (!ok)
        return std::nullopt;
    // QDate and QTime reject month 13, day 30 of February, hour 24 and second 60.
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Converted to UTC: "T10:00:00-05:30" becomes 15:30:00 UTC.
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
}

// A point in time from seconds after an epoch, to the millisecond; nothing beyond what a date holds.
std::optional<QDateTime> dateAfter(qint64 epochSecondsSince1970, double seconds)
{
    // Within ±2^53 ms every millisecond count is exact and QDateTime holds it.
    constexpr double kLimit = 9007199254740992.0;
    // The epoch offset is added before scaling, and the result is rounded to the nearest
    // millisecond; NaN or infinite seconds fail the isfinite test.
    const double milliseconds = std::round((double(epochSecondsSince1970) + seconds) * 1000.0);
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) >= kLimit)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), QTimeZone::utc());
}

// Seconds from 1970 to 2001: 11323 days of 86400 seconds each. Used as the epoch for
// deferredToDate.
constexpr qint64 kSecondsFrom1970To2001 = 978307200;

} // namespace

// what_ is built from the member debugDescription_, since the parameter has already been moved
// from; this needs debugDescription_ to be initialised first.
DecodingError::DecodingError(Kind kind, std::vector<CodingPathKey> codingPath, QString debugDescription,
                             std::optional<CodingPathKey> key, QString typeName)
    : kind_(kind),
      codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)),
      key_(std::move(key)),
      typeName_(std::move(typeName)),
      what_(debugDescription_.toUtf8())
{
}

// Once a function is set, function() is non-empty and the converter uses it in place of the
// built-in parsing.
BoolDecodingStrategy BoolDecodingStrategy::custom(std::function<bool(const QString&)> convert)
{
    BoolDecodingStrategy strategy;
    strategy.convert_ = std::move(convert);
    return strategy;
}

DataDecodingStrategy DataDecodingStrategy::custom(std::function<QByteArray(const QString&)> convert)
{
    DataDecodingStrategy strategy;
    strategy.convert_ = std::move(convert);
    return strategy;
}

NilDecodingStrategy NilDecodingStrategy::custom(std::function<bool(const QString&)> isNull)
{
    NilDecodingStrategy strategy;
    strategy.isNull_ = std::move(isNull);
    return strategy;
}

// A strict copy of a date format; parsing is serialised, since ICU formats are not thread-safe.
class DateDecodingStrategy::Format {
public:
    // The clone leaves the caller's format free to change or be destroyed. Turning off leniency on
    // the copy makes values out of range, such as month 13, fail instead of rolling over.
    explicit Format(const icu::SimpleDateFormat& format) : format_(format.clone())
    {
        format_->setLenient(false);
    }

    std::optional<QDateTime> parse(const QString& text) const
    {
        // A read-only UnicodeString that aliases the QString's UTF-16 buffer without copying; text
        // outlives it within this call.
        const icu::UnicodeString unicodeText(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
        icu::ParsePosition position(0);
        // Copies of the strategy share this Format through a shared_ptr, so parse calls on one
        // format are serialised.
        std::lock_guard lock(mutex_);
        const UDate date = format_->parse(unicodeText, position);
        // Fails unless the whole text was consumed. UDate holds milliseconds since 1970 as a
        // double, truncated by the cast.
        if (position.getErrorIndex() >= 0 || position.getIndex() != unicodeText.length())
            return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(qint64(date), QTimeZone::utc());
    }

private:
    std::unique_ptr<icu::SimpleDateFormat> format_;
    mutable std::mutex mutex_;
};

DateDecodingStrategy::DateDecodingStrategy(Kind kind) : kind_(kind) {}

DateDecodingStrategy DateDecodingStrategy::formatted(const icu::SimpleDateFormat& format)
{
    DateDecodingStrategy strategy(Kind::formatted);
    // Shared, so that copies of the strategy use one Format and one mutex.
    strategy.format_ = std::make_shared<Format>(format);
    return strategy;
}

DateDecodingStrategy DateDecodingStrategy::custom(std::function<QDateTime(const QString&)> convert)
{
    DateDecodingStrategy strategy(Kind::custom);
    strategy.convert_ = std::move(convert);
    return strategy;
}

std::optional<QDateTime> DateDecodingStrategy::parseFormatted(const QString& text) const
{
    // Only formatted() sets format_; any other strategy gives nothing here.
    if (!format_)
        return std::nullopt;
    return format_->parse(text);
}

void Decoder::unkeyedContainer() const
{
    // Always throws: a CSV field has no nested list to hand out.
    throw DecodingError(DecodingError::Kind::valueNotFound, codingPath_,
                        QStringLiteral("Cannot get unkeyed decoding container -- found null value instead."),
                        std::nullopt, QStringLiteral("UnkeyedDecodingContainer"));
}

bool Decoder::decodeNil() const
{
    const std::optional<QString> text = currentValue();
    // A field that is absent (empty coding path, no row, unknown column) counts as null, as does
    // any text the nil strategy calls null.
    return !text || options_.nilDecodingStrategy.isNull(*text);
}

bool Decoder::contains(const CodingPathKey& key) const
{
    const std::optional<QStringList>& row = reader_.currentRow();
    if (!row)
        return false;
    // An integer key is a position in the row; a string key must name a header column, however
    // long the row is.
    if (key.intValue)
        return *key.intValue >= 0 && *key.intValue < row->size();
    return reader_.columnIndex(key.stringValue).has_value();
}

QString Decoder::fieldOf(const CodingPathKey& key, const QString& description) const
{
    if (!contains(key)) {
        throw DecodingError(DecodingError::Kind::keyNotFound, codingPath_,
                            QStringLiteral("No value associated with key %1 (\"%2\").").arg(description, key.stringValue),
                            key);
    }
    // contains() has already passed, so the position is in range; a named column past the row's
    // end gives the empty text.
    if (key.intValue)
        return reader_.currentRow()->at(*key.intValue);
    return reader_[key.stringValue].value_or(QString());
}

std::optional<QString> Decoder::currentValue() const
{
    if (codingPath_.empty())
        return std::nullopt;
    const CodingPathKey& key = codingPath_.back();
    if (!contains(key))
        return std::nullopt;
    // contains() was checked just above, so fieldOf does not throw here.
    return fieldOf(key, QString());
}

std::vector<QString> Decoder::headerNames() const
{
    const std::optional<QStringList>& header = reader_.headerRow();
    if (!header)
        return {};
    return std::vector<QString>(header->begin(), header->end());
}

bool Decoder::convertBool(const QString& text) const
{
    if (const auto& convert = options_.boolDecodingStrategy.function())
        return convert(text);
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    // throwTypeMismatch always throws, so this function never falls off its end.
    throwTypeMismatch(QStringLiteral("Bool"), text);
}

qint64 Decoder::convertSigned(const QString& text, qint64 min, qint64 max, const QString& typeName) const
{
    const auto number = parseWholeNumber(text);
    if (number) {
        const auto [negative, magnitude] = *number;
        if (!negative && magnitude <= quint64(max))
            return qint64(magnitude);
        // -min as unsigned, without overflowing.
        if (negative && magnitude <= quint64(-(min + 1)) + 1)
            return magnitude == 0 ? 0 : -qint64(magnitude - 1) - 1;
    }
    throwTypeMismatch(typeName, text);
}

quint64 Decoder::convertUnsigned(const QString& text, quint64 max, const QString& typeName) const
{
    const auto number = parseWholeNumber(text);
    // "-0" is accepted as 0; every other negative is a mismatch.
    if (number && number->second <= max && (!number->first || number->second == 0))
        return number->second;
    throwTypeMismatch(typeName, text);
}

double Decoder::convertDouble(const QString& text) const
{
    if (const std::optional<double> value = parseDouble(text))
        return *value;
    throwTypeMismatch(QStringLiteral("Double"), text);
}

float Decoder::convertFloat(const QString& text) const
{
    // strtof rounds the text to float once, rather than going through a double.
    if (const std::optional<float> value = parseFloating<float>(text, strtof_l))
        return *value;
    throwTypeMismatch(QStringLiteral("Float"), text);
}

QDateTime Decoder::convertDate(const QString& text)
{
    const DateDecodingStrategy& strategy = options_.dateDecodingStrategy;
    switch (strategy.kind()) {
    case DateDecodingStrategy::Kind::formatted:
        if (std::optional<QDateTime> date = strategy.parseFormatted(text))
            return *date;
        throwDataCorrupted(QStringLiteral("Date string does not match format expected by formatter."));
    case DateDecodingStrategy::Kind::custom:
        return strategy.function()(text);
    case DateDecodingStrategy::Kind::deferredToDate: {
        // Decodes the current value through the generic double path, then counts the result from
        // 2001 rather than 1970.
        const double seconds = decode<double>();
        if (std::optional<QDateTime> date = dateAfter(kSecondsFrom1970To2001, seconds))
            return *date;
        throwTypeMismatch(QStringLiteral("Double"), text);
    }
    case DateDecodingStrategy::Kind::secondsSince1970:
    case DateDecodingStrategy::Kind::millisecondsSince1970: {
        std::optional<double> seconds = parseDouble(text);
        // Milliseconds become seconds here and dateAfter scales back: "1500" gives 1.5 seconds,
        // then 1500 ms.
        if (seconds && strategy.kind() == DateDecodingStrategy::Kind::millisecondsSince1970)
            *seconds /= 1000.0;
        if (seconds) {
            if (std::optional<QDateTime> date = dateAfter(0, *seconds))
                return *date;
        }
        throwTypeMismatch(QStringLiteral("Double"), text);
    }
    case DateDecodingStrategy::Kind::iso8601:
        if (std::optional<QDateTime> date = parseInternetDateTime(text))
            return *date;
        throwDataCorrupted(QStringLiteral("Expected date string to be ISO8601-formatted."));
    }
    // Reached only for a kind outside the enumerators, since each case above returns or throws.
    throwDataCorrupted(QStringLiteral("Expected date string to be ISO8601-formatted."));
}

QByteArray Decoder::convertData(const QString& text) const
{
    if (const auto& convert = options_.dataDecodingStrategy.function())
        return convert(text);
    if (std::optional<QByteArray> bytes = decodeBase64Strictly(text))
        return std::move(*bytes);
    throwDataCorrupted(QStringLiteral("Encountered Data is not valid Base64."));
}

QUrl Decoder::convertUrl(const QString& text) const
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throwDataCorrupted(QStringLiteral("Invalid URL string."));
    return url;
}

Decimal Decoder::convertDecimal(const QString& text) const
{
    if (std::optional<Decimal> decimal = Decimal::fromString(text))
        return std::move(*decimal);
    throwDataCorrupted(QStringLiteral("Invalid Decimal string."));
}

void Decoder::throwNull(const QString& typeName, bool keyed) const
{
    const QString description = keyed ? QStringLiteral("Expected %1 value but found null instead.").arg(typeName)
                                      : QStringLiteral("Expected %1 but found null value instead.").arg(typeName);
    throw DecodingError(DecodingError::Kind::valueNotFound, codingPath_, description, std::nullopt, typeName);
}

void Decoder::throwTypeMismatch(const QString& typeName, const QString& text) const
{
    throw DecodingError(DecodingError::Kind::typeMismatch, codingPath_,
                        QStringLiteral("Expected to decode %1 but found %2 instead.").arg(typeName, text), std::nullopt,
                        typeName);
}

void Decoder::throwDataCorrupted(const QString& description) const
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, codingPath_, description);
}

QString Decoder::demangledName(const char* mangled)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, released by free through the unique_ptr. When it
    // fails, status is nonzero and the mangled name is used as it is.
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                         &std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    // Unqualified: the part after the last "::" outside template arguments.
    int depth = 0;
    qsizetype start = 0;
    // Keeps the text after the last "::" at template depth zero: "ns::Box<ns::Item>" gives start 4
    // and returns "Box<ns::Item>". The loop stops one short of the end because it reads name[i +
    // 1].
    for (qsizetype i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == u'<')
            ++depth;
        else if (name[i] == u'>')
            --depth;
        else if (depth == 0 && name[i] == u':' && name[i + 1] == u':')
            start = i + 2;
    }
    return name.mid(start);
}

} // namespace quillery::csv
