/*
 * Checks shortestDoubleText against a table of doubles. Whole values below 1e16 keep a trailing
 * ".0", including -0.0. Values from 1e16 up, and values below 1e-4, switch to exponent form with
 * at least two exponent digits. Infinities and NaNs print as "inf", "-inf" and "nan".
 */
#include "text/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillery;

TEST(NumberText, ShortestDoubleText)
{
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {1.5, "1.5"},
        {4.0, "4.0"},
        {-2.0, "-2.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.25e-7, "1.25e-07"},
        {1234567.125, "1234567.125"},
        {9999999999999998.0, "9999999999999998.0"},
        {9007199254740992.0, "9007199254740992.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {0x1p100, "1.2676506002282294e+30"},
        {1e300, "1e+300"},
        {-1e300, "-1e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
        // x86's default NaN has its sign bit set; it still prints without a sign.
        {-std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    // Each failure message carries the row's expected text, so a failing row names itself.
    for (const auto& c : cases)
        EXPECT_EQ(shortestDoubleText(c.value), QLatin1StringView(c.expected)) << c.expected;
}
