#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

namespace quillery {

// Readers of a whole token as a number: each reads all of the text or nothing, with no blank
// skipped anywhere.

// An optional "+" or "-", then one or more ASCII digits "0"..."9" (no other digits, no
// separators), in range: "+42" → 42, "-0" → 0, "007" → 7; "", "+", "4 2", "٤٢" and "2147483648"
// give nothing.
std::optional<int32_t> readInt32(QStringView text);
std::optional<int64_t> readInt64(QStringView text);

// The floating-point reading of strtod in the "C" locale, whatever the process locale: an
// optional sign, then digits with an optional "." fraction and "e" exponent ("12.5", ".5", "5.",
// "1e3"), the hexadecimal form ("0x1A", "0x1p-3"), "inf", "infinity" or "nan", and the whole text
// must be read. Magnitudes beyond the double range read as an infinity, tiny ones as 0 or a
// subnormal, as strtod gives them. "1,5", " 5", "5 " and "" give nothing.
std::optional<double> readDouble(QStringView text);

} // namespace quillery
