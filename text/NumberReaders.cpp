#include "text/NumberReaders.h"

#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace quillery {

namespace {

template <typename Integer>
std::optional<Integer> readInteger(QStringView text)
{
    qsizetype i = 0;
    const bool negative = !text.isEmpty() && text[0] == u'-';
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    // Accumulate towards the sign's side, so the most negative value needs no special case.
    using Limits = std::numeric_limits<Integer>;
    Integer value = 0;
    for (; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        const auto digit = Integer(unit - u'0');
        if (negative) {
            if (value < (Limits::min() + digit) / 10)
                return std::nullopt;
            value = Integer(value * 10 - digit);
        } else {
            if (value > (Limits::max() - digit) / 10)
                return std::nullopt;
            value = Integer(value * 10 + digit);
        }
    }
    return value;
}

locale_t cLocale()
{
    // Made once and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

std::optional<int32_t> readInt32(QStringView text) { return readInteger<int32_t>(text); }

std::optional<int64_t> readInt64(QStringView text) { return readInteger<int64_t>(text); }

std::optional<double> readDouble(QStringView text)
{
    // strtod skips leading blanks, which a whole-token reading must not.
    if (text.isEmpty() || text[0] == u' ' || (text[0] >= u'\t' && text[0] <= u'\r'))
        return std::nullopt;
    // Anything strtod reads is ASCII; a NUL would end its reading early and fail the whole-text test.
    char small[64];
    std::string large;
    char* ascii = small;
    if (text.size() >= qsizetype(sizeof small)) {
        large.resize(std::size_t(text.size()) + 1);
        ascii = large.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == 0 || unit >= 0x80)
            return std::nullopt;
        ascii[i] = char(unit);
    }
    ascii[text.size()] = '\0';
    const locale_t locale = cLocale();
    if (locale == locale_t(nullptr))
        return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(ascii, &end, locale);
    if (end != ascii + text.size())
        return std::nullopt;
    return value;
}

} // namespace quillery
