#pragma once

// The body of a chat-completion request.

#include "ai/model/ChatMessage.h"
#include "ai/model/ChatTools.h"
#include "ai/model/Coding.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillery::ai {

// Written with the keys below in this order; "stream" is always written, and an empty logitBias
// is written as {}. Nothing is checked or filled in.
struct ChatQuery {
    using ChatCompletionMessageParam = ai::ChatCompletionMessageParam;
    using Stop = ChatStop;
    using ResponseFormat = ChatResponseFormat;
    using ChatCompletionFunctionCallOptionParam = ai::ChatCompletionFunctionCallOptionParam;
    using ChatCompletionToolParam = ai::ChatCompletionToolParam;

    std::vector<ChatCompletionMessageParam> messages{};        // "messages"
    std::string model{};                                       // "model"
    std::optional<double> frequencyPenalty{};                  // "frequency_penalty"
    std::optional<std::map<std::string, std::int64_t>> logitBias{}; // "logit_bias"
    std::optional<bool> logprobs{};                            // "logprobs"
    std::optional<std::int64_t> maxTokens{};                   // "max_tokens"
    std::optional<std::int64_t> n{};                           // "n"
    std::optional<double> presencePenalty{};                   // "presence_penalty"
    std::optional<ResponseFormat> responseFormat{};            // "response_format"
    std::optional<std::int64_t> seed{};                        // "seed"
    std::optional<Stop> stop{};                                // "stop"
    std::optional<double> temperature{};                       // "temperature"
    std::optional<ChatCompletionFunctionCallOptionParam> toolChoice{}; // "tool_choice"
    std::optional<std::vector<ChatCompletionToolParam>> tools{}; // "tools"
    std::optional<std::int64_t> topLogprobs{};                 // "top_logprobs"
    std::optional<double> topP{};                              // "top_p"
    std::optional<std::string> user{};                         // "user"
    bool stream = false;                                     // "stream"

    // The same query with stream set.
    ChatQuery streamingCopy() const;

    bool operator==(const ChatQuery&) const = default;
};

void decodeValue(const Json& value, ChatQuery& out, Decoder& decoder);
Json encodeValue(const ChatQuery& value, Encoder& encoder);

} // namespace quillery::ai
