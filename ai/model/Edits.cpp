/*
 * Provides the JSON codecs for the edits request, its answer, each choice and the token usage by
 * pairing decodeRecord and encodeRecord with a per-record field lambda. Each lambda names every
 * key once and is called with whichever coder the reading or writing side supplies, so a key added
 * to a lambda is picked up in both directions. The usage overloads reuse kTokenUsageFields because
 * EditsResult::Usage is TokenUsage.
 */
#include "ai/model/Edits.h"

#include "ai/model/TokenUsage.h"

namespace quillery::ai {

namespace {

constexpr auto kQueryFields = [](auto& coder, auto& query) {
    coder.required("model", query.model);
    coder.optional("input", query.input);
    coder.required("instruction", query.instruction);
    coder.optional("n", query.n);
    coder.optional("temperature", query.temperature);
    coder.optional("topP", query.topP);
};

constexpr auto kChoiceFields = [](auto& coder, auto& choice) {
    coder.required("text", choice.text);
    coder.required("index", choice.index);
};

// No id or model key is listed, so neither is read or written for an edits answer.
constexpr auto kResultFields = [](auto& coder, auto& result) {
    coder.required("object", result.object);
    coder.required("created", result.created);
    coder.required("choices", result.choices);
    coder.required("usage", result.usage);
};

} // namespace

void decodeValue(const Json& value, EditsQuery& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kQueryFields);
}

Json encodeValue(const EditsQuery& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kQueryFields);
}

void decodeValue(const Json& value, EditsResult& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kResultFields);
}

Json encodeValue(const EditsResult& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kResultFields);
}

void decodeValue(const Json& value, EditsResult::Choice& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kChoiceFields);
}

Json encodeValue(const EditsResult::Choice& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kChoiceFields);
}

void decodeValue(const Json& value, EditsResult::Usage& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kTokenUsageFields);
}

Json encodeValue(const EditsResult::Usage& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kTokenUsageFields);
}

} // namespace quillery::ai
