/*
 * Tests the number readers. readInt32 and readInt64 accept only an optional sign followed by ASCII
 * digits, within their type's range. readDouble must consume the whole token and read it as strtod
 * does in the C locale, including hexadecimal, exponents, infinity and NaN. It rejects surrounding
 * blanks, separators, non-ASCII digits and embedded NUL.
 */
#include "text/NumberReaders.h"
#include "tests/support/Utf16.h"

#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quillery;

namespace {

using quillery::test::u16;

} // namespace

TEST(NumberReaders, IntegersAreSignAndAsciiDigitsInRange)
{
    const std::pair<const char16_t*, std::optional<int64_t>> int32Cases[] = {
        {u"0", 0},
        {u"+42", 42},
        {u"-42", -42},
        {u"007", 7},
        {u"-0", 0},
        {u"2147483647", 2147483647},
        {u"-2147483648", -2147483648LL},
        {u"2147483648", std::nullopt},
        {u"-2147483649", std::nullopt},
        {u"99999999999999999999", std::nullopt},
        {u"", std::nullopt},
        {u"+", std::nullopt},
        {u"-", std::nullopt},
        {u"+-1", std::nullopt},
        {u" 4", std::nullopt},
        {u"4 ", std::nullopt},
        {u"1,000", std::nullopt},
        {u"1e3", std::nullopt},
        {u"\u0664\u0662", std::nullopt}, // Arabic-Indic digits
        {u"\uFF14", std::nullopt},       // a full-width digit
    };
    for (const auto& [text, expected] : int32Cases) {
        const std::optional<int32_t> read = readInt32(u16(text));
        // The table holds int64 values, so a read value is widened before comparing; a failed read
        // stays nullopt.
        EXPECT_EQ(read ? std::optional<int64_t>(*read) : std::nullopt, expected) << QString::fromUtf16(text).toStdString();
    }
    EXPECT_EQ(readInt64(u"2147483648"), 2147483648LL);
    EXPECT_EQ(readInt64(u"9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(readInt64(u"-9223372036854775808"), std::numeric_limits<int64_t>::min());
    // 2^63 is one past the int64 maximum and must fail rather than wrap.
    EXPECT_FALSE(readInt64(u"9223372036854775808"));
    EXPECT_FALSE(readInt64(u"-9223372036854775809"));
}

TEST(NumberReaders, DoublesReadTheWholeTokenLikeStrtodInTheCLocale)
{
    const std::pair<const char16_t*, double> readable[] = {
        {u"12.5", 12.5},   {u"-2.5678", -2.5678}, {u"+42", 42},     {u".5", 0.5},
        {u"5.", 5},        {u"1e3", 1000},        {u"1E-2", 0.01},  {u"0x1A", 26},
        {u"0x1p-3", 0.125}, {u"12345678901", 12345678901.0},
    };
    for (const auto& [text, expected] : readable)
        EXPECT_EQ(readDouble(u16(text)), expected) << QString::fromUtf16(text).toStdString();
    // Overflow gives infinity, as strtod does, rather than a failed read.
    EXPECT_EQ(readDouble(u"1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(readDouble(u"-inf"), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(*readDouble(u"nan")));

    const QString longNumber = QString(70, u'1') + QStringLiteral(".5");
    // 70 integer digits go past exact double precision, so the rounding is compared against strtod
    // itself.
    EXPECT_EQ(readDouble(longNumber), std::strtod(longNumber.toLatin1().constData(), nullptr));

    for (const char16_t* text : {u"", u" 5", u"\t5", u"5 ", u"1,5", u"1.2.3", u"12:30", u"e5", u"0x", u"\u0661",
                                 u"1\u00A0"})
        EXPECT_FALSE(readDouble(u16(text))) << QString::fromUtf16(text).toStdString();
    // The view is "5", NUL, "1". The NUL must not end the token early as it would in a C string,
    // so the whole view is rejected.
    EXPECT_FALSE(readDouble(QStringView(u"5\0" "1", 3)));
}
