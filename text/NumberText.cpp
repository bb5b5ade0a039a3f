#include "text/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillery {

QString shortestDoubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    // Longest outputs: 17 significant digits with sign, point and "e+308"; or, in the plain
    // range, 16 integer digits or "0.0000" followed by 17 digits.
    char buffer[48];
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer - 2, value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    Q_ASSERT(error == std::errc());
    if (plain && std::find(buffer, end, '.') == end) {
        *end++ = '.';
        *end++ = '0';
    }
    return QString::fromLatin1(buffer, end - buffer);
}

} // namespace quillery
