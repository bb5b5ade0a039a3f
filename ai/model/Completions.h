#pragma once

// Continuation of a plain text prompt: the request and the answer (whole or one streamed event).

#include "ai/model/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillery::ai {

// JSON keys in the order model, prompt, stream, temperature, max_tokens, top_p,
// frequency_penalty, presence_penalty, stop, user; "stream" is always written.
struct CompletionsQuery {
    std::string model{};                             // "model"
    std::string prompt{};                            // "prompt"
    std::optional<double> temperature{};             // "temperature"
    std::optional<std::int64_t> maxTokens{};         // "max_tokens"
    std::optional<double> topP{};                    // "top_p"
    std::optional<double> frequencyPenalty{};        // "frequency_penalty"
    std::optional<double> presencePenalty{};         // "presence_penalty"
    // A plain list, always written as an array (unlike a chat request's stop).
    std::optional<std::vector<std::string>> stop{}; // "stop"
    std::optional<std::string> user{};               // "user"
    bool stream = false;                           // "stream"

    // The same query with stream set.
    CompletionsQuery streamingCopy() const;
};

struct CompletionsResult {
    struct Choice {
        std::string text{};                         // "text"
        std::int64_t index = 0;                   // "index"
        // Free text, held as the service sent it.
        std::optional<std::string> finishReason{}; // "finish_reason"

        bool operator==(const Choice&) const = default;
    };

    struct Usage {
        std::int64_t promptTokens = 0;     // "prompt_tokens"
        std::int64_t completionTokens = 0; // "completion_tokens"
        std::int64_t totalTokens = 0;      // "total_tokens"

        bool operator==(const Usage&) const = default;
    };

    std::string id{};              // "id"
    std::string object{};          // "object"
    double created = 0;          // "created"
    std::string model{};           // "model"
    std::vector<Choice> choices{}; // "choices"
    std::optional<Usage> usage{};  // "usage"

    bool operator==(const CompletionsResult&) const = default;
};

void decodeValue(const Json& value, CompletionsQuery& out, Decoder& decoder);
Json encodeValue(const CompletionsQuery& value, Encoder& encoder);
void decodeValue(const Json& value, CompletionsResult& out, Decoder& decoder);
Json encodeValue(const CompletionsResult& value, Encoder& encoder);
void decodeValue(const Json& value, CompletionsResult::Choice& out, Decoder& decoder);
Json encodeValue(const CompletionsResult::Choice& value, Encoder& encoder);
void decodeValue(const Json& value, CompletionsResult::Usage& out, Decoder& decoder);
Json encodeValue(const CompletionsResult::Usage& value, Encoder& encoder);

} // namespace quillery::ai
