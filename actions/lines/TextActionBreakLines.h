#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Breaks long lines.
class TextActionBreakLines : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::breakLines;

    TextActionBreakLines();
};

} // namespace quillery
