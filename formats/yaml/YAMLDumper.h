#pragma once

#include "base/Json.h"
#include "base/Value.h"

#include <QByteArray>
#include <QByteArrayView>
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

// The same for parsed JSON, taken as the JSON value converters take it (null as the text "<null>",
// a double with an exact 64-bit integer value as that integer), except that integers beyond 64
// bits and exact numbers (json::ReadOptions::exactNumbers) are plain scalars of the digits they
// were written with.
[[nodiscard]] std::optional<QByteArray> dumpDocument(const json::Json& value, QString* error = nullptr);

// What dumpDocument(*json::parse(utf8, {.exactNumbers = true})) writes, as text, written from the
// reader's events: the elements of a top-level array (and of arrays in arrays) are written as each
// one ends, so memory grows with the largest of them and the output rather than with the whole
// value, and held values are compact (one buffer of scalar texts, 16 bytes a node).
// Nothing with *error empty when the text is not such JSON (*failure, when given, then says why, as
// json::parse() does); nothing with *error set as dumpDocument() sets it when the document cannot be
// written; nothing with passedLimit (and *error empty) when the document would be longer than the
// limit: writing stops there.
LimitedText<QString> dumpJsonText(QByteArrayView utf8, OutputLimit limit, QString* error = nullptr,
                                  json::ReadFailure* failure = nullptr);

} // namespace quillery::yaml
