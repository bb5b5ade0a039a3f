/*
 * Reads typed values from text strictly: a boolean only from "true" or "false", an integer from an
 * optional sign and decimal digits checked against the bounds the caller gives, and a
 * floating-point number through C-locale conversion that must use up the whole text. Empty text
 * and leading white space are refused everywhere.
 */
#include "formats/xml/XMLTypedReadings.h"

#include <QByteArray>

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace quillery::xml {

namespace {

// The magnitude of "[+-]digits", and whether it was negative; nothing for anything else or a
// magnitude beyond 64 bits.
struct DecimalMagnitude {
    quint64 magnitude = 0;
    bool negative = false;
};

std::optional<DecimalMagnitude> readDecimal(QStringView text)
{
    DecimalMagnitude read;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        read.negative = text[i] == u'-';
        ++i;
    }
    // Empty text or a lone sign has no digits.
    if (i == text.size())
        return std::nullopt;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c - u'0';
        // Refuses a magnitude whose next step, magnitude * 10 + digit, would pass the largest
        // quint64.
        if (read.magnitude > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        read.magnitude = read.magnitude * 10 + digit;
    }
    return read;
}

locale_t cLocale()
{
    // Created once for the process, so "." is the decimal separator whatever locale the process
    // has set.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// strtod skips leading white space; the readings refuse it.
bool startsWithCWhiteSpace(QStringView text)
{
    const char16_t c = text.front().unicode();
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

template <typename Float, typename Convert>
std::optional<Float> readFloatingPoint(QStringView text, Convert convert)
{
    // The empty check comes first because startsWithCWhiteSpace reads text.front().
    if (text.isEmpty() || startsWithCWhiteSpace(text))
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    char* end = nullptr;
    const Float value = convert(utf8.constData(), &end, cLocale());
    // Trailing text is refused, so "1.5x" gives nothing.
    if (end != utf8.constData() + utf8.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<bool> readBool(QStringView text)
{
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

std::optional<qint64> readSignedInteger(QStringView text, qint64 min, qint64 max)
{
    const std::optional<DecimalMagnitude> read = readDecimal(text);
    if (!read)
        return std::nullopt;
    if (read->negative) {
        // -min as an unsigned magnitude, without overflowing.
        const quint64 limit = quint64(-(min + 1)) + 1;
        // With min = -128 the limit is 128: "-128" reads and "-129" fails.
        if (read->magnitude > limit)
            return std::nullopt;
        // Negates magnitude - 1 and then subtracts 1, because the magnitude of the smallest qint64
        // doesn't fit in a qint64; "-0" reads as 0.
        return read->magnitude == 0 ? 0 : qint64(-qint64(read->magnitude - 1) - 1);
    }
    if (read->magnitude > quint64(max))
        return std::nullopt;
    return qint64(read->magnitude);
}

std::optional<quint64> readUnsignedInteger(QStringView text, quint64 max)
{
    const std::optional<DecimalMagnitude> read = readDecimal(text);
    // "-0" reads as 0; any other negative number is refused.
    if (!read || read->magnitude > max || (read->negative && read->magnitude != 0))
        return std::nullopt;
    return read->magnitude;
}

std::optional<double> readDouble(QStringView text) { return readFloatingPoint<double>(text, strtod_l); }

std::optional<float> readFloat(QStringView text) { return readFloatingPoint<float>(text, strtof_l); }

} // namespace quillery::xml
