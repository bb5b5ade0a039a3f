#pragma once

#include <QString>

namespace quillery {

// The shortest text that reads back as the same double, in the form the app shows numbers:
// zero and magnitudes from 1e-4 up to (not including) 1e16 in plain notation with at least one
// fraction digit ("1.5", "4.0", "0.0001", "-0.0"), others with an exponent that has a sign and at
// least two digits ("1e+300", "1e-05", "1.5e+16"); "inf", "-inf" and "nan".
QString shortestDoubleText(double value);

} // namespace quillery
