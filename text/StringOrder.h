#pragma once

#include <QString>

namespace quillery {

// The plain string order of the app: both texts in canonical composed form (NFC), then compared
// Unicode scalar by scalar. Case-sensitive and independent of the locale, so "Z" < "a".
// Negative, zero or positive like strcmp.
int compareUnicodeScalars(const QString& a, const QString& b);

} // namespace quillery
