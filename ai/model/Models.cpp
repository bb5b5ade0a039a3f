/*
 * Maps the model lookup, one model's description and the model list to and from JSON. Each record
 * goes through one generic field lambda passed to decodeRecord and encodeRecord. The lambdas
 * repeat the KeyList specialisations in Models.h without using them.
 */
#include "ai/model/Models.h"

namespace quillery::ai {

namespace {

constexpr auto kQueryFields = [](auto& coder, auto& query) { coder.required("model", query.model); };

// Every key here is required; "owned_by" maps to ownedBy.
constexpr auto kModelFields = [](auto& coder, auto& model) {
    coder.required("id", model.id);
    coder.required("created", model.created);
    coder.required("object", model.object);
    coder.required("owned_by", model.ownedBy);
};

constexpr auto kModelsFields = [](auto& coder, auto& models) {
    // Both keys are required, with "data" first, as in KeyList<ModelsResult>.
    coder.required("data", models.data);
    coder.required("object", models.object);
};

} // namespace

void decodeValue(const Json& value, ModelQuery& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kQueryFields);
}

Json encodeValue(const ModelQuery& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kQueryFields);
}

void decodeValue(const Json& value, ModelResult& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kModelFields);
}

Json encodeValue(const ModelResult& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kModelFields);
}

void decodeValue(const Json& value, ModelsResult& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kModelsFields);
}

Json encodeValue(const ModelsResult& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kModelsFields);
}

} // namespace quillery::ai
