#pragma once

#include <QString>
#include <QStringView>

namespace quillery {

// The plain string order of the app: both texts in canonical composed form (NFC), then compared
// Unicode scalar by scalar. Case-sensitive and independent of the locale, so "Z" < "a".
// Negative, zero or positive like strcmp.
int compareUnicodeScalars(const QString& a, const QString& b);

// The texts compared code point by code point as they are, without normalising: unlike UTF-16
// unit order, U+E000...U+FFFF sort before the scalars beyond the BMP. A lone surrogate compares as
// its own value.
int compareCodePoints(QStringView a, QStringView b);

} // namespace quillery
