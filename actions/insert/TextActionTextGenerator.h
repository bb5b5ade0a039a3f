#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Generates placeholder text.
class TextActionTextGenerator : public TextAction {
public:
    TextActionTextGenerator();
};

} // namespace quillery
