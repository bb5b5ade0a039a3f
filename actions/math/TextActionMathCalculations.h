#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Evaluates the math expression of each line.
class TextActionMathCalculations : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::mathCalculations;

    TextActionMathCalculations();
};

} // namespace quillery
