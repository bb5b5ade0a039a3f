#pragma once

// The whole answer to a chat-completion request sent without streaming, and the log-probability
// records it shares with the streamed answer.

#include "ai/model/ChatMessage.h"
#include "ai/model/Coding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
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

// One of the likeliest tokens at a position.
struct ChatTopLogprob {
    std::string token{};
    // The token's bytes as numbers.
    std::optional<std::vector<std::int64_t>> bytes{};
    double logprob = 0;

    bool operator==(const ChatTopLogprob&) const = default;
};

// The log-probability of one produced token with the likeliest alternatives at its position:
// TopLogprobs is a list in a ChatResult, where "top_logprobs" is required, and an optional list
// in a streamed chunk.
template <typename TopLogprobs>
struct ChatTokenLogprob {
    using TopLogprob = ChatTopLogprob;

    std::string token{};
    std::optional<std::vector<std::int64_t>> bytes{};
    double logprob = 0;
    TopLogprobs topLogprobs{};

    bool operator==(const ChatTokenLogprob&) const = default;
};

template <typename TopLogprobs>
struct ChatChoiceLogprobs {
    using ChatCompletionTokenLogprob = ChatTokenLogprob<TopLogprobs>;

    std::optional<std::vector<ChatCompletionTokenLogprob>> content{};

    bool operator==(const ChatChoiceLogprobs&) const = default;
};

struct ChatResult {
    struct Choice {
        using FinishReason = ChatFinishReason;
        using ChoiceLogprobs = ChatChoiceLogprobs<std::vector<ChatTopLogprob>>;

        // The choice's position as the service numbers it.
        std::int64_t index = 0;
        std::optional<ChoiceLogprobs> logprobs{};
        ChatCompletionMessageParam message{};
        // Whatever text the service sent, also outside FinishReason.
        std::optional<std::string> finishReason{};

        bool operator==(const Choice&) const = default;
    };

    // As received; the total is not checked against the other two.
    struct CompletionUsage {
        std::int64_t completionTokens = 0;
        std::int64_t promptTokens = 0;
        std::int64_t totalTokens = 0;

        bool operator==(const CompletionUsage&) const = default;
    };

    std::string id{};
    std::string object{};
    // Seconds.
    double created = 0;
    std::string model{};
    std::vector<Choice> choices{};
    std::optional<CompletionUsage> usage{};
    std::optional<std::string> systemFingerprint{};

    // The text of the answer: the first choice's message content when it is a bare text; nothing
    // for no choices, a message without content, or a content part.
    std::optional<std::string> answerText() const;

    bool operator==(const ChatResult&) const = default;
};

template <>
struct KeyList<ChatTopLogprob> {
    static constexpr auto visit = [](auto& coder, auto& top) {
        coder.required("token", top.token);
        coder.optional("bytes", top.bytes);
        coder.required("logprob", top.logprob);
    };
};

template <typename TopLogprobs>
struct KeyList<ChatTokenLogprob<TopLogprobs>> {
    static constexpr auto visit = [](auto& coder, auto& token) {
        coder.required("token", token.token);
        coder.optional("bytes", token.bytes);
        coder.required("logprob", token.logprob);
        if constexpr (std::is_same_v<TopLogprobs, std::vector<ChatTopLogprob>>)
            coder.required("top_logprobs", token.topLogprobs);
        else
            coder.optional("top_logprobs", token.topLogprobs);
    };
};

template <typename TopLogprobs>
struct KeyList<ChatChoiceLogprobs<TopLogprobs>> {
    static constexpr auto visit = [](auto& coder, auto& logprobs) { coder.optional("content", logprobs.content); };
};

template <>
struct KeyList<ChatResult::Choice> {
    static constexpr auto visit = [](auto& coder, auto& choice) {
        coder.required("index", choice.index);
        coder.optional("logprobs", choice.logprobs);
        coder.required("message", choice.message);
        coder.optional("finish_reason", choice.finishReason);
    };
};

template <>
struct KeyList<ChatResult::CompletionUsage> {
    static constexpr auto visit = [](auto& coder, auto& usage) {
        coder.required("completion_tokens", usage.completionTokens);
        coder.required("prompt_tokens", usage.promptTokens);
        coder.required("total_tokens", usage.totalTokens);
    };
};

template <>
struct KeyList<ChatResult> {
    static constexpr auto visit = [](auto& coder, auto& result) {
        coder.required("id", result.id);
        coder.required("object", result.object);
        coder.required("created", result.created);
        coder.required("model", result.model);
        coder.required("choices", result.choices);
        coder.optional("usage", result.usage);
        coder.optional("system_fingerprint", result.systemFingerprint);
    };
};

} // namespace quillery::ai
