#pragma once

// The key list of the token counts that the completions and edits answers share (the chat
// answer lists the same keys in another order). Internal to the records' sources.

namespace quillery::ai {

inline constexpr auto kTokenUsageFields = [](auto& coder, auto& usage) {
    coder.required("prompt_tokens", usage.promptTokens);
    coder.required("completion_tokens", usage.completionTokens);
    coder.required("total_tokens", usage.totalTokens);
};

} // namespace quillery::ai
