/*
 * Parses decimal text into a sign, a significand with no leading or trailing zeros, and a
 * power-of-ten exponent, and prints that back in plain notation. Zero is kept as an empty
 * significand with no sign.
 */
#include "formats/csv/Decimal.h"

namespace quillery::csv {

namespace {

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

std::optional<Decimal> Decimal::fromString(QStringView text)
{
    qsizetype i = 0;
    const qsizetype size = text.size();
    bool negative = false;
    if (i < size && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';

    QByteArray digits;
    int exponent = 0;
    bool sawDigit = false;
    bool sawPoint = false;
    for (; i < size; ++i) {
        const QChar c = text[i];
        if (c == u'.' && !sawPoint) {
            sawPoint = true;
            continue;
        }
        if (!isAsciiDigit(c))
            break;
        sawDigit = true;
        // Leading zeros add no digit, but after the point they still lower the exponent: "0.03"
        // gives digits 3 and exponent -2.
        if (c == u'0' && digits.isEmpty()) {
            // A leading zero only moves the point.
            if (sawPoint)
                --exponent;
            continue;
        }
        digits += char(c.unicode());
        if (sawPoint)
            --exponent;
    }
    if (!sawDigit)
        return std::nullopt;

    if (i < size && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < size && (text[i] == u'+' || text[i] == u'-'))
            negativeExponent = text[i++] == u'-';
        // An exponent marker with no digits, as in "1e" or "1e+", is rejected.
        if (i == size)
            return std::nullopt;
        int value = 0;
        for (; i < size && isAsciiDigit(text[i]); ++i) {
            value = value * 10 + (text[i].unicode() - u'0');
            // Checking inside the loop keeps value from overflowing int on a long run of exponent
            // digits.
            if (value > kMaxExponent)
                return std::nullopt;
        }
        exponent += negativeExponent ? -value : value;
    }
    if (i != size)
        return std::nullopt;

    // Trailing zeros of the significand go into the exponent.
    qsizetype end = digits.size();
    while (end > 0 && digits[end - 1] == '0')
        --end;
    // For example, "-12.50e1" reads digits 1250 with exponent -2, which becomes -1 after e1;
    // stripping the zero gives 125 with exponent 0.
    exponent += int(digits.size() - end);
    digits.truncate(end);
    if (digits.size() > kMaxDigits || (!digits.isEmpty() && (exponent > kMaxExponent || exponent < -kMaxExponent)))
        return std::nullopt;

    Decimal result;
    // Zero keeps the default empty significand and drops the sign, so "-0" equals "0".
    if (!digits.isEmpty()) {
        result.negative_ = negative;
        result.digits_ = std::move(digits);
        result.exponent_ = exponent;
    }
    return result;
}

QString Decimal::toString() const
{
    if (digits_.isEmpty())
        return QStringLiteral("0");
    QString text;
    if (negative_)
        text += u'-';
    const QString digits = QString::fromLatin1(digits_);
    // 15 with exponent 2 prints "1500", 125 with -1 prints "12.5", and 3 with -2 takes the last
    // branch and prints "0.03".
    if (exponent_ >= 0) {
        text += digits;
        text += QString(exponent_, u'0');
    } else if (-exponent_ < digits.size()) {
        const qsizetype point = digits.size() + exponent_;
        text += digits.left(point);
        text += u'.';
        text += digits.mid(point);
    } else {
        text += QStringLiteral("0.");
        text += QString(-exponent_ - digits.size(), u'0');
        text += digits;
    }
    return text;
}

} // namespace quillery::csv
