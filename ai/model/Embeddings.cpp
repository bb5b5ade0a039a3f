#include "ai/model/Embeddings.h"

namespace quillery::ai {

namespace {

constexpr std::string_view kInputCases[] = {"string", "stringList", "intList", "intMatrix"};

constexpr auto kQueryFields = [](auto& coder, auto& query) {
    coder.required("input", query.input);
    coder.required("model", query.model);
    coder.optional("encoding_format", query.encodingFormat);
    coder.optional("user", query.user);
};

constexpr auto kEmbeddingFields = [](auto& coder, auto& embedding) {
    coder.required("object", embedding.object);
    coder.required("embedding", embedding.embedding);
    coder.required("index", embedding.index);
};

constexpr auto kUsageFields = [](auto& coder, auto& usage) {
    coder.required("prompt_tokens", usage.promptTokens);
    coder.required("total_tokens", usage.totalTokens);
};

constexpr auto kResultFields = [](auto& coder, auto& result) {
    coder.required("data", result.data);
    coder.required("model", result.model);
    coder.required("usage", result.usage);
    coder.required("object", result.object);
};

} // namespace

void decodeValue(const Json& value, EmbeddingsQuery::Input& out, Decoder& decoder)
{
    readKeyedVariant(value, kInputCases, out.value, decoder);
}

Json encodeValue(const EmbeddingsQuery::Input& value, Encoder& encoder)
{
    return encodeBare(value.value, encoder);
}

void decodeValue(const Json& value, EmbeddingsQuery& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kQueryFields);
}

Json encodeValue(const EmbeddingsQuery& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kQueryFields);
}

void decodeValue(const Json& value, EmbeddingsResult& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kResultFields);
}

Json encodeValue(const EmbeddingsResult& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kResultFields);
}

void decodeValue(const Json& value, EmbeddingsResult::Embedding& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kEmbeddingFields);
}

Json encodeValue(const EmbeddingsResult::Embedding& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kEmbeddingFields);
}

void decodeValue(const Json& value, EmbeddingsResult::Usage& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kUsageFields);
}

Json encodeValue(const EmbeddingsResult::Usage& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kUsageFields);
}

} // namespace quillery::ai
