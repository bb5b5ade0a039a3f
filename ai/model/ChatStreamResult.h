#pragma once

// One event of a streamed chat answer: per choice, the piece (delta) this chunk adds.

#include "ai/model/ChatMessage.h"
#include "ai/model/ChatResult.h"
#include "ai/model/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillery::ai {

struct ChatStreamResult {
    struct Choice {
        using FinishReason = ChatFinishReason;

        struct ChoiceDelta {
            struct ChoiceDeltaToolCall {
                struct ChoiceDeltaToolCallFunction {
                    std::optional<std::string> arguments{}; // "arguments"
                    std::optional<std::string> name{};      // "name"

                    bool operator==(const ChoiceDeltaToolCallFunction&) const = default;
                };

                ChoiceDeltaToolCall() = default;
                // A piece of a function call; its type is "function".
                explicit ChoiceDeltaToolCall(std::int64_t callIndex, std::optional<std::string> callId = std::nullopt,
                                             std::optional<ChoiceDeltaToolCallFunction> callFunction = std::nullopt);

                std::int64_t index = 0;                             // "index"
                std::optional<std::string> id{};                      // "id"
                std::optional<ChoiceDeltaToolCallFunction> function{}; // "function"
                std::optional<std::string> type{};                    // "type"

                bool operator==(const ChoiceDeltaToolCall&) const = default;
            };

            std::optional<std::string> content{};                       // "content"
            std::optional<ChatRole> role{};                             // "role"
            std::optional<std::vector<ChoiceDeltaToolCall>> toolCalls{}; // "tool_calls"

            bool operator==(const ChoiceDelta&) const = default;
        };

        struct ChoiceLogprobs {
            struct ChatCompletionTokenLogprob {
                struct TopLogprob {
                    std::string token{};                              // "token"
                    std::optional<std::vector<std::int64_t>> bytes{}; // "bytes"
                    double logprob = 0;                             // "logprob"

                    bool operator==(const TopLogprob&) const = default;
                };

                std::string token{};                                   // "token"
                std::optional<std::vector<std::int64_t>> bytes{};      // "bytes"
                double logprob = 0;                                  // "logprob"
                // Optional here, unlike in a ChatResult.
                std::optional<std::vector<TopLogprob>> topLogprobs{}; // "top_logprobs"

                bool operator==(const ChatCompletionTokenLogprob&) const = default;
            };

            std::optional<std::vector<ChatCompletionTokenLogprob>> content{}; // "content"

            bool operator==(const ChoiceLogprobs&) const = default;
        };

        std::int64_t index = 0;                  // "index"
        // Required; {} is a delta with nothing in it.
        ChoiceDelta delta{};                       // "delta"
        // A text outside the raw values makes the chunk unreadable.
        std::optional<FinishReason> finishReason{}; // "finish_reason"
        std::optional<ChoiceLogprobs> logprobs{};  // "logprobs"

        bool operator==(const Choice&) const = default;
    };

    std::string id{};                               // "id"
    std::string object{};                           // "object"
    double created = 0;                           // "created", seconds
    std::string model{};                            // "model"
    std::vector<Choice> choices{};                  // "choices"
    std::optional<std::string> systemFingerprint{}; // "system_fingerprint"

    bool operator==(const ChatStreamResult&) const = default;
};

void decodeValue(const Json& value, ChatStreamResult& out, Decoder& decoder);
Json encodeValue(const ChatStreamResult& value, Encoder& encoder);
void decodeValue(const Json& value, ChatStreamResult::Choice& out, Decoder& decoder);
Json encodeValue(const ChatStreamResult::Choice& value, Encoder& encoder);
void decodeValue(const Json& value, ChatStreamResult::Choice::ChoiceDelta& out, Decoder& decoder);
Json encodeValue(const ChatStreamResult::Choice::ChoiceDelta& value, Encoder& encoder);
void decodeValue(const Json& value, ChatStreamResult::Choice::ChoiceDelta::ChoiceDeltaToolCall& out, Decoder& decoder);
Json encodeValue(const ChatStreamResult::Choice::ChoiceDelta::ChoiceDeltaToolCall& value, Encoder& encoder);
void decodeValue(const Json& value,
                 ChatStreamResult::Choice::ChoiceDelta::ChoiceDeltaToolCall::ChoiceDeltaToolCallFunction& out,
                 Decoder& decoder);
Json encodeValue(const ChatStreamResult::Choice::ChoiceDelta::ChoiceDeltaToolCall::ChoiceDeltaToolCallFunction& value,
                 Encoder& encoder);
void decodeValue(const Json& value, ChatStreamResult::Choice::ChoiceLogprobs& out, Decoder& decoder);
Json encodeValue(const ChatStreamResult::Choice::ChoiceLogprobs& value, Encoder& encoder);
void decodeValue(const Json& value, ChatStreamResult::Choice::ChoiceLogprobs::ChatCompletionTokenLogprob& out,
                 Decoder& decoder);
Json encodeValue(const ChatStreamResult::Choice::ChoiceLogprobs::ChatCompletionTokenLogprob& value,
                 Encoder& encoder);
void decodeValue(const Json& value,
                 ChatStreamResult::Choice::ChoiceLogprobs::ChatCompletionTokenLogprob::TopLogprob& out,
                 Decoder& decoder);
Json encodeValue(const ChatStreamResult::Choice::ChoiceLogprobs::ChatCompletionTokenLogprob::TopLogprob& value,
                 Encoder& encoder);

} // namespace quillery::ai
