#include "engine/TextActionWithOptions.h"

#include <charconv>
#include <cmath>

namespace quillery {

double floatAsDecimalDouble(float value)
{
    if (!std::isfinite(value))
        return double(value);
    // Both conversions ignore the C locale's decimal separator.
    char digits[64];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof(digits), value);
    double widened = double(value);
    std::from_chars(digits, written.ptr, widened);
    return widened;
}

} // namespace quillery
