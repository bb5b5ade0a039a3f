#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Rewrites the text with the AI service.
class TextActionChatGPT : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::chatGPT;

    TextActionChatGPT();
};

} // namespace quillery
