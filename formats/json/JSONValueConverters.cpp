/*
 * Walks a parsed JSON value recursively and rebuilds it as Dictionary, ValueList, qint64, double,
 * bool and text values. Numbers are narrowed to qint64 wherever the value is integral and fits, so
 * 2.0 and 2 both come out as the integer 2.
 */
#include "formats/json/JSONValueConverters.h"

#include "base/Logging.h"

#include <cmath>
#include <limits>

namespace quillery {

namespace {

// A double holds an exact 64-bit integer when it is integral and within [-2^63, 2^63).
std::optional<qint64> exactInteger(double d)
{
    // 2^63 is exact as a double, while the largest qint64 is not and rounds up to 2^63. So the
    // upper bound must be exclusive, and any value that passes converts without overflow.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (!std::isfinite(d) || std::trunc(d) != d || d < -kTwoTo63 || d >= kTwoTo63)
        return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace

Value encodableValue(const json::Json& value)
{
    using Type = json::Json::value_t;
    switch (value.type()) {
    case Type::object: {
        Dictionary mapping;
        for (auto it = value.begin(); it != value.end(); ++it)
            mapping.insert_or_assign(json::toText(it.key()), encodableValue(it.value()));
        return mapping;
    }
    case Type::array: {
        ValueList sequence;
        sequence.reserve(value.size());
        for (const json::Json& element : value)
            sequence.push_back(encodableValue(element));
        return sequence;
    }
    case Type::boolean:
        return value.get<bool>();
    case Type::number_integer:
        return qint64(value.get<std::int64_t>());
    case Type::number_unsigned: {
        const std::uint64_t u = value.get<std::uint64_t>();
        // Values up to 2^63 - 1 become integers; 2^64 - 1, for example, becomes the double
        // 18446744073709551616.
        if (u <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(u);
        return double(u);
    }
    case Type::number_float: {
        const double d = value.get<double>();
        if (const auto integer = exactInteger(d))
            return *integer;
        return d;
    }
    case Type::string:
        return json::toText(value.get_ref<const std::string&>());
    case Type::null:
    case Type::binary:
    case Type::discarded:
        break;
    }
    // Null, binary and discarded values all reach here and become the placeholder text.
    return QStringLiteral("<null>");
}

Dictionary encodableDictionary(const json::Json& object)
{
    Dictionary mapping;
    if (!object.is_object())
        return mapping;
    for (auto it = object.begin(); it != object.end(); ++it) {
        qCDebug(lcFormats).noquote() << QStringLiteral(">>>") + QLatin1StringView(it.value().type_name());
        mapping.insert_or_assign(json::toText(it.key()), encodableValue(it.value()));
    }
    return mapping;
}

} // namespace quillery
