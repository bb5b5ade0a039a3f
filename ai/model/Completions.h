/*
 * Declares the completions request and answer records and, through KeyList specializations, the
 * JSON key each field maps to. Each visit lambda takes any coder and any record reference, so one
 * key list serves both directions: reading into a mutable record or writing from a const one.
 * Nested choices are mapped by their own KeyList when the answer's list reaches them.
 */
#pragma once

// Continuation of a plain text prompt: the request and the answer (whole or one streamed event).

#include "ai/model/Coding.h"
#include "ai/model/TokenUsage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillery::ai {

// "stream" is always written.
struct CompletionsQuery {
    std::string model{};
    std::string prompt{};
    std::optional<double> temperature{};
    std::optional<std::int64_t> maxTokens{};
    std::optional<double> topP{};
    std::optional<double> frequencyPenalty{};
    std::optional<double> presencePenalty{};
    // A plain list, always written as an array (unlike a chat request's stop).
    std::optional<std::vector<std::string>> stop{};
    std::optional<std::string> user{};
    // streamingCopy returns a copy with this set to true and leaves the original as it was.
    bool stream = false;

    // The same query with stream set.
    CompletionsQuery streamingCopy() const;
};

struct CompletionsResult {
    struct Choice {
        std::string text{};
        std::int64_t index = 0;
        // Free text, held as the service sent it.
        std::optional<std::string> finishReason{};

        bool operator==(const Choice&) const = default;
    };

    using Usage = TokenUsage;

    std::string id{};
    std::string object{};
    double created = 0;
    std::string model{};
    std::vector<Choice> choices{};
    // Left empty when the usage key is absent, since it is listed as optional in the key list
    // below.
    std::optional<Usage> usage{};

    // Defaulted equality compares every field in declaration order, including each choice and the
    // usage.
    bool operator==(const CompletionsResult&) const = default;
};

template <>
struct KeyList<CompletionsQuery> {
    // The service's keys are snake_case while the fields are camelCase, so names such as
    // max_tokens and top_p are linked only by this list.
    static constexpr auto visit = [](auto& coder, auto& query) {
        coder.required("model", query.model);
        coder.required("prompt", query.prompt);
        coder.required("stream", query.stream);
        coder.optional("temperature", query.temperature);
        coder.optional("max_tokens", query.maxTokens);
        coder.optional("top_p", query.topP);
        coder.optional("frequency_penalty", query.frequencyPenalty);
        coder.optional("presence_penalty", query.presencePenalty);
        coder.optional("stop", query.stop);
        coder.optional("user", query.user);
    };
};

template <>
struct KeyList<CompletionsResult::Choice> {
    static constexpr auto visit = [](auto& coder, auto& choice) {
        coder.required("text", choice.text);
        coder.required("index", choice.index);
        coder.optional("finish_reason", choice.finishReason);
    };
};

template <>
struct KeyList<CompletionsResult> {
    static constexpr auto visit = [](auto& coder, auto& result) {
        coder.required("id", result.id);
        coder.required("object", result.object);
        coder.required("created", result.created);
        coder.required("model", result.model);
        coder.required("choices", result.choices);
        coder.optional("usage", result.usage);
    };
};

} // namespace quillery::ai
