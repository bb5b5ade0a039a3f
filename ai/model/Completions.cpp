#include "ai/model/Completions.h"

#include "ai/model/TokenUsage.h"

namespace quillery::ai {

namespace {

constexpr auto kQueryFields = [](auto& coder, auto& query) {
    coder.required("model", query.model);
    coder.required("prompt", query.prompt);
    coder.required("stream", query.stream);
    coder.optional("temperature", query.temperature);
    coder.optional("max_tokens", query.maxTokens);
    coder.optional("top_p", query.topP);
    coder.optional("frequency_penalty", query.frequencyPenalty);
    coder.optional("presence_penalty", query.presencePenalty);
    coder.optional("stop", query.stop);
    coder.optional("user", query.user);
};

constexpr auto kChoiceFields = [](auto& coder, auto& choice) {
    coder.required("text", choice.text);
    coder.required("index", choice.index);
    coder.optional("finish_reason", choice.finishReason);
};

constexpr auto kResultFields = [](auto& coder, auto& result) {
    coder.required("id", result.id);
    coder.required("object", result.object);
    coder.required("created", result.created);
    coder.required("model", result.model);
    coder.required("choices", result.choices);
    coder.optional("usage", result.usage);
};

} // namespace

CompletionsQuery CompletionsQuery::streamingCopy() const
{
    CompletionsQuery copy = *this;
    copy.stream = true;
    return copy;
}

void decodeValue(const Json& value, CompletionsQuery& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kQueryFields);
}

Json encodeValue(const CompletionsQuery& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kQueryFields);
}

void decodeValue(const Json& value, CompletionsResult& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kResultFields);
}

Json encodeValue(const CompletionsResult& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kResultFields);
}

void decodeValue(const Json& value, CompletionsResult::Choice& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kChoiceFields);
}

Json encodeValue(const CompletionsResult::Choice& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kChoiceFields);
}

void decodeValue(const Json& value, CompletionsResult::Usage& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kTokenUsageFields);
}

Json encodeValue(const CompletionsResult::Usage& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kTokenUsageFields);
}

} // namespace quillery::ai
