#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Sorts the lines.
class TextActionReorderLines : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::reorderLines;

    TextActionReorderLines();
};

} // namespace quillery
