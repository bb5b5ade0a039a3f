#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Rewrites the text with the AI service.
class TextActionChatGPT : public TextAction {
public:
    TextActionChatGPT();
};

} // namespace quillery
