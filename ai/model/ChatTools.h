#pragma once

// The optional controls of a chat request: stop sequences, answer format, tool choice and the
// tools offered to the model with a JSON Schema subset for their arguments.

#include "ai/model/Coding.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillery::ai {

// A value held through a pointer, so that a record can contain itself; copies deeply and compares
// by value.
template <typename T>
class Boxed {
public:
    Boxed() : value_(std::make_unique<T>()) {}
    Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}
    Boxed(const Boxed& other) : value_(std::make_unique<T>(*other)) {}
    Boxed(Boxed&& other) : Boxed(std::move(*other)) {}
    Boxed& operator=(const Boxed& other)
    {
        *value_ = *other;
        return *this;
    }
    Boxed& operator=(Boxed&& other)
    {
        *value_ = std::move(*other);
        return *this;
    }
    ~Boxed() = default;

    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return value_.get(); }
    T* operator->() { return value_.get(); }

    friend bool operator==(const Boxed& a, const Boxed& b) { return *a == *b; }

private:
    std::unique_ptr<T> value_;
};

template <typename T>
void decodeValue(const Json& value, Boxed<T>& out, Decoder& decoder)
{
    decodeValue(value, *out, decoder);
}

template <typename T>
Json encodeValue(const Boxed<T>& value, Encoder& encoder)
{
    return encodeValue(*value, encoder);
}

// Stop sequences: one text, written as a JSON string, or a list, written as an array of strings.
// Read in the single-key form {"string": {"_0": ...}} or {"stringList": {"_0": [...]}}.
struct ChatStop {
    std::variant<std::string, std::vector<std::string>> value{};

    bool operator==(const ChatStop&) const = default;
};

// The answer format asked for; written as {"type": raw value}, read as the bare raw value.
enum class ChatResponseFormat {
    jsonObject,
    text,
};

template <>
struct RawValues<ChatResponseFormat> {
    static constexpr std::string_view kTypeName = "ResponseFormat";
    static constexpr bool kEnumerable = false;
    static constexpr std::array<std::pair<ChatResponseFormat, std::string_view>, 2> kTable = {{
        {ChatResponseFormat::jsonObject, "json_object"},
        {ChatResponseFormat::text, "text"},
    }};
};

// The tool choice: written as "none", "auto" or {"type": "function", "function": {"name": N}};
// read in the single-key form {"none": {}}, {"auto": {}} or {"name": {"_0": N}}.
struct ChatCompletionFunctionCallOptionParam {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Auto {
        bool operator==(const Auto&) const = default;
    };
    struct Function {
        std::string name;
        bool operator==(const Function&) const = default;
    };

    std::variant<None, Auto, Function> value{};

    bool operator==(const ChatCompletionFunctionCallOptionParam&) const = default;
};

enum class ChatToolsType {
    function,
};

template <>
struct RawValues<ChatToolsType> {
    static constexpr std::string_view kTypeName = "ToolsType";
    static constexpr bool kEnumerable = false;
    static constexpr std::array<std::pair<ChatToolsType, std::string_view>, 1> kTable = {{
        {ChatToolsType::function, "function"},
    }};
};

enum class FunctionJSONType {
    integer,
    string,
    boolean,
    array,
    object,
    number,
    null,
};

template <>
struct RawValues<FunctionJSONType> {
    static constexpr std::string_view kTypeName = "JSONType";
    static constexpr bool kEnumerable = false;
    static constexpr std::array<std::pair<FunctionJSONType, std::string_view>, 7> kTable = {{
        {FunctionJSONType::integer, "integer"},
        {FunctionJSONType::string, "string"},
        {FunctionJSONType::boolean, "boolean"},
        {FunctionJSONType::array, "array"},
        {FunctionJSONType::object, "object"},
        {FunctionJSONType::number, "number"},
        {FunctionJSONType::null, "null"},
    }};
};

struct FunctionSchemaItems;

// The schema of one named member of a function's arguments. Keys are the field names, camelCase
// included, except "const" and "enum" for constValue and enumValues. Nothing here is checked.
struct FunctionSchemaProperty {
    using JSONType = FunctionJSONType;
    using Items = FunctionSchemaItems;

    JSONType type = JSONType::string;
    std::optional<std::string> description{};
    std::optional<std::string> format{};
    std::optional<Boxed<Items>> items{};
    std::optional<std::vector<std::string>> required{};
    std::optional<std::string> pattern{};
    std::optional<std::string> constValue{};
    std::optional<std::vector<std::string>> enumValues{};
    std::optional<std::int64_t> multipleOf{};
    std::optional<double> minimum{};
    std::optional<double> maximum{};
    std::optional<std::int64_t> minItems{};
    std::optional<std::int64_t> maxItems{};
    std::optional<bool> uniqueItems{};

    bool operator==(const FunctionSchemaProperty&) const = default;
};

// The schema of the elements of an array member.
struct FunctionSchemaItems {
    using JSONType = FunctionJSONType;

    JSONType type = JSONType::string;
    std::optional<std::map<std::string, FunctionSchemaProperty>> properties{};
    std::optional<std::string> pattern{};
    std::optional<std::string> constValue{};
    std::optional<std::vector<std::string>> enumValues{};
    std::optional<std::int64_t> multipleOf{};
    std::optional<double> minimum{};
    std::optional<double> maximum{};
    std::optional<std::int64_t> minItems{};
    std::optional<std::int64_t> maxItems{};
    std::optional<bool> uniqueItems{};

    bool operator==(const FunctionSchemaItems&) const = default;
};

// One tool offered to the model; its type is always "function".
struct ChatCompletionToolParam {
    using ToolsType = ChatToolsType;

    struct FunctionDefinition {
        // The schema of the function's argument object. Unlike Property and Items, its minimum
        // and maximum are integers.
        struct FunctionParameters {
            using JSONType = FunctionJSONType;
            using Property = FunctionSchemaProperty;

            JSONType type = JSONType::object;
            std::optional<std::map<std::string, Property>> properties{};
            std::optional<std::vector<std::string>> required{};
            std::optional<std::string> pattern{};
            std::optional<std::string> constValue{};
            std::optional<std::vector<std::string>> enumValues{};
            std::optional<std::int64_t> multipleOf{};
            std::optional<std::int64_t> minimum{};
            std::optional<std::int64_t> maximum{};

            bool operator==(const FunctionParameters&) const = default;
        };

        std::string name{};
        std::optional<std::string> description{};
        std::optional<FunctionParameters> parameters{};

        bool operator==(const FunctionDefinition&) const = default;
    };

    FunctionDefinition function{};
    ToolsType type = ToolsType::function;

    bool operator==(const ChatCompletionToolParam&) const = default;
};

void decodeValue(const Json& value, ChatStop& out, Decoder& decoder);
Json encodeValue(const ChatStop& value, Encoder& encoder);
Json encodeValue(ChatResponseFormat value, Encoder& encoder);
void decodeValue(const Json& value, ChatCompletionFunctionCallOptionParam& out, Decoder& decoder);
Json encodeValue(const ChatCompletionFunctionCallOptionParam& value, Encoder& encoder);

// The members that the three schema records share, in the order each of them lists them.
inline constexpr auto kSchemaConstraintKeys = [](auto& coder, auto& schema) {
    coder.optional("pattern", schema.pattern);
    coder.optional("const", schema.constValue);
    coder.optional("enum", schema.enumValues);
    coder.optional("multipleOf", schema.multipleOf);
    coder.optional("minimum", schema.minimum);
    coder.optional("maximum", schema.maximum);
};

template <>
struct KeyList<FunctionSchemaProperty> {
    static constexpr auto visit = [](auto& coder, auto& property) {
        coder.required("type", property.type);
        coder.optional("description", property.description);
        coder.optional("format", property.format);
        coder.optional("items", property.items);
        coder.optional("required", property.required);
        kSchemaConstraintKeys(coder, property);
        coder.optional("minItems", property.minItems);
        coder.optional("maxItems", property.maxItems);
        coder.optional("uniqueItems", property.uniqueItems);
    };
};

template <>
struct KeyList<FunctionSchemaItems> {
    static constexpr auto visit = [](auto& coder, auto& items) {
        coder.required("type", items.type);
        coder.optional("properties", items.properties);
        kSchemaConstraintKeys(coder, items);
        coder.optional("minItems", items.minItems);
        coder.optional("maxItems", items.maxItems);
        coder.optional("uniqueItems", items.uniqueItems);
    };
};

template <>
struct KeyList<ChatCompletionToolParam::FunctionDefinition::FunctionParameters> {
    static constexpr auto visit = [](auto& coder, auto& parameters) {
        coder.required("type", parameters.type);
        coder.optional("properties", parameters.properties);
        coder.optional("required", parameters.required);
        kSchemaConstraintKeys(coder, parameters);
    };
};

template <>
struct KeyList<ChatCompletionToolParam::FunctionDefinition> {
    static constexpr auto visit = [](auto& coder, auto& definition) {
        coder.required("name", definition.name);
        coder.optional("description", definition.description);
        coder.optional("parameters", definition.parameters);
    };
};

template <>
struct KeyList<ChatCompletionToolParam> {
    static constexpr auto visit = [](auto& coder, auto& tool) {
        coder.required("function", tool.function);
        coder.required("type", tool.type);
    };
};

} // namespace quillery::ai
