#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Runs another workflow.
class TextActionCallWorkflow : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::useWorkflow;

    TextActionCallWorkflow();
};

} // namespace quillery
