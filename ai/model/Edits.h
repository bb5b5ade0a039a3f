#pragma once

// Rewriting an input text by an instruction: the request and the answer.

#include "ai/model/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillery::ai {

// Keys are the field names: "topP" is camelCase on the wire, and "top_p" is not read.
struct EditsQuery {
    std::string model{};                 // "model"
    std::optional<std::string> input{};  // "input"
    std::string instruction{};           // "instruction"
    std::optional<std::int64_t> n{};     // "n"
    std::optional<double> temperature{}; // "temperature"
    std::optional<double> topP{};        // "topP"
};

struct EditsResult {
    struct Choice {
        std::string text{};       // "text"
        std::int64_t index = 0; // "index"

        bool operator==(const Choice&) const = default;
    };

    struct Usage {
        std::int64_t promptTokens = 0;     // "prompt_tokens"
        std::int64_t completionTokens = 0; // "completion_tokens"
        std::int64_t totalTokens = 0;      // "total_tokens"

        bool operator==(const Usage&) const = default;
    };

    std::string object{};          // "object"
    double created = 0;          // "created"
    std::vector<Choice> choices{}; // "choices"
    // Required, unlike in a completions answer.
    Usage usage{};                 // "usage"

    bool operator==(const EditsResult&) const = default;
};

void decodeValue(const Json& value, EditsQuery& out, Decoder& decoder);
Json encodeValue(const EditsQuery& value, Encoder& encoder);
void decodeValue(const Json& value, EditsResult& out, Decoder& decoder);
Json encodeValue(const EditsResult& value, Encoder& encoder);
void decodeValue(const Json& value, EditsResult::Choice& out, Decoder& decoder);
Json encodeValue(const EditsResult::Choice& value, Encoder& encoder);
void decodeValue(const Json& value, EditsResult::Usage& out, Decoder& decoder);
Json encodeValue(const EditsResult::Usage& value, Encoder& encoder);

} // namespace quillery::ai
