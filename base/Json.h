#pragma once

#include "base/Limits.h"
#include "base/Value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace quillery::json {

// JSON values keep the member order of the text they were read from.
using Json = nlohmann::ordered_json;

// Containers nested deeper than this are refused, both when reading and when writing, rather than
// risking the stack.
inline constexpr int kMaxDepth = 512;

struct ReadOptions {
    // Numbers that a 64-bit integer or a double would change are kept exactly as written (see
    // isExactNumber): integers beyond 64 bits, and numbers whose nearest double is zero although
    // they are not. For texts that are only laid out again.
    bool exactNumbers = false;
    // A \u escape of a lone surrogate, which JSON text may hold but is no character, is read as that
    // unit (held in its string in the three-byte form toText() gives back, and write() writes as
    // such an escape again) instead of refusing the text. For the app's own workflow texts, whose
    // texts keep every UTF-16 unit.
    bool loneSurrogates = false;
};

// Why a read gave nothing.
enum class ReadFailure {
    // The text is not such JSON (or could not be held).
    invalid,
    // Containers nest deeper than kMaxDepth: reading stopped there, at a limit of the reader rather
    // than at a fault of the text.
    tooDeep,
};

// Parses UTF-8 JSON text. Only an object or an array is accepted at the top level; white space
// around it is allowed. Integral numbers stay 64-bit integers (unsigned above the signed range),
// others become doubles ("-0" is the integer zero, "-0.0" a negative zero); numbers beyond the
// double range are refused. When a key repeats in an object, the member stays where the key first
// appeared and takes the last value. Time is linear in the text, also for objects with very many
// members.
// Nothing when the text is not such JSON or nests deeper than kMaxDepth; *failure (when given)
// then says which. Never throws.
std::optional<Json> parse(QByteArrayView utf8, ReadOptions options = {}, ReadFailure* failure = nullptr);
// The same for a text, in which a lone surrogate reads as U+FFFD.
std::optional<Json> parseText(const QString& text, ReadOptions options = {});

// The UTF-8 that parseText() reads for a text: a lone surrogate as U+FFFD.
QByteArray readableUtf8(const QString& text);

// The text of what write(*parse(utf8, options), {.pretty = true}, limit) gives, written straight
// from the reader's events: memory in proportion to the text, not to the value. When a key repeats
// in an object, whose layout needs the whole object first, the whole text goes through parse() and
// write() instead. Nothing when either would give nothing (*failure, when given, then says why the
// read did), or, with passedLimit, when the text would pass the limit. Never throws.
LimitedText<QString> writePrettyText(QByteArrayView utf8, ReadOptions options, OutputLimit limit,
                                     ReadFailure* failure = nullptr);

// Whether the value is a number kept as written (ReadOptions::exactNumbers). It is held as binary
// data of a subtype of its own, holding the number's ASCII text; write() prints that text.
bool isExactNumber(const Json& value);

struct WriteOptions {
    // Two blanks per level, one member or element per line, `"key" : value`.
    bool pretty = false;
    // Object keys in ascending code-point order instead of their stored order.
    bool sortedKeys = false;
    // "/" written as "\/".
    bool escapeSlashes = true;
};

// Writes JSON text in the layout the app prints everywhere: quotes, backslashes and control
// characters escaped (\b \f \n \r \t, others as \u00XX), other characters as raw UTF-8, a lone
// surrogate that toJson() or a read keeping them put in a string as its escape (\ud800), no final
// line break. Integral doubles within 2^53 print without a fraction (2.0 as 2), a negative zero as
// -0.0 (so that it reads back as itself), magnitudes beyond 2^53 always with an exponent (1e+20,
// 2.1844674407370955e+20: written out in full, their digits would read back as an integer, and
// beyond 64 bits as an exact number instead of a double), others in their shortest round-trip form
// (0.1, 1e-07); exact numbers as written; empty containers print as "{}" and "[]", also when
// pretty. Any value may stand at the top level.
// Nothing when the value holds NaN, an infinity or other binary data, or nests deeper than
// kMaxDepth. Never throws.
std::optional<QByteArray> write(const Json& value, WriteOptions options = {});
// The same held to a limit, counted in the UTF-16 units of the UTF-8 written: nothing, with
// passedLimit, when the text would be longer. Writing stops soon after passing it, so that what is
// held stays near it.
LimitedText<QByteArray> write(const Json& value, WriteOptions options, OutputLimit limit);

// Appends the text as a JSON string literal, escaped exactly as write() escapes strings: the quote,
// the backslash and control characters (\b \f \n \r \t, others as \u00XX), "/" as "\/" when asked;
// every other character as it is.
void appendStringLiteral(QByteArray& out, std::string_view utf8, bool escapeSlashes = true);
void appendStringLiteral(QString& out, QStringView text, bool escapeSlashes = true);

// The text of a JSON string's UTF-8, with the lone surrogates a read or toJson() kept in it. A
// leading U+FEFF is text here, kept: QString::fromUtf8 would take it for a byte order mark and
// drop it.
QString toText(std::string_view utf8);

// Conversions between stored dictionary values and JSON. Integers stay 64-bit integers, Bools stay
// Bools; an unsigned JSON number beyond the 64-bit signed range and an exact number become doubles.
// Texts keep every UTF-16 unit, lone surrogates too (see ReadOptions::loneSurrogates).
Json toJson(const Value& value);
Value toValue(const Json& json);

} // namespace quillery::json
