/*
 * Declares the image-generation request and answer records, four enumerations sent as the texts of
 * their RawValues tables, and KeyList specialisations giving each record's JSON keys. ImagesQuery
 * refers to the enumerations through its own aliases, and Images.cpp keeps separate copies of the
 * key lists.
 */
#pragma once

// Image generation: the request and the answer, and the enumerations the image edit and
// variation requests share.

#include "ai/model/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillery::ai {

enum class ImagesResponseFormat {
    url,
    b64_json,
};

template <>
struct RawValues<ImagesResponseFormat> {
    static constexpr std::string_view kTypeName = "ResponseFormat";
    // Not enumerable, so allCases<ImagesResponseFormat>() does not compile; rawValue and fromRaw
    // still work through kTable.
    static constexpr bool kEnumerable = false;
    static constexpr std::array<std::pair<ImagesResponseFormat, std::string_view>, 2> kTable = {{
        {ImagesResponseFormat::url, "url"},
        {ImagesResponseFormat::b64_json, "b64_json"},
    }};
};

enum class ImagesStyle {
    natural,
    vivid,
};

template <>
struct RawValues<ImagesStyle> {
    static constexpr std::string_view kTypeName = "Style";
    static constexpr bool kEnumerable = true;
    static constexpr std::array<std::pair<ImagesStyle, std::string_view>, 2> kTable = {{
        {ImagesStyle::natural, "natural"},
        {ImagesStyle::vivid, "vivid"},
    }};
};

enum class ImagesQuality {
    standard,
    hd,
};

template <>
struct RawValues<ImagesQuality> {
    static constexpr std::string_view kTypeName = "Quality";
    static constexpr bool kEnumerable = true;
    static constexpr std::array<std::pair<ImagesQuality, std::string_view>, 2> kTable = {{
        {ImagesQuality::standard, "standard"},
        {ImagesQuality::hd, "hd"},
    }};
};

// Square sizes carry one number and the others carry width then height: _1792_1024 is sent as
// "1792x1024".
enum class ImagesSize {
    _256,
    _512,
    _1024,
    _1792_1024,
    _1024_1792,
};

template <>
struct RawValues<ImagesSize> {
    static constexpr std::string_view kTypeName = "Size";
    static constexpr bool kEnumerable = true;
    // The table follows declaration order, as RawValues.h requires for allCases().
    static constexpr std::array<std::pair<ImagesSize, std::string_view>, 5> kTable = {{
        {ImagesSize::_256, "256x256"},
        {ImagesSize::_512, "512x512"},
        {ImagesSize::_1024, "1024x1024"},
        {ImagesSize::_1792_1024, "1792x1024"},
        {ImagesSize::_1024_1792, "1024x1792"},
    }};
};

struct ImagesQuery {
    using ResponseFormat = ImagesResponseFormat;
    using Style = ImagesStyle;
    using Quality = ImagesQuality;
    using Size = ImagesSize;

    // The only member without std::optional, and the one key the key list marks required.
    std::string prompt{};
    std::optional<std::string> model{};
    std::optional<ResponseFormat> responseFormat{};
    // Held as std::int64_t; no range is checked here.
    std::optional<std::int64_t> n{};
    std::optional<Size> size{};
    std::optional<std::string> user{};
    std::optional<Style> style{};
    std::optional<Quality> quality{};
};

struct ImagesResult {
    // None of the three members is required, so a decoded image may carry any mix of them,
    // including none.
    struct Image {
        std::optional<std::string> b64Json{};
        std::optional<std::string> revisedPrompt{};
        std::optional<std::string> url{};

        bool operator==(const Image&) const = default;
    };

    // A double taken from the "created" key; it stays zero until decoded.
    double created = 0;
    std::vector<Image> data{};

    bool operator==(const ImagesResult&) const = default;
};

// Same keys, order and required/optional choice as kImagesQueryFields in Images.cpp.
template <>
struct KeyList<ImagesQuery> {
    static constexpr auto visit = [](auto& coder, auto& query) {
        coder.optional("model", query.model);
        coder.required("prompt", query.prompt);
        coder.optional("n", query.n);
        coder.optional("size", query.size);
        coder.optional("user", query.user);
        coder.optional("style", query.style);
        coder.optional("response_format", query.responseFormat);
        coder.optional("quality", query.quality);
    };
};

template <>
struct KeyList<ImagesResult::Image> {
    static constexpr auto visit = [](auto& coder, auto& image) {
        coder.optional("b64_json", image.b64Json);
        coder.optional("revised_prompt", image.revisedPrompt);
        coder.optional("url", image.url);
    };
};

// Both keys are required, unlike every key of an image.
template <>
struct KeyList<ImagesResult> {
    static constexpr auto visit = [](auto& coder, auto& result) {
        coder.required("created", result.created);
        coder.required("data", result.data);
    };
};

} // namespace quillery::ai
