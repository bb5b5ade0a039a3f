#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Runs another workflow.
class TextActionCallWorkflow : public TextAction {
public:
    TextActionCallWorkflow();
};

} // namespace quillery
