/*
 * Typed reads of a Value's variant and of dictionary keys. Each returns nullopt rather than
 * converting across kinds, with one exception: integers and whole doubles pass between the two
 * number types.
 */
#include "base/Value.h"

#include <cmath>

namespace quillery {

// Each converter only tests which alternative the variant holds, so no text is parsed: a string
// "true" or "42" gives nothing.
std::optional<bool> Value::toBool() const
{
    if (const bool* b = std::get_if<bool>(&storage_))
        return *b;
    return std::nullopt;
}

std::optional<qint64> Value::toInteger() const
{
    if (const qint64* i = std::get_if<qint64>(&storage_))
        return *i;
    // A double counts only when it is finite, whole and inside the qint64 range. For example, 3.0
    // gives 3, while 2.5, NaN and 1e19 give nothing.
    if (const double* d = std::get_if<double>(&storage_)) {
        // 2^63 is exactly representable; anything at or beyond it does not fit.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9223372036854775808.0 && *d < 9223372036854775808.0)
            return static_cast<qint64>(*d);
    }
    return std::nullopt;
}

std::optional<double> Value::toDouble() const
{
    if (const qint64* i = std::get_if<qint64>(&storage_))
        return static_cast<double>(*i);
    if (const double* d = std::get_if<double>(&storage_))
        return *d;
    return std::nullopt;
}

std::optional<QString> Value::toString() const
{
    if (const QString* s = std::get_if<QString>(&storage_))
        return *s;
    return std::nullopt;
}

namespace {
// One look-up in the sorted map, shared by the typed getters; a null pointer means the key is
// absent.
const Value* find(const Dictionary& dictionary, const QString& key)
{
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}
} // namespace

std::optional<QString> stringValue(const Dictionary& dictionary, const QString& key)
{
    const Value* v = find(dictionary, key);
    // Absence and a wrong type both end as nullopt, so callers cannot tell them apart.
    return v ? v->toString() : std::nullopt;
}

std::optional<bool> boolValue(const Dictionary& dictionary, const QString& key)
{
    const Value* v = find(dictionary, key);
    return v ? v->toBool() : std::nullopt;
}

std::optional<qint64> integerValue(const Dictionary& dictionary, const QString& key)
{
    const Value* v = find(dictionary, key);
    return v ? v->toInteger() : std::nullopt;
}

std::optional<double> doubleValue(const Dictionary& dictionary, const QString& key)
{
    const Value* v = find(dictionary, key);
    return v ? v->toDouble() : std::nullopt;
}

} // namespace quillery
