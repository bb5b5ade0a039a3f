#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Formats the numbers in the text.
class TextActionFormatNumbers : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::formatNumbers;

    TextActionFormatNumbers();
};

} // namespace quillery
