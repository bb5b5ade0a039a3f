#include "ai/model/ChatResult.h"

namespace quillery::ai {

std::optional<std::string> ChatResult::answerText() const
{
    if (choices.empty())
        return std::nullopt;
    using Param = ChatCompletionMessageParam;
    const auto& payload = choices.front().message.payload;
    // Read in place rather than through the message's content(): an answer can be long.
    if (const auto* assistant = std::get_if<Param::ChatCompletionAssistantMessageParam>(&payload))
        return assistant->content;
    if (const auto* user = std::get_if<Param::ChatCompletionUserMessageParam>(&payload))
        return user->content.string();
    if (const auto* system = std::get_if<Param::ChatCompletionSystemMessageParam>(&payload))
        return system->content;
    return std::get<Param::ChatCompletionToolMessageParam>(payload).content;
}

} // namespace quillery::ai
