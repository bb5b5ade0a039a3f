#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace quillery {

class Value;

// An ordered list of values, as held under a key such as "Actions".
using ValueList = std::vector<Value>;

// A string-keyed dictionary: the stored form of actions and workflows. Key order carries no meaning.
using Dictionary = std::map<QString, Value>;

// One value of a stored dictionary. The same type serves the property-list and the JSON forms,
// so integers are 64-bit and kept apart from Bools and from floating-point numbers.
class Value {
public:
    using Storage = std::variant<std::monostate, bool, qint64, double, QString, ValueList, Dictionary>;

    Value() = default;
    Value(bool b) : storage_(b) {}
    Value(int i) : storage_(qint64(i)) {}
    Value(qint64 i) : storage_(i) {}
    Value(double d) : storage_(d) {}
    Value(const QString& s) : storage_(s) {}
    // A bare C string would otherwise silently become a Bool.
    Value(const char*) = delete;
    Value(const char16_t* s) : storage_(QString::fromUtf16(s)) {}
    Value(QLatin1StringView s) : storage_(QString(s)) {}
    Value(ValueList list) : storage_(std::move(list)) {}
    Value(Dictionary dictionary) : storage_(std::move(dictionary)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(storage_); }
    bool isBool() const { return std::holds_alternative<bool>(storage_); }
    bool isString() const { return std::holds_alternative<QString>(storage_); }
    bool isList() const { return std::holds_alternative<ValueList>(storage_); }
    bool isDictionary() const { return std::holds_alternative<Dictionary>(storage_); }

    // The Bool, only when the value is a Bool.
    std::optional<bool> toBool() const;
    // The integer, when the value is an integer or a floating-point number with an integral value
    // that fits 64 bits. Bools are not integers.
    std::optional<qint64> toInteger() const;
    // The number as a double, for integers and floating-point numbers.
    std::optional<double> toDouble() const;
    // The text, only when the value is text.
    std::optional<QString> toString() const;

    const ValueList* asList() const { return std::get_if<ValueList>(&storage_); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&storage_); }
    // For taking elements out of a list that is given up.
    ValueList* asList() { return std::get_if<ValueList>(&storage_); }

    const Storage& storage() const { return storage_; }

    friend bool operator==(const Value&, const Value&) = default;

private:
    Storage storage_;
};

// Typed look-ups of a dictionary key: nothing when the key is absent or holds another type.
std::optional<QString> stringValue(const Dictionary& dictionary, const QString& key);
std::optional<bool> boolValue(const Dictionary& dictionary, const QString& key);
std::optional<qint64> integerValue(const Dictionary& dictionary, const QString& key);
std::optional<double> doubleValue(const Dictionary& dictionary, const QString& key);

} // namespace quillery
