#pragma once

// Embedding vectors of one or more inputs: the request and the answer.

#include "ai/model/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillery::ai {

enum class EmbeddingsEncodingFormat {
    floating,
    base64,
};

template <>
struct RawValues<EmbeddingsEncodingFormat> {
    static constexpr std::string_view kTypeName = "EncodingFormat";
    static constexpr bool kEnumerable = false;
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
        std::variant<std::string, std::vector<std::string>, std::vector<std::int64_t>,
                     std::vector<std::vector<std::int64_t>>>
            value;

        bool operator==(const Input&) const = default;
    };

    Input input{};                                  // "input"
    std::string model{};                            // "model"
    std::optional<EncodingFormat> encodingFormat{}; // "encoding_format"
    std::optional<std::string> user{};              // "user"
};

struct EmbeddingsResult {
    struct Embedding {
        std::string object{};            // "object"
        std::vector<double> embedding{}; // "embedding"
        // As the service sent it; the list is not sorted by it.
        std::int64_t index = 0;        // "index"

        bool operator==(const Embedding&) const = default;
    };

    struct Usage {
        std::int64_t promptTokens = 0; // "prompt_tokens"
        std::int64_t totalTokens = 0;  // "total_tokens"

        bool operator==(const Usage&) const = default;
    };

    std::vector<Embedding> data{}; // "data"
    std::string model{};           // "model"
    Usage usage{};                 // "usage"
    std::string object{};          // "object"

    bool operator==(const EmbeddingsResult&) const = default;
};

void decodeValue(const Json& value, EmbeddingsQuery::Input& out, Decoder& decoder);
Json encodeValue(const EmbeddingsQuery::Input& value, Encoder& encoder);
void decodeValue(const Json& value, EmbeddingsQuery& out, Decoder& decoder);
Json encodeValue(const EmbeddingsQuery& value, Encoder& encoder);
void decodeValue(const Json& value, EmbeddingsResult& out, Decoder& decoder);
Json encodeValue(const EmbeddingsResult& value, Encoder& encoder);
void decodeValue(const Json& value, EmbeddingsResult::Embedding& out, Decoder& decoder);
Json encodeValue(const EmbeddingsResult::Embedding& value, Encoder& encoder);
void decodeValue(const Json& value, EmbeddingsResult::Usage& out, Decoder& decoder);
Json encodeValue(const EmbeddingsResult::Usage& value, Encoder& encoder);

} // namespace quillery::ai
