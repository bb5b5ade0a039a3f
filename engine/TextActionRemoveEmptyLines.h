#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Removes empty lines.
class TextActionRemoveEmptyLines : public TextAction {
public:
    TextActionRemoveEmptyLines();
};

} // namespace quillery
