#pragma once

// Rewriting an input text by an instruction: the request and the answer.

#include "ai/model/Coding.h"
#include "ai/model/TokenUsage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillery::ai {

// Keys are the field names: "topP" is camelCase on the wire, and "top_p" is not read.
struct EditsQuery {
    std::string model{};
    std::optional<std::string> input{};
    std::string instruction{};
    std::optional<std::int64_t> n{};
    std::optional<double> temperature{};
    std::optional<double> topP{};
};

struct EditsResult {
    struct Choice {
        std::string text{};
        std::int64_t index = 0;

        bool operator==(const Choice&) const = default;
    };

    using Usage = TokenUsage;

    std::string object{};
    double created = 0;
    std::vector<Choice> choices{};
    // Required, unlike in a completions answer.
    Usage usage{};

    bool operator==(const EditsResult&) const = default;
};

template <>
struct KeyList<EditsQuery> {
    static constexpr auto visit = [](auto& coder, auto& query) {
        coder.required("model", query.model);
        coder.optional("input", query.input);
        coder.required("instruction", query.instruction);
        coder.optional("n", query.n);
        coder.optional("temperature", query.temperature);
        coder.optional("topP", query.topP);
    };
};

template <>
struct KeyList<EditsResult::Choice> {
    static constexpr auto visit = [](auto& coder, auto& choice) {
        coder.required("text", choice.text);
        coder.required("index", choice.index);
    };
};

template <>
struct KeyList<EditsResult> {
    static constexpr auto visit = [](auto& coder, auto& result) {
        coder.required("object", result.object);
        coder.required("created", result.created);
        coder.required("choices", result.choices);
        coder.required("usage", result.usage);
    };
};

} // namespace quillery::ai
