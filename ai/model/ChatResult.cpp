#include "ai/model/ChatResult.h"

namespace quillery::ai {

namespace {

using Choice = ChatResult::Choice;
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
    coder.required("top_logprobs", token.topLogprobs);
};

constexpr auto kLogprobsFields = [](auto& coder, auto& logprobs) { coder.optional("content", logprobs.content); };

constexpr auto kChoiceFields = [](auto& coder, auto& choice) {
    coder.required("index", choice.index);
    coder.optional("logprobs", choice.logprobs);
    coder.required("message", choice.message);
    coder.optional("finish_reason", choice.finishReason);
};

constexpr auto kUsageFields = [](auto& coder, auto& usage) {
    coder.required("completion_tokens", usage.completionTokens);
    coder.required("prompt_tokens", usage.promptTokens);
    coder.required("total_tokens", usage.totalTokens);
};

constexpr auto kChatResultFields = [](auto& coder, auto& result) {
    coder.required("id", result.id);
    coder.required("object", result.object);
    coder.required("created", result.created);
    coder.required("model", result.model);
    coder.required("choices", result.choices);
    coder.optional("usage", result.usage);
    coder.optional("system_fingerprint", result.systemFingerprint);
};

} // namespace

std::optional<std::string> ChatResult::answerText() const
{
    if (choices.empty())
        return std::nullopt;
    const auto& payload = choices.front().message.payload;
    // Reads the text in place: an answer can be long.
    using Message = ChatCompletionMessageParam;
    if (const auto* assistant = std::get_if<Message::ChatCompletionAssistantMessageParam>(&payload))
        return assistant->content;
    if (const auto* user = std::get_if<Message::ChatCompletionUserMessageParam>(&payload))
        return user->content.string();
    if (const auto* system = std::get_if<Message::ChatCompletionSystemMessageParam>(&payload))
        return system->content;
    return std::get<Message::ChatCompletionToolMessageParam>(payload).content;
}

void decodeValue(const Json& value, ChatResult& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kChatResultFields);
}

Json encodeValue(const ChatResult& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kChatResultFields);
}

void decodeValue(const Json& value, Choice& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kChoiceFields);
}

Json encodeValue(const Choice& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kChoiceFields);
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

void decodeValue(const Json& value, ChatResult::CompletionUsage& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kUsageFields);
}

Json encodeValue(const ChatResult::CompletionUsage& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kUsageFields);
}

} // namespace quillery::ai
