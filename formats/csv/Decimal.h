#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace quillery::csv {

// A decimal number of up to 38 significant digits and a power-of-ten exponent, kept exactly.
class Decimal {
public:
    static constexpr int kMaxDigits = 38;
    // The largest exponent magnitude read, before and after trailing zeros move into it.
    static constexpr int kMaxExponent = 10000;

    // Zero.
    Decimal() = default;

    // Reads an optional sign, digits with an optional full stop among or before them, and an
    // optional exponent ("e" or "E", an optional sign, digits): "-12.5", ".5", "3e-2". Nothing for
    // any other text (blanks, a comma, a missing digit), for more than 38 significant digits and
    // for an exponent beyond ±10000.
    static std::optional<Decimal> fromString(QStringView text);

    bool isNegative() const { return negative_; }
    // The significant digits without leading or trailing zeros; empty for zero.
    const QByteArray& significand() const { return digits_; }
    // The value is significand × 10^exponent.
    int exponent() const { return exponent_; }

    // Plain notation: "-12.5", "0.03", "1500", "0".
    QString toString() const;

    friend bool operator==(const Decimal&, const Decimal&) = default;

private:
    bool negative_ = false;
    QByteArray digits_;
    int exponent_ = 0;
};

} // namespace quillery::csv
