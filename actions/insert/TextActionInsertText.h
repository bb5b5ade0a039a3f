#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Inserts a text at a chosen place.
class TextActionInsertText : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::incertText;

    TextActionInsertText();
};

} // namespace quillery
