#include "ai/model/ImageEdits.h"

#include "ai/model/Multipart.h"

namespace quillery::ai {

namespace {

constexpr auto kEditsFields = [](auto& coder, auto& query) {
    coder.required("image", query.image);
    coder.optional("mask", query.mask);
    coder.required("prompt", query.prompt);
    coder.optional("model", query.model);
    coder.optional("n", query.n);
    coder.optional("response_format", query.responseFormat);
    coder.optional("size", query.size);
    coder.optional("user", query.user);
};

constexpr auto kVariationsFields = [](auto& coder, auto& query) {
    coder.required("image", query.image);
    coder.optional("model", query.model);
    coder.optional("n", query.n);
    coder.optional("response_format", query.responseFormat);
    coder.optional("size", query.size);
    coder.optional("user", query.user);
};

MultipartFormDataEntry pngFile(std::string paramName, std::string fileName, std::optional<QByteArray> bytes)
{
    return MultipartFormDataEntry::file(std::move(paramName), std::move(fileName), std::move(bytes), "image/png");
}

} // namespace

QByteArray ImageEditsQuery::encode(QByteArrayView boundary) const
{
    return MultipartFormDataBodyBuilder(boundary, {
                                                      pngFile("image", "image.png", image),
                                                      pngFile("mask", "mask.png", mask),
                                                      MultipartFormDataEntry::string("model", formValue(model)),
                                                      MultipartFormDataEntry::string("response_format", formValue(responseFormat)),
                                                      MultipartFormDataEntry::string("user", formValue(user)),
                                                      MultipartFormDataEntry::string("prompt", prompt),
                                                      MultipartFormDataEntry::string("n", formValue(n)),
                                                      MultipartFormDataEntry::string("size", formValue(size)),
                                                  })
        .build();
}

QByteArray ImageVariationsQuery::encode(QByteArrayView boundary) const
{
    return MultipartFormDataBodyBuilder(boundary, {
                                                      pngFile("image", "image.png", image),
                                                      MultipartFormDataEntry::string("model", formValue(model)),
                                                      MultipartFormDataEntry::string("response_format", formValue(responseFormat)),
                                                      MultipartFormDataEntry::string("user", formValue(user)),
                                                      MultipartFormDataEntry::string("n", formValue(n)),
                                                      MultipartFormDataEntry::string("size", formValue(size)),
                                                  })
        .build();
}

void decodeValue(const Json& value, ImageEditsQuery& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kEditsFields);
}

Json encodeValue(const ImageEditsQuery& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kEditsFields);
}

void decodeValue(const Json& value, ImageVariationsQuery& out, Decoder& decoder)
{
    decodeRecord(value, out, decoder, kVariationsFields);
}

Json encodeValue(const ImageVariationsQuery& value, Encoder& encoder)
{
    return encodeRecord(value, encoder, kVariationsFields);
}

} // namespace quillery::ai
