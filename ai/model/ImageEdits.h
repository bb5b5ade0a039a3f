#pragma once

// Image edit and variation requests, sent as forms. Their JSON form is never sent; the image
// bytes are Base64 text there.

#include "ai/model/Coding.h"
#include "ai/model/Images.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <string>

namespace quillery::ai {

// JSON keys in the order image, mask, prompt, model, n, response_format, size, user.
struct ImageEditsQuery {
    using ResponseFormat = ImagesResponseFormat;
    using Size = ImagesSize;

    QByteArray image{};                             // "image"
    std::string prompt{};                           // "prompt"
    std::optional<QByteArray> mask{};               // "mask"
    std::optional<std::string> model{};             // "model"
    std::optional<std::int64_t> n{};                // "n"
    std::optional<ResponseFormat> responseFormat{}; // "response_format"
    std::optional<Size> size{};                     // "size"
    std::optional<std::string> user{};              // "user"

    // Fields image (image.png), mask (mask.png, only when given), model, response_format, user,
    // prompt, n, size.
    QByteArray encode(QByteArrayView boundary) const;
};

struct ImageVariationsQuery {
    using ResponseFormat = ImagesResponseFormat;

    QByteArray image{};                             // "image"
    std::optional<std::string> model{};             // "model"
    std::optional<std::int64_t> n{};                // "n"
    std::optional<ResponseFormat> responseFormat{}; // "response_format"
    // Free text, sent unchanged.
    std::optional<std::string> size{};              // "size"
    std::optional<std::string> user{};              // "user"

    // Fields image (image.png), model, response_format, user, n, size.
    QByteArray encode(QByteArrayView boundary) const;
};

void decodeValue(const Json& value, ImageEditsQuery& out, Decoder& decoder);
Json encodeValue(const ImageEditsQuery& value, Encoder& encoder);
void decodeValue(const Json& value, ImageVariationsQuery& out, Decoder& decoder);
Json encodeValue(const ImageVariationsQuery& value, Encoder& encoder);

} // namespace quillery::ai
