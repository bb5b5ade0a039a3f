#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Generates an image from the text with the AI service.
class TextActionGenerateImage : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::generateImage;

    TextActionGenerateImage();
};

} // namespace quillery
