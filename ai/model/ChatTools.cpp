#include "ai/model/ChatTools.h"

namespace quillery::ai {

namespace {

using FunctionDefinition = ChatCompletionToolParam::FunctionDefinition;
using FunctionParameters = FunctionDefinition::FunctionParameters;

constexpr std::string_view kStopCases[] = {"string", "stringList"};
constexpr std::string_view kToolChoiceCases[] = {"none", "auto", "name"};

// The members that the three schema records share, in the order each of them lists them.
constexpr auto kSchemaConstraintFields = [](auto& coder, auto& schema) {
    coder.optional("pattern", schema.pattern);
    coder.optional("const", schema.constValue);
    coder.optional("enum", schema.enumValues);
    coder.optional("multipleOf", schema.multipleOf);
    coder.optional("minimum", schema.minimum);
    coder.optional("maximum", schema.maximum);
};

constexpr auto kPropertyFields = [](auto& coder, auto& property) {
    coder.required("type", property.type);
    coder.optional("description", property.description);
    coder.optional("format", property.format);
    coder.optional("items", property.items);
    coder.optional("required", property.required);
    kSchemaConstraintFields(coder, property);
    coder.optional("minItems", property.minItems);
    coder.optional("maxItems", property.maxItems);
    coder.optional("uniqueItems", property.uniqueItems);
};

constexpr auto kItemsFields = [](auto& coder, auto& items) {
    coder.required("type", items.type);
    coder.optional("properties", items.properties);
    kSchemaConstraintFields(coder, items);
    coder.optional("minItems", items.minItems);
    coder.optional("maxItems", items.maxItems);
    coder.optional("uniqueItems", items.uniqueItems);
};

constexpr auto kParametersFields = [](auto& coder, auto& parameters) {
    coder.required("type", parameters.type);
    coder.optional("properties", parameters.properties);
    coder.optional("required", parameters.required);
    kSchemaConstraintFields(coder, parameters);
};

constexpr auto kDefinitionFields = [](auto& coder, auto& definition) {
    coder.required("name", definition.name);
    coder.optional("description", definition.description);
    coder.optional("parameters", definition.parameters);
};

constexpr auto kToolFields = [](auto& coder, auto& tool) {
    coder.required("function", tool.function);
    coder.required("type", tool.type);
};

} // namespace

void decodeValue(const Json& value, ChatStop& out, Decoder& decoder)
{
    readKeyedVariant(value, kStopCases, out.value, decoder);
}

Json encodeValue(const ChatStop& value, Encoder& encoder)
{
    return encodeBare(value.value, encoder);
}

Json encodeValue(ChatResponseFormat value, Encoder&)
{
    return Json::object({{"type", std::string(rawValue(value))}});
}

void decodeValue(const Json& value, ChatCompletionFunctionCallOptionParam& out, Decoder& decoder)
{
    const auto found = readCaseKey(value, kToolChoiceCases, decoder);
    if (!found)
        return;
    const auto& [caseIndex, caseObject] = *found;
    switch (caseIndex) {
    case 0:
        out.value = ChatCompletionFunctionCallOptionParam::None{};
        break;
    case 1:
        out.value = ChatCompletionFunctionCallOptionParam::Auto{};
        break;
    default:
        readCasePayload(*caseObject, kToolChoiceCases[2],
                        out.value.emplace<ChatCompletionFunctionCallOptionParam::Function>().name, decoder);
    }
}

Json encodeValue(const ChatCompletionFunctionCallOptionParam& value, Encoder&)
{
    using Param = ChatCompletionFunctionCallOptionParam;
    if (std::holds_alternative<Param::None>(value.value))
        return "none";
    if (std::holds_alternative<Param::Auto>(value.value))
        return "auto";
    Json object = Json::object();
    object["type"] = "function";
    object["function"] = Json::object({{"name", std::get<Param::Function>(value.value).name}});
    return object;
}

void decodeValue(const Json& value, FunctionSchemaProperty& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kPropertyFields);
}

Json encodeValue(const FunctionSchemaProperty& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kPropertyFields);
}

void decodeValue(const Json& value, FunctionSchemaItems& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kItemsFields);
}

Json encodeValue(const FunctionSchemaItems& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kItemsFields);
}

void decodeValue(const Json& value, FunctionParameters& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kParametersFields);
}

Json encodeValue(const FunctionParameters& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kParametersFields);
}

void decodeValue(const Json& value, FunctionDefinition& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kDefinitionFields);
}

Json encodeValue(const FunctionDefinition& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kDefinitionFields);
}

void decodeValue(const Json& value, ChatCompletionToolParam& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kToolFields);
}

Json encodeValue(const ChatCompletionToolParam& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kToolFields);
}

} // namespace quillery::ai
