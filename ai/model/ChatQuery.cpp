#include "ai/model/ChatQuery.h"

namespace quillery::ai {

namespace {

constexpr auto kChatQueryFields = [](auto& coder, auto& query) {
    coder.required("messages", query.messages);
    coder.required("model", query.model);
    coder.optional("frequency_penalty", query.frequencyPenalty);
    coder.optional("logit_bias", query.logitBias);
    coder.optional("logprobs", query.logprobs);
    coder.optional("max_tokens", query.maxTokens);
    coder.optional("n", query.n);
    coder.optional("presence_penalty", query.presencePenalty);
    coder.optional("response_format", query.responseFormat);
    coder.optional("seed", query.seed);
    coder.optional("stop", query.stop);
    coder.optional("temperature", query.temperature);
    coder.optional("tool_choice", query.toolChoice);
    coder.optional("tools", query.tools);
    coder.optional("top_logprobs", query.topLogprobs);
    coder.optional("top_p", query.topP);
    coder.optional("user", query.user);
    coder.required("stream", query.stream);
};

} // namespace

ChatQuery ChatQuery::streamingCopy() const
{
    ChatQuery copy = *this;
    copy.stream = true;
    return copy;
}

void decodeValue(const Json& value, ChatQuery& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kChatQueryFields);
}

Json encodeValue(const ChatQuery& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kChatQueryFields);
}

} // namespace quillery::ai
