#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Numbers the lines.
class TextActionNumberLines : public TextAction {
public:
    TextActionNumberLines();
};

} // namespace quillery
