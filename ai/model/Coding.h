#pragma once

// How the AI service's records are written to and read from JSON.
//
// Writing: a record becomes one JSON object with its keys in key-list order; a required field is
// always written, an absent optional field is left out (never written as null). Only a value that
// JSON cannot hold fails: a NaN or infinite number, a text that is not UTF-8, or a record nested
// deeper than json::kMaxDepth.
//
// Reading: the value must be an object. A required key that is missing fails with keyNotFound, a
// null there with valueNotFound, a value of another JSON type with typeMismatch; an optional key
// that is missing or null is absent. An enumeration text that is none of the raw texts fails with
// dataCorrupted. Keys a record does not name are ignored at every level. The first failure ends
// reading and carries the path to the failing value; nothing of a partly read record is returned.
//
// Number rules: an integer field takes a JSON number that is a whole number in the signed 64-bit
// range (1 and 1.0, not 1.5, 2^63 or true); a floating field takes any JSON number (not true).
// Bytes are standard Base64 text with padding.
//
// A record type takes part through its KeyList (below); a type with a JSON form of its own
// declares, in namespace quillery::ai,
//     void decodeValue(const Json& value, T& out, Decoder& decoder);
//     Json encodeValue(const T& value, Encoder& encoder);
// No function here throws.

#include "ai/model/RawValues.h"
#include "base/Json.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillery::ai {

using Json = json::Json;

// One step from a value to a value inside it: a member key, or an array index.
class CodingKey {
public:
    CodingKey(std::string_view key) : name_(key) {}
    CodingKey(const std::string& key) : name_(key) {}
    CodingKey(const char* key) : name_(key) {}
    static CodingKey index(std::size_t index) { return CodingKey(index); }

    // The key of a member; empty for an index.
    const std::string& name() const { return name_; }
    std::optional<std::size_t> intValue() const { return index_; }

    bool operator==(const CodingKey&) const = default;

private:
    explicit CodingKey(std::size_t index) : index_(index) {}

    std::string name_;
    std::optional<std::size_t> index_;
};

using CodingPath = std::vector<CodingKey>;

// The path as text: keys joined by ".", indexes in brackets ("choices[0].message.role").
std::string pathText(const CodingPath& path);

struct DecodingError {
    enum class Kind {
        keyNotFound,   // a required key is missing
        valueNotFound, // null where a value is required
        typeMismatch,  // a value of another JSON type, or a number outside an integer's range
        dataCorrupted, // text that is not JSON, or an enumeration text that is no raw text
    };

    Kind kind{};
    // From the top-level value to the failing one; a missing key is the last step.
    CodingPath codingPath{};
    std::string description{};

    bool operator==(const DecodingError&) const = default;
};

struct EncodingError {
    CodingPath codingPath{};
    std::string description{};

    bool operator==(const EncodingError&) const = default;
};

// A value, or the error that prevented it.
template <typename T, typename Error>
class [[nodiscard]] Expected {
public:
    Expected(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    Expected(Error error) : storage_(std::in_place_index<1>, std::move(error)) {}

    bool hasValue() const { return storage_.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    // Only when hasValue().
    const T& value() const& { return std::get<0>(storage_); }
    T& value() & { return std::get<0>(storage_); }
    T&& value() && { return std::get<0>(std::move(storage_)); }
    const T* operator->() const { return &value(); }
    const T& operator*() const& { return value(); }

    // Only when !hasValue().
    const Error& error() const { return std::get<1>(storage_); }

private:
    std::variant<T, Error> storage_;
};

template <typename T>
using DecodeResult = Expected<T, DecodingError>;
using EncodeResult = Expected<QByteArray, EncodingError>;

// The reading state of one decoding: the path to the value being read and the first failure.
// Once a failure is recorded, every further read does nothing.
class Decoder {
public:
    Decoder() = default;
    // A decoder that may move texts out of the value it reads, for a value read once and then
    // dropped; every reader reads each value at most once.
    struct MayTakeTexts {};
    explicit Decoder(MayTakeTexts) : mayTakeTexts_(true) {}

    bool failed() const { return error_.has_value(); }
    bool mayTakeTexts() const { return mayTakeTexts_; }
    const CodingPath& codingPath() const { return path_; }

    // Records a failure at the current path, unless one was recorded before.
    void fail(DecodingError::Kind kind, std::string description);
    // Records a failure with a path of its own, unless one was recorded before.
    void fail(DecodingError error);
    // The failure after a value mismatched: valueNotFound for null, typeMismatch otherwise.
    void failExpecting(std::string_view expected, const Json& found);

    std::optional<DecodingError> takeError() { return std::exchange(error_, std::nullopt); }

    // Steps into a member or element for the scope's lifetime.
    class [[nodiscard]] Scope {
    public:
        explicit Scope(CodingPath& path, CodingKey key) : path_(path) { path_.push_back(std::move(key)); }
        ~Scope() { path_.pop_back(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CodingPath& path_;
    };
    Scope at(CodingKey key) { return Scope(path_, std::move(key)); }

private:
    CodingPath path_;
    std::optional<DecodingError> error_;
    bool mayTakeTexts_ = false;
};

// The writing state of one encoding, like Decoder.
class Encoder {
public:
    bool failed() const { return error_.has_value(); }
    const CodingPath& codingPath() const { return path_; }

    // Records a failure at the current path, unless one was recorded before.
    void fail(std::string description);

    std::optional<EncodingError> takeError() { return std::exchange(error_, std::nullopt); }

    // Steps into a member or element; stepping deeper than json::kMaxDepth fails, so a record built
    // nested without bound cannot exhaust the stack.
    class [[nodiscard]] Scope {
    public:
        Scope(Encoder& encoder, CodingKey key);
        ~Scope() { encoder_.path_.pop_back(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Encoder& encoder_;
    };
    Scope at(CodingKey key) { return Scope(*this, std::move(key)); }

private:
    CodingPath path_;
    std::optional<EncodingError> error_;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF). Texts are written only when they are: JSON text is UTF-8.
bool isUtf8(std::string_view text);

// Plain values, read when they fit; false leaves the reporting to decodeValue.
bool tryDecodeValue(const Json& value, std::string& out);
bool tryDecodeValue(const Json& value, std::int64_t& out);
bool tryDecodeValue(const Json& value, double& out);
bool tryDecodeValue(const Json& value, bool& out);

// Plain values. A mismatch fails with typeMismatch, a null with valueNotFound.
void decodeValue(const Json& value, std::string& out, Decoder& decoder);
void decodeValue(const Json& value, std::int64_t& out, Decoder& decoder);
void decodeValue(const Json& value, double& out, Decoder& decoder);
void decodeValue(const Json& value, bool& out, Decoder& decoder);
void decodeValue(const Json& value, QByteArray& out, Decoder& decoder);

Json encodeValue(const std::string& value, Encoder& encoder);
Json encodeValue(std::int64_t value, Encoder& encoder);
Json encodeValue(double value, Encoder& encoder);
Json encodeValue(bool value, Encoder& encoder);
Json encodeValue(const QByteArray& value, Encoder& encoder);

template <RawTextEnum E>
void decodeValue(const Json& value, E& out, Decoder& decoder)
{
    if (!value.is_string()) {
        decoder.failExpecting("a string", value);
        return;
    }
    // The text is left out of the description: it may be long, and it is the service's.
    if (const std::optional<E> found = fromRaw<E>(value.get_ref<const std::string&>()))
        out = *found;
    else
        decoder.fail(DecodingError::Kind::dataCorrupted,
                     "The text is not a raw value of " + std::string(RawValues<E>::kTypeName) + ".");
}

template <RawTextEnum E>
Json encodeValue(E value, Encoder&)
{
    return std::string(rawValue(value));
}

template <typename T>
void decodeValue(const Json& value, std::vector<T>& out, Decoder& decoder)
{
    if (!value.is_array()) {
        decoder.failExpecting("an array", value);
        return;
    }
    const auto& elements = value.get_ref<const Json::array_t&>();
    out.clear();
    out.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        T& element = out.emplace_back();
        // Plain values, such as the numbers of a long vector, skip the path step unless they fail.
        if constexpr (requires { tryDecodeValue(elements[i], element); }) {
            if (tryDecodeValue(elements[i], element))
                continue;
        }
        const Decoder::Scope scope = decoder.at(CodingKey::index(i));
        decodeValue(elements[i], element, decoder);
        if (decoder.failed())
            return;
    }
}

template <typename T>
Json encodeValue(const std::vector<T>& values, Encoder& encoder)
{
    Json array = Json::array();
    auto& elements = array.get_ref<Json::array_t&>();
    elements.reserve(values.size());
    for (std::size_t i = 0; i < values.size() && !encoder.failed(); ++i) {
        const Encoder::Scope scope = encoder.at(CodingKey::index(i));
        elements.push_back(encodeValue(values[i], encoder));
    }
    return array;
}

template <typename T>
void decodeValue(const Json& value, std::map<std::string, T>& out, Decoder& decoder)
{
    if (!value.is_object()) {
        decoder.failExpecting("an object", value);
        return;
    }
    out.clear();
    for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
        if (decoder.failed())
            return;
        const Decoder::Scope scope = decoder.at(key);
        decodeValue(member, out[key], decoder);
    }
}

template <typename T>
Json encodeValue(const std::map<std::string, T>& values, Encoder& encoder)
{
    Json object = Json::object();
    // Map keys are unique: members are appended without the object's own search for the key.
    auto& members = object.get_ref<Json::object_t&>();
    members.reserve(values.size());
    for (const auto& [key, value] : values) {
        if (encoder.failed())
            break;
        const Encoder::Scope scope = encoder.at(key);
        if (!isUtf8(key))
            encoder.fail("The key is not valid UTF-8.");
        members.emplace_back(key, encodeValue(value, encoder));
    }
    return object;
}

// Reads the members of one JSON object into a record, in the order the record asks for them.
class ObjectReader {
public:
    // Fails (valueNotFound for null, typeMismatch otherwise) unless the value is an object.
    ObjectReader(const Json& value, Decoder& decoder);

    template <typename T>
    void required(std::string_view key, T& out)
    {
        if (!members_ || decoder_.failed())
            return;
        const Decoder::Scope scope = decoder_.at(key);
        if (const Json* member = find(key))
            decodeValue(*member, out, decoder_);
        else
            failKeyNotFound(key);
    }

    template <typename T>
    void optional(std::string_view key, std::optional<T>& out)
    {
        if (!members_ || decoder_.failed())
            return;
        const Json* member = find(key);
        if (!member || member->is_null()) {
            out.reset();
            return;
        }
        const Decoder::Scope scope = decoder_.at(key);
        // Built apart rather than with out.emplace(): compilers disagree on whether a nested
        // record with member initialisers is default-constructible inside its enclosing record.
        T value{};
        decodeValue(*member, value, decoder_);
        out = std::move(value);
    }

    // A field that is written but never read, such as a message's fixed role.
    template <typename T>
    void writeOnly(std::string_view, const T&)
    {
    }

private:
    // The value of the member, or nullptr; nullptr too when the value is no object.
    const Json* find(std::string_view key) const;
    void failKeyNotFound(std::string_view key);

    const Json::object_t* members_ = nullptr;
    Decoder& decoder_;
};

// Writes the fields of a record as the members of one JSON object, in the order they come.
class ObjectWriter {
public:
    explicit ObjectWriter(Encoder& encoder) : encoder_(encoder) {}

    template <typename T>
    void required(std::string_view key, const T& value)
    {
        if (encoder_.failed())
            return;
        const Encoder::Scope scope = encoder_.at(key);
        append(key, encodeValue(value, encoder_));
    }

    template <typename T>
    void optional(std::string_view key, const std::optional<T>& value)
    {
        if (value)
            required(key, *value);
    }

    template <typename T>
    void writeOnly(std::string_view key, const T& value)
    {
        required(key, value);
    }

    Json take() { return std::move(object_); }

private:
    void append(std::string_view key, Json value);

    Encoder& encoder_;
    Json object_ = Json::object();
};

// A record's key list: the keys in the order they are written and read, each with its field,
// written once for both directions. A record takes part by specialising KeyList next to its
// definition; visit is called with an ObjectReader and the record, or with an ObjectWriter and
// the const record:
//     template <>
//     struct KeyList<ModelQuery> {
//         static constexpr auto visit = [](auto& coder, auto& query) { coder.required("model", query.model); };
//     };
template <typename Record>
struct KeyList;

template <typename Record>
concept KeyedRecord = requires { KeyList<Record>::visit; };

template <KeyedRecord Record>
void decodeValue(const Json& value, Record& out, Decoder& decoder)
{
    ObjectReader reader(value, decoder);
    KeyList<Record>::visit(reader, out);
}

template <KeyedRecord Record>
Json encodeValue(const Record& record, Encoder& encoder)
{
    ObjectWriter writer(encoder);
    KeyList<Record>::visit(writer, record);
    return writer.take();
}

// The single-key form in which the tagged variants without a JSON form of their own are read:
// {"caseKey": {"_0": payload}}, or {"caseKey": {}} for a case without payload. Of the object's
// keys exactly one must name a case (keys that name none are ignored); its value must be an
// object. Gives the index of that case in caseKeys and the case's object, or nothing after a
// failure: typeMismatch for a value that is no object or for none or several case keys.
std::optional<std::pair<std::size_t, const Json*>> readCaseKey(const Json& value,
                                                                std::span<const std::string_view> caseKeys,
                                                                Decoder& decoder);

// Reads the payload of a case found by readCaseKey: the member "_0" of its object.
template <typename T>
void readCasePayload(const Json& caseObject, std::string_view caseKey, T& out, Decoder& decoder)
{
    const Decoder::Scope scope = decoder.at(caseKey);
    ObjectReader(caseObject, decoder).required("_0", out);
}

// Reads a variant whose alternatives are the payloads of the cases, in caseKeys order, from the
// single-key form.
template <typename... Payloads>
void readKeyedVariant(const Json& value, std::span<const std::string_view> caseKeys,
                      std::variant<Payloads...>& out, Decoder& decoder)
{
    const auto found = readCaseKey(value, caseKeys, decoder);
    if (!found)
        return;
    const std::size_t caseIndex = found->first;
    const Json& caseObject = *found->second;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((caseIndex == I ? readCasePayload(caseObject, caseKeys[I], out.template emplace<I>(), decoder) : void()), ...);
    }(std::index_sequence_for<Payloads...>{});
}

// Writes the payload of a variant's case alone, without naming the case.
template <typename... Payloads>
Json encodeBare(const std::variant<Payloads...>& value, Encoder& encoder)
{
    return std::visit([&encoder](const auto& payload) { return encodeValue(payload, encoder); }, value);
}

// Reads a record with the given decoder; one that may take texts needs a value that is not const.
template <typename T>
DecodeResult<T> decodeWith(Decoder& decoder, const Json& value)
{
    try {
        T record{};
        decodeValue(value, record, decoder);
        if (std::optional<DecodingError> error = decoder.takeError())
            return std::move(*error);
        return record;
    } catch (const std::exception& exception) {
        // Only running out of memory can get here.
        return DecodingError{DecodingError::Kind::dataCorrupted, {}, exception.what()};
    }
}

// Reads a record from a parsed JSON value.
template <typename T>
DecodeResult<T> decode(const Json& value)
{
    Decoder decoder;
    return decodeWith<T>(decoder, value);
}

// The error for bytes that are no JSON object or array: malformed, bad UTF-8, nested deeper than
// json::kMaxDepth or a number beyond the double range.
DecodingError notJsonError();

// Reads a record from UTF-8 JSON text.
template <typename T>
DecodeResult<T> decode(QByteArrayView utf8)
{
    std::optional<Json> value = json::parse(utf8);
    if (!value)
        return notJsonError();
    // The value is dropped afterwards, so long texts are moved into the record, not copied.
    Decoder decoder{Decoder::MayTakeTexts{}};
    return decodeWith<T>(decoder, *value);
}

// The record as a JSON value.
template <typename T>
Expected<Json, EncodingError> encodeJson(const T& record)
{
    try {
        Encoder encoder;
        Json value = encodeValue(record, encoder);
        if (std::optional<EncodingError> error = encoder.takeError())
            return std::move(*error);
        return value;
    } catch (const std::exception& exception) {
        return EncodingError{{}, exception.what()};
    }
}

// Compact JSON text of a value built by encodeJson: no blanks, "/" unescaped.
EncodeResult writeCompact(const Json& value);

// The record as compact JSON text.
template <typename T>
EncodeResult encode(const T& record)
{
    Expected<Json, EncodingError> value = encodeJson(record);
    if (!value)
        return value.error();
    return writeCompact(*value);
}

// The shortest decimal text that reads back as the same double, always with a fraction or an
// exponent: 1 gives "1.0", 0.5 "0.5", 0 "0.0", 1e21 "1e+21"; "nan", "inf" and "-inf" as such.
std::string decimalText(double value);

// A query that can be sent as a stream of answers.
template <typename Query>
concept Streamable = requires(Query query, const Query constQuery) {
    { query.stream } -> std::same_as<bool&>;
    { constQuery.streamingCopy() } -> std::same_as<Query>;
};

} // namespace quillery::ai
