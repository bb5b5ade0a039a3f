#pragma once

#include <QString>

namespace quillery {

// The shortest text that reads back as the same double. Plain notation with at least one digit
// after the point for zero and for magnitudes from 1e-4 up to, not including, 1e16 ("4.0", "-3.0",
// "0.0001", "9007199254740992.0"); otherwise the shortest digits in exponent notation with a sign
// and at least two exponent digits ("1e-05", "1e+20", "1.2676506002282294e+30"). Infinities are
// "inf" and "-inf", negative zero "-0.0", and every NaN, whatever its sign bit, "nan".
QString shortestDoubleText(double value);

} // namespace quillery
