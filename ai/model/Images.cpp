/*
 * Maps the image request, the answer and each answer image to and from JSON. Each record's keys
 * are one generic lambda handed to decodeRecord or encodeRecord, so one list serves both
 * directions with the same keys and order. The lists repeat the KeyList specialisations in
 * Images.h without using them, so a key changed in one place stays unchanged in the other.
 */
#include "ai/model/Images.h"

namespace quillery::ai {

namespace {

constexpr auto kImagesQueryFields = [](auto& coder, auto& query) {
    coder.optional("model", query.model);
    // prompt is the only request key given with required; every other key goes through optional.
    coder.required("prompt", query.prompt);
    coder.optional("n", query.n);
    coder.optional("size", query.size);
    coder.optional("user", query.user);
    coder.optional("style", query.style);
    coder.optional("response_format", query.responseFormat);
    coder.optional("quality", query.quality);
};

constexpr auto kImageFields = [](auto& coder, auto& image) {
    coder.optional("b64_json", image.b64Json);
    coder.optional("revised_prompt", image.revisedPrompt);
    coder.optional("url", image.url);
};

constexpr auto kImagesResultFields = [](auto& coder, auto& result) {
    coder.required("created", result.created);
    coder.required("data", result.data);
};

} // namespace

void decodeValue(const Json& value, ImagesQuery& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kImagesQueryFields);
}

Json encodeValue(const ImagesQuery& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kImagesQueryFields);
}

void decodeValue(const Json& value, ImagesResult& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kImagesResultFields);
}

Json encodeValue(const ImagesResult& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kImagesResultFields);
}

void decodeValue(const Json& value, ImagesResult::Image& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kImageFields);
}

Json encodeValue(const ImagesResult::Image& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kImageFields);
}

} // namespace quillery::ai
