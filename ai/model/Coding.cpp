/*
 * Implements the non-template parts of the JSON coding layer: the plain-value readers and writers,
 * the first-failure bookkeeping of Decoder and Encoder, member lookup and append for objects, the
 * case-key reader for tagged variants, and text helpers for paths and decimals. A reader reports a
 * mismatch through Decoder::fail and leaves its output unchanged. A writer that cannot write a
 * value records Encoder::fail and returns null in its place, and encodeJson's takeError then turns
 * that failure into the result. Both coders keep a path stack that their Scope objects push and
 * pop, so every recorded error carries the path to the failing value.
 */
#include "ai/model/Coding.h"

#include "base/Base64.h"
#include "base/Utf8.h"

#include <algorithm>

#include <charconv>
#include <cmath>
#include <limits>

namespace quillery::ai {

namespace {

// Words for error descriptions; binary and discarded values fall through to "an unknown value".
std::string_view kindOf(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "a Boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "a number";
    case Json::value_t::string:
        return "a string";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::object:
        return "an object";
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return "an unknown value";
}

} // namespace

bool isUtf8(std::string_view text)
{
    // Most texts are ASCII; only the others need a decoder.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Non-ASCII text runs through the strict decoder; only whether it succeeds matters, and the
    // decoded text is dropped.
    return ascii || decodeUtf8Strictly(QByteArrayView(text.data(), qsizetype(text.size())), ByteOrderMark::keep).has_value();
}

// An index step gets no dot, and a dot goes only before a name that follows something: [choices,
// 0, message] gives "choices[0].message", a leading index gives "[0]", and an empty path gives "".
std::string pathText(const CodingPath& path)
{
    std::string text;
    for (const CodingKey& key : path) {
        if (const std::optional<std::size_t> index = key.intValue()) {
            text += '[' + std::to_string(*index) + ']';
            continue;
        }
        if (!text.empty())
            text += '.';
        text += key.name();
    }
    return text;
}

void Decoder::fail(DecodingError::Kind kind, std::string description)
{
    // Only the first failure is kept, so the error names the earliest bad value and later reads
    // cannot overwrite it.
    if (!error_)
        error_ = DecodingError{kind, path_, std::move(description)};
}

void Decoder::fail(DecodingError error)
{
    if (!error_)
        error_ = std::move(error);
}

void Decoder::failExpecting(std::string_view expected, const Json& found)
{
    // For example, expecting "a string" and finding 5 gives typeMismatch with "Expected a string,
    // found a number.", while finding null gives valueNotFound.
    const auto kind = found.is_null() ? DecodingError::Kind::valueNotFound : DecodingError::Kind::typeMismatch;
    fail(kind, "Expected " + std::string(expected) + ", found " + std::string(kindOf(found)) + ".");
}

void Encoder::fail(std::string description)
{
    if (!error_)
        error_ = EncodingError{path_, std::move(description)};
}

Encoder::Scope::Scope(Encoder& encoder, CodingKey key) : encoder_(encoder)
{
    // The key is pushed before the depth check, so a depth failure records the too-deep path; the
    // destructor pops it either way, which keeps the path balanced.
    encoder_.path_.push_back(std::move(key));
    if (encoder_.path_.size() > static_cast<std::size_t>(json::kMaxDepth))
        encoder_.fail("The value is nested too deeply for JSON.");
}

bool tryDecodeValue(const Json& value, std::string& out)
{
    if (!value.is_string())
        return false;
    out = value.get_ref<const std::string&>();
    return true;
}

// Fractional floats are rejected, so 1.0 gives 1 and 1.5 fails; the range is half-open, so -2^63
// is accepted and 2^63 is not.
bool tryDecodeValue(const Json& value, std::int64_t& out)
{
    // The JSON module reads integers that fit as signed and larger ones as unsigned.
    if (value.is_number_unsigned()) {
        // Unsigned values above the signed maximum are refused rather than wrapped into negatives.
        const auto u = value.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return false;
        out = std::int64_t(u);
        return true;
    }
    if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
        return true;
    }
    if (!value.is_number_float())
        return false;
    const double d = value.get<double>();
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (std::trunc(d) != d || d < -kLimit || d >= kLimit)
        return false;
    out = static_cast<std::int64_t>(d);
    return true;
}

bool tryDecodeValue(const Json& value, double& out)
{
    if (!value.is_number())
        return false;
    // Integers above 2^53 are rounded to the nearest double.
    out = value.get<double>();
    return true;
}

bool tryDecodeValue(const Json& value, bool& out)
{
    if (!value.is_boolean())
        return false;
    out = value.get<bool>();
    return true;
}

void decodeValue(const Json& value, std::string& out, Decoder& decoder)
{
    // With mayTakeTexts the string is moved out of the JSON value, leaving it moved-from; only
    // decoders built with MayTakeTexts, whose value is dropped after reading, take this path.
    if (!value.is_string())
        decoder.failExpecting("a string", value);
    else if (decoder.mayTakeTexts())
        out = std::move(const_cast<Json&>(value).get_ref<std::string&>());
    else
        out = value.get_ref<const std::string&>();
}

void decodeValue(const Json& value, std::int64_t& out, Decoder& decoder)
{
    if (tryDecodeValue(value, out))
        return;
    // A number that is out of range or fractional names itself in the message, for example "found
    // 1.5."; anything else gets the generic expectation message.
    if (value.is_number())
        decoder.fail(DecodingError::Kind::typeMismatch,
                     "Expected a whole number in the 64-bit range, found " + value.dump() + ".");
    else
        decoder.failExpecting("an integer", value);
}

void decodeValue(const Json& value, double& out, Decoder& decoder)
{
    if (!tryDecodeValue(value, out))
        decoder.failExpecting("a number", value);
}

void decodeValue(const Json& value, bool& out, Decoder& decoder)
{
    if (!tryDecodeValue(value, out))
        decoder.failExpecting("a Boolean", value);
}

void decodeValue(const Json& value, QByteArray& out, Decoder& decoder)
{
    if (!value.is_string()) {
        decoder.failExpecting("Base64 text", value);
        return;
    }
    const std::string& text = value.get_ref<const std::string&>();
    // Malformed Base64 fails with dataCorrupted and leaves out as it was.
    if (std::optional<QByteArray> bytes = decodeBase64Strictly(QByteArrayView(text.data(), qsizetype(text.size()))))
        out = std::move(*bytes);
    else
        decoder.fail(DecodingError::Kind::dataCorrupted, "The text is not valid Base64.");
}

Json encodeValue(const std::string& value, Encoder& encoder)
{
    if (!isUtf8(value)) {
        encoder.fail("The text is not valid UTF-8.");
        // Null only fills the slot; the recorded failure makes the whole encoding fail.
        return nullptr;
    }
    return value;
}

Json encodeValue(std::int64_t value, Encoder&)
{
    return value;
}

Json encodeValue(double value, Encoder& encoder)
{
    // Any finite double is written as it is; NaN and infinities fail, because JSON has no form for
    // them.
    if (std::isfinite(value))
        return value;
    encoder.fail("A NaN or infinite number cannot be written as JSON.");
    return nullptr;
}

Json encodeValue(bool value, Encoder&)
{
    return value;
}

Json encodeValue(const QByteArray& value, Encoder&)
{
    // Standard alphabet with padding, which the reader's strict decoder accepts back.
    const QByteArray text = value.toBase64();
    return std::string(text.constData(), std::size_t(text.size()));
}

ObjectReader::ObjectReader(const Json& value, Decoder& decoder) : decoder_(decoder)
{
    // members_ stays null when the value is not an object, so every later required or optional
    // call does nothing.
    if (value.is_object())
        members_ = &value.get_ref<const Json::object_t&>();
    else
        decoder_.failExpecting("an object", value);
}

const Json* ObjectReader::find(std::string_view key) const
{
    if (!members_)
        return nullptr;
    // A linear scan in stored order; when a key appears twice, the first occurrence wins.
    for (const auto& [name, value] : *members_) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

void ObjectReader::failKeyNotFound(std::string_view key)
{
    decoder_.fail(DecodingError::Kind::keyNotFound, "No value for the key \"" + std::string(key) + "\".");
}

void ObjectWriter::append(std::string_view key, Json value)
{
    // Record keys are unique: appended without the object's own search for the key.
    object_.get_ref<Json::object_t&>().emplace_back(std::string(key), std::move(value));
}

std::optional<std::pair<std::size_t, const Json*>> readCaseKey(const Json& value,
                                                                std::span<const std::string_view> caseKeys,
                                                                Decoder& decoder)
{
    if (!value.is_object()) {
        decoder.failExpecting("an object with one case key", value);
        return std::nullopt;
    }
    std::optional<std::pair<std::size_t, const Json*>> found;
    std::size_t count = 0;
    // Every name matching any case counts, so {"none": {}, "auto": {}} counts 2 and fails, while
    // {"x": 1, "auto": {}} finds index 1.
    for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
        for (std::size_t i = 0; i < caseKeys.size(); ++i) {
            if (name == caseKeys[i]) {
                ++count;
                found.emplace(i, &member);
            }
        }
    }
    if (count != 1) {
        decoder.fail(DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
        return std::nullopt;
    }
    if (!found->second->is_object()) {
        // Steps into the case key so that the error path names it; the scope pops before
        // returning.
        const Decoder::Scope scope = decoder.at(caseKeys[found->first]);
        decoder.fail(DecodingError::Kind::typeMismatch, "Expected an object holding the case's payload.");
        return std::nullopt;
    }
    return found;
}

DecodingError notJsonError()
{
    // The path is empty, because the failure belongs to the whole text rather than to a value
    // inside it.
    return DecodingError{DecodingError::Kind::dataCorrupted, {}, "The data is not a valid JSON object or array."};
}

EncodeResult writeCompact(const Json& value)
{
    // Keys keep their insertion order, which is the key-list order the records were written in.
    if (std::optional<QByteArray> text = json::write(value, {.pretty = false, .sortedKeys = false, .escapeSlashes = false}))
        return std::move(*text);
    // encodeValue refuses what the writer cannot hold; this is a value built some other way.
    return EncodingError{{}, "The value cannot be written as JSON."};
}

std::string decimalText(double value)
{
    char buffer[32];
    // On success to_chars gives the shortest text that reads back as the same double.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // Only finite values without '.' or 'e' get ".0", so 100 becomes "100.0", while 2.5 and "nan"
    // stay as they are.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace quillery::ai
