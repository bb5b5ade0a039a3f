/*
 * Gives the embeddings input its own codec, since it holds one of four payload types instead of
 * named fields.
 */
#include "ai/model/Embeddings.h"

namespace quillery::ai {

namespace {

// Kept in the order of the variant's alternatives.
constexpr std::string_view kInputCases[] = {"string", "stringList", "intList", "intMatrix"};

} // namespace

void decodeValue(const Json& value, EmbeddingsQuery::Input& out, Decoder& decoder)
{
    readKeyedVariant(value, kInputCases, out.value, decoder);
}

Json encodeValue(const EmbeddingsQuery::Input& value, Encoder& encoder)
{
    return encodeBare(value.value, encoder);
}

} // namespace quillery::ai
