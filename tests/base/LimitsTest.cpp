#include "base/Limits.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillery;

TEST(OutputLimit, SizesAreCheckedWithoutOverflow)
{
    const OutputLimit limit(kOutputLimit);
    EXPECT_TRUE(limit.fits(kOutputLimit));
    EXPECT_FALSE(limit.fits(kOutputLimit + 1));
    EXPECT_TRUE(limit.fits(0));

    struct Case {
        qint64 count, unitsEach, extra;
        bool fits;
    };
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
        EXPECT_EQ(limit.fits(c.count, c.unitsEach, c.extra), c.fits) << c.count << " x " << c.unitsEach << " + " << c.extra;
}

// What a writer that goes on behind a text may still add, also when the text is already past it.
TEST(OutputLimit, WhatIsLeftBehindAText)
{
    const OutputLimit limit(10);
    EXPECT_TRUE(limit.fitsMore(7, 3));
    EXPECT_FALSE(limit.fitsMore(7, 4));
    EXPECT_EQ(limit.after(7).units(), 3);
    EXPECT_EQ(limit.after(12).units(), 0);
    EXPECT_EQ(OutputLimit(-1).units(), 0);
    EXPECT_TRUE(OutputLimit::none().fitsMore(kOutputLimit, std::numeric_limits<qsizetype>::max() - kOutputLimit));
}
