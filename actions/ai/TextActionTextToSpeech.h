#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Speaks the text with the AI service.
class TextActionTextToSpeech : public TextAction {
public:
    TextActionTextToSpeech();
};

} // namespace quillery
