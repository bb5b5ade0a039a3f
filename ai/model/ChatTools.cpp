/*
 * Gives the hand-written JSON forms of stop sequences, response format and tool choice, which read
 * and write differently: reading takes the single-key case form through readCaseKey, while writing
 * emits the bare value. Each case table lists its cases in the order of the variant's
 * alternatives, so the index of a found case picks the alternative.
 */
#include "ai/model/ChatTools.h"

namespace quillery::ai {

namespace {

// Index 0 is the string and 1 the list, matching ChatStop's variant, because readKeyedVariant
// emplaces by index.
constexpr std::string_view kStopCases[] = {"string", "stringList"};
constexpr std::string_view kToolChoiceCases[] = {"none", "auto", "name"};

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
    // The first two cases carry no payload, so their objects are not read; any other index reads
    // the name from "_0".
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

} // namespace quillery::ai
