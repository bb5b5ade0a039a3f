#pragma once

#include "formats/csv/CSVReader.h"
#include "formats/csv/Decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <concepts>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class SimpleDateFormat;
U_NAMESPACE_END

// Typed records from the current row of a CSVReader.
//
// A record type reads itself: it provides `static T decode(csv::Decoder&)`, asks the decoder for a
// keyed container over its own key type and decodes each property by key. A key type has
// `QString stringValue() const`, `std::optional<int> intValue() const` and
// `static std::optional<Key> fromStringValue(const QString&)`, and may have `QString description()
// const`. A key with an integer value names a column position, any other a header column.
//
// Every field is text. Directly decoded: bool ("true" or "false"), QString, double and float, and
// the ten integer types (optional sign and ASCII digits, in range). Through the strategies:
// QDateTime, QByteArray. Also QUrl, Decimal, and any record type, which reads its own keys from the
// same row. An empty field is no value. Failures throw DecodingError; the errors of custom strategy
// functions and of the record types' own code pass through unchanged.

namespace quillery::csv {

// One step of a coding path.
struct CodingPathKey {
    QString stringValue;
    std::optional<int> intValue;
    friend bool operator==(const CodingPathKey&, const CodingPathKey&) = default;
};

class DecodingError : public std::exception {
public:
    enum class Kind {
        keyNotFound,   // key() is the key
        valueNotFound, // typeName() is the expected type
        typeMismatch,  // typeName() is the expected type
        dataCorrupted,
    };

    DecodingError(Kind kind, std::vector<CodingPathKey> codingPath, QString debugDescription,
                  std::optional<CodingPathKey> key = std::nullopt, QString typeName = QString());

    Kind kind() const { return kind_; }
    // Where decoding was when it failed, outermost first.
    const std::vector<CodingPathKey>& codingPath() const { return codingPath_; }
    const QString& debugDescription() const { return debugDescription_; }
    const std::optional<CodingPathKey>& key() const { return key_; }
    const QString& typeName() const { return typeName_; }

    const char* what() const noexcept override { return what_.constData(); }

private:
    Kind kind_;
    std::vector<CodingPathKey> codingPath_;
    QString debugDescription_;
    std::optional<CodingPathKey> key_;
    QString typeName_;
    QByteArray what_;
};

class BoolDecodingStrategy {
public:
    enum class Kind { custom, byDefault };
    // Exactly "true" or "false".
    BoolDecodingStrategy() = default;
    static BoolDecodingStrategy custom(std::function<bool(const QString&)> convert);

    Kind kind() const { return convert_ ? Kind::custom : Kind::byDefault; }
    const std::function<bool(const QString&)>& function() const { return convert_; }

private:
    std::function<bool(const QString&)> convert_;
};

class DateDecodingStrategy {
public:
    enum class Kind {
        formatted,             // a strict date format that must take the whole text
        custom,                // a function
        deferredToDate,        // seconds since 2001-01-01 00:00:00 UTC
        secondsSince1970,      // seconds since 1970-01-01 00:00:00 UTC
        millisecondsSince1970, // milliseconds since then
        iso8601,               // RFC 3339 date and time: "2024-03-01T12:00:00Z", no fraction
    };
    DateDecodingStrategy(Kind kind = Kind::deferredToDate);
    // Parses with a copy of the format, made strict (not lenient). Safe to share between threads.
    static DateDecodingStrategy formatted(const icu::SimpleDateFormat& format);
    static DateDecodingStrategy custom(std::function<QDateTime(const QString&)> convert);

    Kind kind() const { return kind_; }
    const std::function<QDateTime(const QString&)>& function() const { return convert_; }
    // The formatted strategy's parse of the whole text; nothing when it does not match.
    std::optional<QDateTime> parseFormatted(const QString& text) const;

private:
    class Format;
    Kind kind_;
    std::function<QDateTime(const QString&)> convert_;
    std::shared_ptr<Format> format_;
};

class DataDecodingStrategy {
public:
    enum class Kind { custom, base64 };
    // Strict standard Base64.
    DataDecodingStrategy() = default;
    static DataDecodingStrategy custom(std::function<QByteArray(const QString&)> convert);

    Kind kind() const { return convert_ ? Kind::custom : Kind::base64; }
    const std::function<QByteArray(const QString&)>& function() const { return convert_; }

private:
    std::function<QByteArray(const QString&)> convert_;
};

class NilDecodingStrategy {
public:
    enum class Kind { custom, empty };
    // The empty field is null.
    NilDecodingStrategy() = default;
    static NilDecodingStrategy custom(std::function<bool(const QString&)> isNull);

    Kind kind() const { return isNull_ ? Kind::custom : Kind::empty; }
    bool isNull(const QString& text) const { return isNull_ ? isNull_(text) : text.isEmpty(); }

private:
    std::function<bool(const QString&)> isNull_;
};

template <typename T>
class KeyedContainer;

// The decoder a record reads itself from: one per decode, over the reader's current row. Also the
// single-value container, whose value is the field of the last key of the coding path.
class Decoder {
public:
    struct Options {
        BoolDecodingStrategy boolDecodingStrategy;
        DateDecodingStrategy dateDecodingStrategy;
        DataDecodingStrategy dataDecodingStrategy;
        NilDecodingStrategy nilDecodingStrategy;
        QVariantMap userInfo;
    };

    Decoder(const CSVReader& reader, Options options) : reader_(reader), options_(std::move(options)) {}
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    const std::vector<CodingPathKey>& codingPath() const { return codingPath_; }
    const QVariantMap& userInfo() const { return options_.userInfo; }

    template <typename Key>
    KeyedContainer<Key> container()
    {
        return KeyedContainer<Key>(*this);
    }
    // CSV has no lists: always throws valueNotFound.
    [[noreturn]] void unkeyedContainer() const;
    Decoder& singleValueContainer() { return *this; }

    // Whether the value is null under the nil strategy; true when there is no field to read.
    bool decodeNil() const;

    template <typename T>
    T decode()
    {
        const std::optional<QString> text = currentValue();
        std::optional<T> value;
        if (text && !options_.nilDecodingStrategy.isNull(*text))
            value = convert<T>(*text);
        if (!value)
            throwNull(typeNameOf<T>(), false);
        return std::move(*value);
    }

private:
    template <typename T>
    friend class KeyedContainer;

    // Unqualified names of the types, for messages.
    template <typename T>
    static QString typeNameOf();

    // Records: types that read themselves.
    template <typename T>
    static constexpr bool isRecord = requires(Decoder& decoder) {
        { T::decode(decoder) } -> std::same_as<T>;
    };

    // The text as a T; nothing for the empty text.
    template <typename T>
    std::optional<T> convert(const QString& text);

    bool contains(const CodingPathKey& key) const;
    // The field of the key; keyNotFound (with the key's description) when the key is not contained.
    QString fieldOf(const CodingPathKey& key, const QString& description) const;
    std::optional<QString> currentValue() const;
    std::vector<QString> headerNames() const;

    bool convertBool(const QString& text) const;
    QDateTime convertDate(const QString& text);
    QByteArray convertData(const QString& text) const;
    QUrl convertUrl(const QString& text) const;
    Decimal convertDecimal(const QString& text) const;
    qint64 convertSigned(const QString& text, qint64 min, qint64 max, const QString& typeName) const;
    quint64 convertUnsigned(const QString& text, quint64 max, const QString& typeName) const;
    double convertDouble(const QString& text) const;
    float convertFloat(const QString& text) const;

    [[noreturn]] void throwNull(const QString& typeName, bool keyed) const;
    [[noreturn]] void throwTypeMismatch(const QString& typeName, const QString& text) const;
    [[noreturn]] void throwDataCorrupted(const QString& description) const;
    static QString demangledName(const char* mangled);

    // Appends a key to the coding path for its lifetime.
    class PathStep {
    public:
        PathStep(Decoder& decoder, CodingPathKey key) : decoder_(decoder) { decoder_.codingPath_.push_back(std::move(key)); }
        ~PathStep() { decoder_.codingPath_.pop_back(); }
        PathStep(const PathStep&) = delete;
        PathStep& operator=(const PathStep&) = delete;

    private:
        Decoder& decoder_;
    };

    const CSVReader& reader_;
    Options options_;
    std::vector<CodingPathKey> codingPath_;
};

// Reads a record's properties by key from the decoder's row.
template <typename Key>
class KeyedContainer {
public:
    explicit KeyedContainer(Decoder& decoder) : decoder_(decoder) {}

    const std::vector<CodingPathKey>& codingPath() const { return decoder_.codingPath(); }

    // The header's names that are keys of this type, in header order; empty without a header.
    std::vector<Key> allKeys() const
    {
        std::vector<Key> keys;
        for (const QString& name : decoder_.headerNames()) {
            if (std::optional<Key> key = Key::fromStringValue(name))
                keys.push_back(std::move(*key));
        }
        return keys;
    }

    bool contains(const Key& key) const { return decoder_.contains(pathKey(key)); }

    // Whether the key's field is null; keyNotFound when the key is not contained.
    bool decodeNil(const Key& key) const
    {
        return decoder_.options_.nilDecodingStrategy.isNull(decoder_.fieldOf(pathKey(key), description(key)));
    }

    // keyNotFound, valueNotFound for an empty field, typeMismatch or dataCorrupted for a field of
    // another form; the record types' errors.
    template <typename T>
    T decode(const Key& key)
    {
        const CodingPathKey step = pathKey(key);
        const QString text = decoder_.fieldOf(step, description(key));
        const Decoder::PathStep inPath(decoder_, step);
        std::optional<T> value = decoder_.convert<T>(text);
        if (!value)
            decoder_.throwNull(Decoder::typeNameOf<T>(), true);
        return std::move(*value);
    }

    // Nothing when the key is not contained or its field is null.
    template <typename T>
    std::optional<T> decodeIfPresent(const Key& key)
    {
        if (!contains(key) || decodeNil(key))
            return std::nullopt;
        return decode<T>(key);
    }

    // CSV has no nested values: each of these throws dataCorrupted.
    [[noreturn]] void nestedContainer(const Key&) const { fail(QStringLiteral("nestedContainer(...) CSV does not support nested values")); }
    [[noreturn]] void nestedUnkeyedContainer(const Key&) const { fail(QStringLiteral("nestedUnkeyedContainer(...) CSV does not support nested values")); }
    [[noreturn]] void superDecoder() const { fail(QStringLiteral("CSV does not support nested values")); }
    [[noreturn]] void superDecoder(const Key&) const { fail(QStringLiteral("CSV does not support nested values")); }

private:
    static CodingPathKey pathKey(const Key& key) { return {key.stringValue(), key.intValue()}; }

    static QString description(const Key& key)
    {
        if constexpr (requires { { key.description() } -> std::convertible_to<QString>; }) {
            return key.description();
        } else {
            const std::optional<int> index = key.intValue();
            return QStringLiteral("CodingKeys(stringValue: \"%1\", intValue: %2)")
                .arg(key.stringValue(), index ? QString::number(*index) : QStringLiteral("nil"));
        }
    }

    [[noreturn]] void fail(const QString& description) const { decoder_.throwDataCorrupted(description); }

    Decoder& decoder_;
};

// Decodes records from the current row of readers. Holds only settings; each decode takes a copy
// of them, so changing them does not affect a decode under way.
class CSVRowDecoder {
public:
    BoolDecodingStrategy boolDecodingStrategy;
    DateDecodingStrategy dateDecodingStrategy;
    DataDecodingStrategy dataDecodingStrategy;
    NilDecodingStrategy nilDecodingStrategy;
    QVariantMap userInfo;

    // The reader must be on a row. Throws DecodingError, or passes on what the record throws.
    template <typename T>
    T decode(const CSVReader& reader) const
    {
        Decoder decoder(reader, Decoder::Options{boolDecodingStrategy, dateDecodingStrategy, dataDecodingStrategy,
                                                 nilDecodingStrategy, userInfo});
        return T::decode(decoder);
    }
};

// ---- Implementation of the templates ----

template <typename T>
QString Decoder::typeNameOf()
{
    if constexpr (std::is_same_v<T, bool>)
        return QStringLiteral("Bool");
    else if constexpr (std::is_same_v<T, QString>)
        return QStringLiteral("String");
    else if constexpr (std::is_same_v<T, double>)
        return QStringLiteral("Double");
    else if constexpr (std::is_same_v<T, float>)
        return QStringLiteral("Float");
    else if constexpr (std::is_integral_v<T>)
        return (std::is_signed_v<T> ? QStringLiteral("Int") : QStringLiteral("UInt")) + QString::number(8 * sizeof(T));
    else if constexpr (std::is_same_v<T, QDateTime>)
        return QStringLiteral("Date");
    else if constexpr (std::is_same_v<T, QByteArray>)
        return QStringLiteral("Data");
    else if constexpr (std::is_same_v<T, QUrl>)
        return QStringLiteral("URL");
    else if constexpr (std::is_same_v<T, Decimal>)
        return QStringLiteral("Decimal");
    else if constexpr (requires { QString(T::typeName); })
        return QString(T::typeName);
    else
        return demangledName(typeid(T).name());
}

template <typename T>
std::optional<T> Decoder::convert(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    if constexpr (std::is_same_v<T, QString>) {
        return text;
    } else if constexpr (std::is_same_v<T, bool>) {
        return convertBool(text);
    } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
                         std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>) {
        static_assert(!std::is_same_v<T, T>, "character types are not integers here");
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return T(convertSigned(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), typeNameOf<T>()));
    } else if constexpr (std::is_integral_v<T>) {
        return T(convertUnsigned(text, std::numeric_limits<T>::max(), typeNameOf<T>()));
    } else if constexpr (std::is_same_v<T, double>) {
        return convertDouble(text);
    } else if constexpr (std::is_same_v<T, float>) {
        return convertFloat(text);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        return convertDate(text);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return convertData(text);
    } else if constexpr (std::is_same_v<T, QUrl>) {
        return convertUrl(text);
    } else if constexpr (std::is_same_v<T, Decimal>) {
        return convertDecimal(text);
    } else {
        static_assert(isRecord<T>, "a decoded type needs static T decode(csv::Decoder&)");
        return T::decode(*this);
    }
}

} // namespace quillery::csv
