/*
 * Describes one chunk of a streamed chat completion as nested plain records, and maps each record
 * to JSON through a KeyList specialisation, so the generic ObjectReader and ObjectWriter read and
 * write it from one key list. Data goes from the chunk (id, model, choices) into each Choice,
 * whose ChoiceDelta holds the new content, role and tool-call pieces. JSON keys are snake_case
 * where the fields are camelCase, and only the key lists translate between them. Every record
 * compares with a defaulted ==, member by member.
 */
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
        // Like a ChatResult's, except that "top_logprobs" may be missing.
        using ChoiceLogprobs = ChatChoiceLogprobs<std::optional<std::vector<ChatTopLogprob>>>;

        struct ChoiceDelta {
            struct ChoiceDeltaToolCall {
                struct ChoiceDeltaToolCallFunction {
                    std::optional<std::string> arguments{};
                    std::optional<std::string> name{};

                    bool operator==(const ChoiceDeltaToolCallFunction&) const = default;
                };

                // Leaves type absent, unlike the constructor below, which sets "function";
                // decoding starts from this default, so a decoded piece has a type only when the
                // chunk gives one.
                ChoiceDeltaToolCall() = default;
                // A piece of a function call; its type is "function".
                explicit ChoiceDeltaToolCall(std::int64_t callIndex, std::optional<std::string> callId = std::nullopt,
                                             std::optional<ChoiceDeltaToolCallFunction> callFunction = std::nullopt);

                std::int64_t index = 0;
                std::optional<std::string> id{};
                std::optional<ChoiceDeltaToolCallFunction> function{};
                std::optional<std::string> type{};

                bool operator==(const ChoiceDeltaToolCall&) const = default;
            };

            std::optional<std::string> content{};
            std::optional<ChatRole> role{};
            // A missing or null "tool_calls" key reads as nullopt, while [] reads as an empty
            // vector, so absent and empty stay distinct.
            std::optional<std::vector<ChoiceDeltaToolCall>> toolCalls{};

            bool operator==(const ChoiceDelta&) const = default;
        };

        std::int64_t index = 0;
        // Required; {} is a delta with nothing in it.
        ChoiceDelta delta{};
        // A text outside the raw values makes the chunk unreadable.
        std::optional<FinishReason> finishReason{};
        std::optional<ChoiceLogprobs> logprobs{};

        bool operator==(const Choice&) const = default;
    };

    std::string id{};
    std::string object{};
    // Seconds.
    double created = 0;
    std::string model{};
    std::vector<Choice> choices{};
    std::optional<std::string> systemFingerprint{};

    bool operator==(const ChatStreamResult&) const = default;
};

template <>
struct KeyList<ChatStreamResult::Choice::ChoiceDelta::ChoiceDeltaToolCall::ChoiceDeltaToolCallFunction> {
    static constexpr auto visit = [](auto& coder, auto& function) {
        coder.optional("arguments", function.arguments);
        coder.optional("name", function.name);
    };
};

template <>
struct KeyList<ChatStreamResult::Choice::ChoiceDelta::ChoiceDeltaToolCall> {
    static constexpr auto visit = [](auto& coder, auto& call) {
        // Index is the only required key of a tool-call piece; a piece without it fails the whole
        // chunk with keyNotFound.
        coder.required("index", call.index);
        coder.optional("id", call.id);
        coder.optional("function", call.function);
        coder.optional("type", call.type);
    };
};

template <>
struct KeyList<ChatStreamResult::Choice::ChoiceDelta> {
    static constexpr auto visit = [](auto& coder, auto& delta) {
        coder.optional("content", delta.content);
        coder.optional("role", delta.role);
        coder.optional("tool_calls", delta.toolCalls);
    };
};

template <>
struct KeyList<ChatStreamResult::Choice> {
    static constexpr auto visit = [](auto& coder, auto& choice) {
        coder.required("index", choice.index);
        // A missing "delta" fails with keyNotFound and a null one with valueNotFound, even though
        // every key inside it is optional.
        coder.required("delta", choice.delta);
        coder.optional("finish_reason", choice.finishReason);
        coder.optional("logprobs", choice.logprobs);
    };
};

template <>
struct KeyList<ChatStreamResult> {
    static constexpr auto visit = [](auto& coder, auto& result) {
        // Writing follows this order; reading looks each key up by name, so the order of the keys
        // in the input does not matter.
        coder.required("id", result.id);
        coder.required("object", result.object);
        // Any JSON number is accepted here; an integer is converted to double.
        coder.required("created", result.created);
        coder.required("model", result.model);
        // May be empty; elements are read in order, and the first failing choice stops reading
        // with its index in the error path.
        coder.required("choices", result.choices);
        // A missing key and null both read as absent, and an absent value is left out when
        // writing.
        coder.optional("system_fingerprint", result.systemFingerprint);
    };
};

} // namespace quillery::ai
