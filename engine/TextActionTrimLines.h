#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Trims white space at the ends of lines.
class TextActionTrimLines : public TextAction {
public:
    TextActionTrimLines();
};

} // namespace quillery
