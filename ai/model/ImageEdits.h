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

struct ImageEditsQuery {
    using ResponseFormat = ImagesResponseFormat;
    using Size = ImagesSize;

    QByteArray image{};
    std::string prompt{};
    std::optional<QByteArray> mask{};
    std::optional<std::string> model{};
    std::optional<std::int64_t> n{};
    std::optional<ResponseFormat> responseFormat{};
    std::optional<Size> size{};
    std::optional<std::string> user{};

    // Fields image (image.png), mask (mask.png, only when given), model, response_format, user,
    // prompt, n, size.
    QByteArray encode(QByteArrayView boundary) const;
};

struct ImageVariationsQuery {
    using ResponseFormat = ImagesResponseFormat;

    QByteArray image{};
    std::optional<std::string> model{};
    std::optional<std::int64_t> n{};
    std::optional<ResponseFormat> responseFormat{};
    // Free text, sent unchanged.
    std::optional<std::string> size{};
    std::optional<std::string> user{};

    // Fields image (image.png), model, response_format, user, n, size.
    QByteArray encode(QByteArrayView boundary) const;
};

template <>
struct KeyList<ImageEditsQuery> {
    static constexpr auto visit = [](auto& coder, auto& query) {
        coder.required("image", query.image);
        coder.optional("mask", query.mask);
        coder.required("prompt", query.prompt);
        coder.optional("model", query.model);
        coder.optional("n", query.n);
        coder.optional("response_format", query.responseFormat);
        coder.optional("size", query.size);
        coder.optional("user", query.user);
    };
};

template <>
struct KeyList<ImageVariationsQuery> {
    static constexpr auto visit = [](auto& coder, auto& query) {
        coder.required("image", query.image);
        coder.optional("model", query.model);
        coder.optional("n", query.n);
        coder.optional("response_format", query.responseFormat);
        coder.optional("size", query.size);
        coder.optional("user", query.user);
    };
};

} // namespace quillery::ai
