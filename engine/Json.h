#pragma once

#include "engine/Value.h"

#include <QByteArray>
#include <QByteArrayView>

#include <nlohmann/json.hpp>

#include <optional>

namespace quillery::json {

// JSON values keep the member order of the text they were read from.
using Json = nlohmann::ordered_json;

// Deeper nesting than this is refused rather than risking the stack.
inline constexpr int kMaxDepth = 512;

// Parses UTF-8 JSON text. Only an object or an array is accepted at the top level; white space
// around it is allowed. Nothing when the text is not such JSON or nests deeper than kMaxDepth.
// Never throws.
std::optional<Json> parse(QByteArrayView utf8);

struct WriteOptions {
    // Two blanks per level, one member or element per line, `"key" : value`.
    bool pretty = false;
    // Object keys in ascending code-point order instead of their stored order.
    bool sortedKeys = false;
};

// Writes JSON text in the layout the app prints everywhere: "/" escaped as "\/", quotes,
// backslashes and control characters escaped, other characters as raw UTF-8, no final line break.
// Integral doubles print without a fraction, others in their shortest round-trip form; empty
// containers print as "{}" and "[]". Nothing when the value holds NaN or an infinity.
std::optional<QByteArray> write(const Json& value, WriteOptions options = {});

// Conversions between stored dictionary values and JSON. Integers stay 64-bit integers, Bools stay
// Bools; an unsigned JSON number beyond the 64-bit signed range becomes a double.
Json toJson(const Value& value);
Value toValue(const Json& json);

} // namespace quillery::json
