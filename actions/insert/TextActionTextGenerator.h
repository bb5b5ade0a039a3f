#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Generates placeholder text.
class TextActionTextGenerator : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::textGenerator;

    TextActionTextGenerator();
};

} // namespace quillery
