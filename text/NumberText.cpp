#include "text/NumberText.h"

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
    char buffer[40];
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 1e16);
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                            plain ? std::chars_format::fixed : std::chars_format::scientific);
    Q_ASSERT(error == std::errc());
    QString text = QString::fromLatin1(buffer, end - buffer);
    if (plain && !text.contains(u'.'))
        text += QLatin1StringView(".0");
    return text;
}

} // namespace quillery
