#pragma once

// The whole answer to a chat-completion request sent without streaming.

#include "ai/model/ChatMessage.h"
#include "ai/model/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillery::ai {

// Why the service stopped; free text in a ChatResult, this typed form in a streamed chunk.
enum class ChatFinishReason {
    stop,
    length,
    toolCalls,
    contentFilter,
    functionCall,
};

template <>
struct RawValues<ChatFinishReason> {
    static constexpr std::string_view kTypeName = "FinishReason";
    static constexpr bool kEnumerable = false;
    static constexpr std::array<std::pair<ChatFinishReason, std::string_view>, 5> kTable = {{
        {ChatFinishReason::stop, "stop"},
        {ChatFinishReason::length, "length"},
        {ChatFinishReason::toolCalls, "tool_calls"},
        {ChatFinishReason::contentFilter, "content_filter"},
        {ChatFinishReason::functionCall, "function_call"},
    }};
};

struct ChatResult {
    struct Choice {
        using FinishReason = ChatFinishReason;

        struct ChoiceLogprobs {
            struct ChatCompletionTokenLogprob {
                struct TopLogprob {
                    std::string token{};                         // "token"
                    std::optional<std::vector<std::int64_t>> bytes{}; // "bytes"
                    double logprob = 0;                        // "logprob"

                    bool operator==(const TopLogprob&) const = default;
                };

                std::string token{};                             // "token"
                std::optional<std::vector<std::int64_t>> bytes{}; // "bytes"
                double logprob = 0;                            // "logprob"
                // Required here, unlike in a streamed chunk.
                std::vector<TopLogprob> topLogprobs{};           // "top_logprobs"

                bool operator==(const ChatCompletionTokenLogprob&) const = default;
            };

            std::optional<std::vector<ChatCompletionTokenLogprob>> content{}; // "content"

            bool operator==(const ChoiceLogprobs&) const = default;
        };

        std::int64_t index = 0;                      // "index"
        std::optional<ChoiceLogprobs> logprobs{};      // "logprobs"
        ChatCompletionMessageParam message{};          // "message"
        // Whatever text the service sent, also outside FinishReason.
        std::optional<std::string> finishReason{};     // "finish_reason"

        bool operator==(const Choice&) const = default;
    };

    struct CompletionUsage {
        std::int64_t completionTokens = 0; // "completion_tokens"
        std::int64_t promptTokens = 0;     // "prompt_tokens"
        std::int64_t totalTokens = 0;      // "total_tokens"

        bool operator==(const CompletionUsage&) const = default;
    };

    std::string id{};                            // "id"
    std::string object{};                        // "object"
    double created = 0;                        // "created", seconds
    std::string model{};                         // "model"
    std::vector<Choice> choices{};               // "choices"
    std::optional<CompletionUsage> usage{};      // "usage"
    std::optional<std::string> systemFingerprint{}; // "system_fingerprint"

    // The text of the answer: the first choice's message content when it is a bare text; nothing
    // for no choices, a message without content, or a content part.
    std::optional<std::string> answerText() const;

    bool operator==(const ChatResult&) const = default;
};

void decodeValue(const Json& value, ChatResult& out, Decoder& decoder);
Json encodeValue(const ChatResult& value, Encoder& encoder);
void decodeValue(const Json& value, ChatResult::Choice& out, Decoder& decoder);
Json encodeValue(const ChatResult::Choice& value, Encoder& encoder);
void decodeValue(const Json& value, ChatResult::Choice::ChoiceLogprobs& out, Decoder& decoder);
Json encodeValue(const ChatResult::Choice::ChoiceLogprobs& value, Encoder& encoder);
void decodeValue(const Json& value, ChatResult::Choice::ChoiceLogprobs::ChatCompletionTokenLogprob& out,
                 Decoder& decoder);
Json encodeValue(const ChatResult::Choice::ChoiceLogprobs::ChatCompletionTokenLogprob& value, Encoder& encoder);
void decodeValue(const Json& value, ChatResult::Choice::ChoiceLogprobs::ChatCompletionTokenLogprob::TopLogprob& out,
                 Decoder& decoder);
Json encodeValue(const ChatResult::Choice::ChoiceLogprobs::ChatCompletionTokenLogprob::TopLogprob& value,
                 Encoder& encoder);
void decodeValue(const Json& value, ChatResult::CompletionUsage& out, Decoder& decoder);
Json encodeValue(const ChatResult::CompletionUsage& value, Encoder& encoder);

} // namespace quillery::ai
