#include "ai/model/ChatStreamResult.h"

namespace quillery::ai {

namespace {

using Choice = ChatStreamResult::Choice;
using ChoiceDelta = Choice::ChoiceDelta;
using DeltaToolCall = ChoiceDelta::ChoiceDeltaToolCall;
using DeltaToolCallFunction = DeltaToolCall::ChoiceDeltaToolCallFunction;
using ChoiceLogprobs = Choice::ChoiceLogprobs;
using TokenLogprob = ChoiceLogprobs::ChatCompletionTokenLogprob;
using TopLogprob = TokenLogprob::TopLogprob;

constexpr auto kTopLogprobFields = [](auto& coder, auto& top) {
    coder.required("token", top.token);
    coder.optional("bytes", top.bytes);
    coder.required("logprob", top.logprob);
};

constexpr auto kTokenLogprobFields = [](auto& coder, auto& token) {
    kTopLogprobFields(coder, token);
    coder.optional("top_logprobs", token.topLogprobs);
};

constexpr auto kLogprobsFields = [](auto& coder, auto& logprobs) { coder.optional("content", logprobs.content); };

constexpr auto kFunctionFields = [](auto& coder, auto& function) {
    coder.optional("arguments", function.arguments);
    coder.optional("name", function.name);
};

constexpr auto kToolCallFields = [](auto& coder, auto& call) {
    coder.required("index", call.index);
    coder.optional("id", call.id);
    coder.optional("function", call.function);
    coder.optional("type", call.type);
};

constexpr auto kDeltaFields = [](auto& coder, auto& delta) {
    coder.optional("content", delta.content);
    coder.optional("role", delta.role);
    coder.optional("tool_calls", delta.toolCalls);
};

constexpr auto kChoiceFields = [](auto& coder, auto& choice) {
    coder.required("index", choice.index);
    coder.required("delta", choice.delta);
    coder.optional("finish_reason", choice.finishReason);
    coder.optional("logprobs", choice.logprobs);
};

constexpr auto kChatStreamResultFields = [](auto& coder, auto& result) {
    coder.required("id", result.id);
    coder.required("object", result.object);
    coder.required("created", result.created);
    coder.required("model", result.model);
    coder.required("choices", result.choices);
    coder.optional("system_fingerprint", result.systemFingerprint);
};

} // namespace

DeltaToolCall::ChoiceDeltaToolCall(std::int64_t callIndex, std::optional<std::string> callId,
                                   std::optional<DeltaToolCallFunction> callFunction)
    : index(callIndex), id(std::move(callId)), function(std::move(callFunction)), type("function")
{
}

void decodeValue(const Json& value, ChatStreamResult& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kChatStreamResultFields);
}

Json encodeValue(const ChatStreamResult& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kChatStreamResultFields);
}

void decodeValue(const Json& value, Choice& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kChoiceFields);
}

Json encodeValue(const Choice& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kChoiceFields);
}

void decodeValue(const Json& value, ChoiceDelta& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kDeltaFields);
}

Json encodeValue(const ChoiceDelta& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kDeltaFields);
}

void decodeValue(const Json& value, DeltaToolCall& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kToolCallFields);
}

Json encodeValue(const DeltaToolCall& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kToolCallFields);
}

void decodeValue(const Json& value, DeltaToolCallFunction& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kFunctionFields);
}

Json encodeValue(const DeltaToolCallFunction& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kFunctionFields);
}

void decodeValue(const Json& value, ChoiceLogprobs& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kLogprobsFields);
}

Json encodeValue(const ChoiceLogprobs& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kLogprobsFields);
}

void decodeValue(const Json& value, TokenLogprob& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kTokenLogprobFields);
}

Json encodeValue(const TokenLogprob& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kTokenLogprobFields);
}

void decodeValue(const Json& value, TopLogprob& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kTopLogprobFields);
}

Json encodeValue(const TopLogprob& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kTopLogprobFields);
}

} // namespace quillery::ai
