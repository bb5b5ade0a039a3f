#pragma once

#include <QString>

namespace quillery::csv {

// Delimiters typed by a user into an option. The two typed characters backslash and t always
// stand for the tab.

// For reading: the option's first scalar, or `whenEmpty`.
char32_t readingDelimiter(const QString& option, char32_t whenEmpty);

// For writing: the option's first user-perceived character, or ";" when the option is empty.
QString writingDelimiter(const QString& option);

} // namespace quillery::csv
