/*
 * Turns a double into its shortest round-trip text. std::to_chars in scientific form supplies the
 * digits and the exponent, which are then laid out in plain or exponent notation according to the
 * magnitude.
 */
#include "text/NumberText.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace quillery {

QString shortestDoubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // The shortest round-trip digits, as d.ddde±x.
    char buffer[32];
    // Without a precision, to_chars gives the shortest digits that read back as value, such as
    // "1.5e+03" for 1500.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, std::size_t(result.ptr - buffer));
    const std::size_t e = scientific.find('e');
    const bool negative = scientific.front() == '-';
    std::string digits;
    for (char c : scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.')
            digits += c;
    }
    int exponent = 0;
    // from_chars takes no leading "+", so it is skipped.
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'), scientific.data() + scientific.size(),
                    exponent);

    std::string text = negative ? "-" : "";
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-4 && magnitude < 1e16) {
        if (exponent >= 0) {
            const std::size_t integerDigits = std::size_t(exponent) + 1;
            // 1500 has digits "15" and exponent 3, so it needs four integer digits and two zeros
            // pad it to "1500.0"; 12.5 (digits "125", exponent 1) splits into "12.5".
            if (digits.size() <= integerDigits) {
                text += digits + std::string(integerDigits - digits.size(), '0') + ".0";
            } else {
                text += digits.substr(0, integerDigits) + '.' + digits.substr(integerDigits);
            }
        } else {
            // 0.00015 (digits "15", exponent -4) gets three zeros after the point: "0.00015".
            text += "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
        }
    } else {
        text += digits.substr(0, 1);
        if (digits.size() > 1)
            text += '.' + digits.substr(1);
        text += exponent < 0 ? "e-" : "e+";
        const int absolute = std::abs(exponent);
        // Exponents get at least two digits, so 1e-5 becomes "1e-05".
        if (absolute < 10)
            text += '0';
        text += std::to_string(absolute);
    }
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace quillery
