#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Removes duplicate lines or words.
class TextActionRemoveDuplicates : public TextAction {
public:
    TextActionRemoveDuplicates();
};

} // namespace quillery
