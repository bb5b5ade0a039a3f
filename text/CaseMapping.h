#pragma once

#include <QString>

namespace quillery {

// Full Unicode case mapping in the root locale (ICU), so results do not depend on the user's
// language: "STRASSE" and "Straße" upper-case alike, "İ" lower-cases to "i̇". The mapped text can
// be longer or shorter than the input.

QString lowerCased(const QString& text);
QString upperCased(const QString& text);

} // namespace quillery
