#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Sorts the lines.
class TextActionReorderLines : public TextAction {
public:
    TextActionReorderLines();
};

} // namespace quillery
