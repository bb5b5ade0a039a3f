/*
 * Defines the tool-call piece's constructor, which moves the optional id and function in and
 * always sets the type to "function".
 */
#include "ai/model/ChatStreamResult.h"

namespace quillery::ai {

using ChoiceDeltaToolCall = ChatStreamResult::Choice::ChoiceDelta::ChoiceDeltaToolCall;

ChoiceDeltaToolCall::ChoiceDeltaToolCall(std::int64_t callIndex, std::optional<std::string> callId,
                                         std::optional<ChoiceDeltaToolCallFunction> callFunction)
    : index(callIndex), id(std::move(callId)), function(std::move(callFunction)), type("function")
{
}

} // namespace quillery::ai
