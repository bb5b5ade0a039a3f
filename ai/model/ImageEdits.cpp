/*
 * Builds the multipart form bodies for image edit and variation requests. Each query lists its
 * parts in a fixed order and hands them, together with the caller's boundary, to
 * MultipartFormDataBodyBuilder.
 */
#include "ai/model/ImageEdits.h"

#include "ai/model/Multipart.h"

namespace quillery::ai {

namespace {

// Every file part is labelled image/png under a fixed file name, whatever the bytes actually hold.
MultipartFormDataEntry pngFile(std::string paramName, std::string fileName, std::optional<QByteArray> bytes)
{
    return MultipartFormDataEntry::file(std::move(paramName), std::move(fileName), std::move(bytes), "image/png");
}

} // namespace

QByteArray ImageEditsQuery::encode(QByteArrayView boundary) const
{
    // The same boundary has to be named in the request's multipart/form-data Content-Type header,
    // or the parts cannot be split.
    return MultipartFormDataBodyBuilder(boundary, {
        pngFile("image", "image.png", image),
        pngFile("mask", "mask.png", mask),
        MultipartFormDataEntry::string("model", formValue(model)),
        MultipartFormDataEntry::string("response_format", formValue(responseFormat)),
        MultipartFormDataEntry::string("user", formValue(user)),
        MultipartFormDataEntry::string("prompt", prompt),
        MultipartFormDataEntry::string("n", formValue(n)),
        MultipartFormDataEntry::string("size", formValue(size)),
    }).build();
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
    }).build();
}

} // namespace quillery::ai
