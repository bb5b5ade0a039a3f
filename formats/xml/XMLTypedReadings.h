#pragma once

#include <QString>
#include <QStringView>

#include <concepts>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillery::xml {

// Why a required reading of the model found nothing. The case names are the model's own
// spellings, which callers match on.
struct XMLError {
    enum class Kind {
        subscriptFailue,
        initFailue,
        wrongChain, // never raised
    };
    Kind kind;
    QString message;
};

// A value a caller required, or the error saying why there is none.
template <typename T>
class [[nodiscard]] Required {
public:
    Required(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Required(XMLError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool hasError() const { return state_.index() == 1; }
    // Only without an error.
    const T& value() const { return std::get<0>(state_); }
    // Only with an error.
    const XMLError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, XMLError> state_;
};

// The value types of the typed readings.
template <typename T>
concept XMLReadableValue = std::same_as<T, bool> || std::same_as<T, float> || std::same_as<T, double> ||
                           (std::integral<T> && sizeof(T) <= 8 && !std::same_as<T, char> &&
                            !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
                            !std::same_as<T, char16_t> && !std::same_as<T, char32_t>);

// The reading rules, one per kind of value type:
//   Bool: exactly "true" or "false".
//   Integers: decimal, an optional "+" or "-" and one or more ASCII digits, nothing else, within
//   the type's range.
//   Float and Double: the whole text is one floating-point literal as strtod reads it in the C
//   locale; a text that starts with white space is refused, although strtod would skip it.
std::optional<bool> readBool(QStringView text);
std::optional<qint64> readSignedInteger(QStringView text, qint64 min, qint64 max);
std::optional<quint64> readUnsignedInteger(QStringView text, quint64 max);
std::optional<double> readDouble(QStringView text);
std::optional<float> readFloat(QStringView text);

template <XMLReadableValue T>
std::optional<T> readValue(QStringView text)
{
    if constexpr (std::same_as<T, bool>) {
        return readBool(text);
    } else if constexpr (std::same_as<T, double>) {
        return readDouble(text);
    } else if constexpr (std::same_as<T, float>) {
        return readFloat(text);
    } else if constexpr (std::is_signed_v<T>) {
        const auto read = readSignedInteger(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
        return read ? std::optional<T>(T(*read)) : std::nullopt;
    } else {
        const auto read = readUnsignedInteger(text, std::numeric_limits<T>::max());
        return read ? std::optional<T>(T(*read)) : std::nullopt;
    }
}

// An enumeration that enumValue() and requireEnumValue() can read declares its bare type name
// and the raw value of each case, text (UTF-8) or integer, by specialising this trait:
//
//   template <> struct XMLEnumTraits<Fruit> {
//       static constexpr std::string_view typeName = "Fruit";
//       static constexpr std::pair<Fruit, std::string_view> cases[] = {{Fruit::apple, "apple"}};
//   };
template <typename E>
struct XMLEnumTraits;

template <typename E>
using XMLEnumRawType = std::remove_cvref_t<decltype(std::begin(XMLEnumTraits<E>::cases)->second)>;

// The typed readings of anything that provides an optional text through text(): a node (its
// value) and a lookup result.
template <typename Provider>
class StringProvider {
public:
    QString textOrEmpty() const { return provided().value_or(QString()); }

    // Nothing when there is no text or it does not read as a T.
    template <XMLReadableValue T>
    std::optional<T> parsedValue() const
    {
        const std::optional<QString> text = provided();
        return text ? readValue<T>(*text) : std::nullopt;
    }

    // False or zero where parsedValue() gives nothing.
    template <XMLReadableValue T>
    T parsedValueOrDefault() const
    {
        return parsedValue<T>().value_or(T{});
    }

    template <typename E>
    std::optional<E> enumValue() const
    {
        const Required<E> read = requireEnumValue<E>();
        return read.hasError() ? std::nullopt : std::optional<E>(read.value());
    }

    // The case whose raw value the text holds, or initFailue: "[Type] init failed with nil value"
    // when the text is absent or does not read as the raw type, "[Type] init failed with raw
    // value: [raw]" when no case has it.
    template <typename E>
    Required<E> requireEnumValue() const
    {
        using Traits = XMLEnumTraits<E>;
        using Raw = XMLEnumRawType<E>;
        const QString typeName = QString::fromUtf8(Traits::typeName.data(), qsizetype(Traits::typeName.size()));
        const std::optional<QString> text = provided();
        std::optional<QString> rawText;
        if constexpr (std::same_as<Raw, std::string_view>) {
            if (text) {
                for (const auto& [value, raw] : Traits::cases) {
                    if (QString::fromUtf8(raw.data(), qsizetype(raw.size())) == *text)
                        return value;
                }
                rawText = *text;
            }
        } else {
            const std::optional<Raw> raw = text ? readValue<Raw>(*text) : std::nullopt;
            if (raw) {
                for (const auto& [value, caseRaw] : Traits::cases) {
                    if (caseRaw == *raw)
                        return value;
                }
                rawText = QString::number(*raw);
            }
        }
        if (!rawText)
            return XMLError{XMLError::Kind::initFailue, u'[' + typeName + QStringLiteral("] init failed with nil value")};
        return XMLError{XMLError::Kind::initFailue,
                        u'[' + typeName + QStringLiteral("] init failed with raw value: [") + *rawText + u']'};
    }

private:
    std::optional<QString> provided() const { return static_cast<const Provider&>(*this).text(); }
};

} // namespace quillery::xml
