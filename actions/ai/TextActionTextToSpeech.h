#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Speaks the text with the AI service.
class TextActionTextToSpeech : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::textToSpeech;

    TextActionTextToSpeech();
};

} // namespace quillery
