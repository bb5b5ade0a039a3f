#pragma once

#include "base/Limits.h"


#include <QString>
#include <QStringView>

#include <optional>

namespace quillery {

// Percent encoding of the URL action, over UTF-8 bytes.

// Code points that are letters, marks or numbers of any script (L*, M*, N*), and "-._~/?", stay as
// they are; every other code point becomes "%" and two upper-case hexadecimal digits per UTF-8
// byte ("a b" → "a%20b", "é" stays). Nothing when the text holds a lone surrogate, or, with
// passedLimit, when the result would pass the limit (it is not built).
LimitedText<QString> percentEncoded(QStringView text, OutputLimit limit);

// Every "%" and two hexadecimal digits (either case) back to its byte, the bytes read as strict
// UTF-8; everything else, "+" included, stays. Nothing when a "%" lacks its two digits, when the
// bytes are not UTF-8, or when the text holds a lone surrogate.
[[nodiscard]] std::optional<QString> percentDecoded(QStringView text);

} // namespace quillery
