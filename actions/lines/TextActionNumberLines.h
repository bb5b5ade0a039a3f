#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Numbers the lines.
class TextActionNumberLines : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::numberLines;

    TextActionNumberLines();
};

} // namespace quillery
