/*
 * Declares the body of a chat-completion request and its JSON key list, which fixes each key's
 * name and the order the fields are visited in.
 */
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

// The body of a chat-completion request. "stream" is always written, and an empty logitBias is
// written as {}. Nothing is checked or filled in.
struct ChatQuery {
    using ChatCompletionMessageParam = ai::ChatCompletionMessageParam;
    using Stop = ChatStop;
    using ResponseFormat = ChatResponseFormat;
    using ChatCompletionFunctionCallOptionParam = ai::ChatCompletionFunctionCallOptionParam;
    using ChatCompletionToolParam = ai::ChatCompletionToolParam;

    // Required, like model and stream; every other field is optional.
    std::vector<ChatCompletionMessageParam> messages{};
    std::string model{};
    std::optional<double> frequencyPenalty{};
    std::optional<std::map<std::string, std::int64_t>> logitBias{};
    std::optional<bool> logprobs{};
    std::optional<std::int64_t> maxTokens{};
    // n, maxTokens, seed and topLogprobs are held as 64-bit integers.
    std::optional<std::int64_t> n{};
    std::optional<double> presencePenalty{};
    std::optional<ResponseFormat> responseFormat{};
    std::optional<std::int64_t> seed{};
    std::optional<Stop> stop{};
    std::optional<double> temperature{};
    std::optional<ChatCompletionFunctionCallOptionParam> toolChoice{};
    std::optional<std::vector<ChatCompletionToolParam>> tools{};
    std::optional<std::int64_t> topLogprobs{};
    std::optional<double> topP{};
    std::optional<std::string> user{};
    // A plain bool, so an ordinary request carries false; streamingCopy gives the true form.
    bool stream = false;

    // The same query with stream set.
    ChatQuery streamingCopy() const;

    bool operator==(const ChatQuery&) const = default;
};

template <>
struct KeyList<ChatQuery> {
    // Keys are the service's snake_case names, for example maxTokens goes out as "max_tokens" and
    // topP as "top_p".
    static constexpr auto visit = [](auto& coder, auto& query) {
        coder.required("messages", query.messages);
        coder.required("model", query.model);
        coder.optional("frequency_penalty", query.frequencyPenalty);
        coder.optional("logit_bias", query.logitBias);
        coder.optional("logprobs", query.logprobs);
        coder.optional("max_tokens", query.maxTokens);
        coder.optional("n", query.n);
        coder.optional("presence_penalty", query.presencePenalty);
        coder.optional("response_format", query.responseFormat);
        coder.optional("seed", query.seed);
        coder.optional("stop", query.stop);
        coder.optional("temperature", query.temperature);
        coder.optional("tool_choice", query.toolChoice);
        coder.optional("tools", query.tools);
        coder.optional("top_logprobs", query.topLogprobs);
        coder.optional("top_p", query.topP);
        coder.optional("user", query.user);
        // Marked required because stream is a plain bool with no absent state.
        coder.required("stream", query.stream);
    };
};

} // namespace quillery::ai
