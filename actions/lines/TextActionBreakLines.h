#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Breaks long lines.
class TextActionBreakLines : public TextAction {
public:
    TextActionBreakLines();
};

} // namespace quillery
