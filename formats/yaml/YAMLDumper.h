#pragma once

#include "base/Value.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillery::yaml {

// Writes a value as one YAML document: block style with two blanks per level and 80 columns, "\n"
// line breaks, no document markers or directives, non-ASCII characters as escapes in double quotes.
// Mapping keys come in ascending code-point order; null is "null", Bools "true"/"false", integers
// in decimal, doubles as formatDouble() writes them. A text that would read back as another type
// ("1", "true", "null", "", "2001-12-14", "<<") is quoted.
// Nothing on failure, with *error set to "YAML error: PROBLEM". Never throws; nothing here recurses
// with the value's nesting.
[[nodiscard]] std::optional<QByteArray> dumpDocument(const Value& value, QString* error = nullptr);

} // namespace quillery::yaml
