/*
 * Checks fitsOutputLimit at both edges of kOutputLimit, and in its count × unitsEach + extra form
 * where the product or sum would overflow qint64. Then checks that unchangedOverOutputLimit hands
 * back a text sharing the input's storage.
 */
#include "text/OutputLimit.h"

#include <gtest/gtest.h>

using namespace quillery;

TEST(OutputLimit, SizesAreCheckedWithoutOverflow)
{
    EXPECT_TRUE(fitsOutputLimit(kOutputLimit));
    EXPECT_FALSE(fitsOutputLimit(kOutputLimit + 1));
    EXPECT_TRUE(fitsOutputLimit(0));

    struct Case {
        qint64 count, unitsEach, extra;
        bool fits;
    };
    // The rows imply a limit of 2^28 units: 2^27 copies of 2 units fit exactly, and one more unit
    // of either kind does not.
    const Case cases[] = {
        {1000000000000LL, 3, 0, false},        // 10^12 copies
        {1000000000000LL, 0, 5, true},         // of an empty text
        {qint64(1) << 27, 2, 0, true},
        {qint64(1) << 27, 2, 1, false},
        {(qint64(1) << 27) + 1, 2, 0, false},
        {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), 0, false},
        {-5, 100, 10, true},                   // negative counts count as none
        {5, -100, kOutputLimit + 1, false},
        {2, 10, std::numeric_limits<qint64>::max(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitsOutputLimit(c.count, c.unitsEach, c.extra), c.fits) << c.count << " x " << c.unitsEach << " + " << c.extra;

    const QString input = QString::fromUtf8("kept");
    // isSharedWith shows the short input was returned without a copy.
    EXPECT_TRUE(unchangedOverOutputLimit(input, "Repeat Text").isSharedWith(input));
}
