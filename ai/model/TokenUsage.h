#pragma once

// The token counts of a completions or edits answer (the chat answer has its own, with its keys in
// another order).

#include "ai/model/Coding.h"

#include <cstdint>

namespace quillery::ai {

// As received; the total is not checked against the other two.
struct TokenUsage {
    std::int64_t promptTokens = 0;
    std::int64_t completionTokens = 0;
    std::int64_t totalTokens = 0;

    bool operator==(const TokenUsage&) const = default;
};

template <>
struct KeyList<TokenUsage> {
    static constexpr auto visit = [](auto& coder, auto& usage) {
        coder.required("prompt_tokens", usage.promptTokens);
        coder.required("completion_tokens", usage.completionTokens);
        coder.required("total_tokens", usage.totalTokens);
    };
};

} // namespace quillery::ai
