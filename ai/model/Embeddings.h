/*
 * Declares the embeddings request and answer records with their KeyList key mappings, plus a
 * raw-value table for the encoding format. The input field has no key list of its own; the two
 * codec functions declared here handle it when the query's list reaches it. Usage is a local
 * struct holding only prompt and total token counts rather than the shared TokenUsage.
 */
#pragma once

// Embedding vectors of one or more inputs: the request and the answer.

#include "ai/model/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillery::ai {

// The floating case stands for the wire value "float", which cannot be an enumerator name because
// float is a C++ keyword.
enum class EmbeddingsEncodingFormat {
    floating,
    base64,
};

template <>
struct RawValues<EmbeddingsEncodingFormat> {
    static constexpr std::string_view kTypeName = "EncodingFormat";
    static constexpr bool kEnumerable = false;
    // Maps each enumerator to its wire string; the array size is fixed at 2, so a new enumerator
    // needs both a new row and a larger size.
    static constexpr std::array<std::pair<EmbeddingsEncodingFormat, std::string_view>, 2> kTable = {{
        {EmbeddingsEncodingFormat::floating, "float"},
        {EmbeddingsEncodingFormat::base64, "base64"},
    }};
};

struct EmbeddingsQuery {
    using EncodingFormat = EmbeddingsEncodingFormat;

    // Written as the payload alone: a string, or an array of strings, integers or integer arrays.
    // Read in the single-key form {"string" | "stringList" | "intList" | "intMatrix": {"_0": ...}}.
    struct Input {
        // The alternative order must stay in step with the case names in kInputCases, which the
        // reading codec uses.
        std::variant<std::string, std::vector<std::string>, std::vector<std::int64_t>,
                     std::vector<std::vector<std::int64_t>>>
            value;

        bool operator==(const Input&) const = default;
    };

    Input input{};
    std::string model{};
    std::optional<EncodingFormat> encodingFormat{};
    std::optional<std::string> user{};
};

struct EmbeddingsResult {
    struct Embedding {
        std::string object{};
        std::vector<double> embedding{};
        // As the service sent it; the list is not sorted by it.
        std::int64_t index = 0;

        bool operator==(const Embedding&) const = default;
    };

    struct Usage {
        std::int64_t promptTokens = 0;
        std::int64_t totalTokens = 0;

        bool operator==(const Usage&) const = default;
    };

    std::vector<Embedding> data{};
    std::string model{};
    Usage usage{};
    std::string object{};

    bool operator==(const EmbeddingsResult&) const = default;
};

// Input has no KeyList, so these overloads are what the query's input key is read and written
// with.
void decodeValue(const Json& value, EmbeddingsQuery::Input& out, Decoder& decoder);
Json encodeValue(const EmbeddingsQuery::Input& value, Encoder& encoder);

template <>
struct KeyList<EmbeddingsQuery> {
    static constexpr auto visit = [](auto& coder, auto& query) {
        coder.required("input", query.input);
        coder.required("model", query.model);
        coder.optional("encoding_format", query.encodingFormat);
        coder.optional("user", query.user);
    };
};

template <>
struct KeyList<EmbeddingsResult::Embedding> {
    static constexpr auto visit = [](auto& coder, auto& embedding) {
        coder.required("object", embedding.object);
        coder.required("embedding", embedding.embedding);
        coder.required("index", embedding.index);
    };
};

template <>
struct KeyList<EmbeddingsResult::Usage> {
    static constexpr auto visit = [](auto& coder, auto& usage) {
        coder.required("prompt_tokens", usage.promptTokens);
        coder.required("total_tokens", usage.totalTokens);
    };
};

template <>
struct KeyList<EmbeddingsResult> {
    static constexpr auto visit = [](auto& coder, auto& result) {
        coder.required("data", result.data);
        coder.required("model", result.model);
        coder.required("usage", result.usage);
        coder.required("object", result.object);
    };
};

} // namespace quillery::ai
