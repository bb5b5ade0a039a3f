#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Collapses runs of blanks.
class TextActionRemoveMultipleSpaces : public TextAction {
public:
    TextActionRemoveMultipleSpaces();
};

} // namespace quillery
