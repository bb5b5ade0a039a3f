#pragma once

// The key list of the token counts that the completions and edits answers share; the chat
// answer lists the same keys in another order.

namespace quillery::ai {

// Token counts, as received; the total is not checked against the other two.
struct TokenUsageKeyList {
    static constexpr auto visit = [](auto& coder, auto& usage) {
        coder.required("prompt_tokens", usage.promptTokens);
        coder.required("completion_tokens", usage.completionTokens);
        coder.required("total_tokens", usage.totalTokens);
    };
};

} // namespace quillery::ai
