#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Removes duplicate lines or words.
class TextActionRemoveDuplicates : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::removeDuplicates;

    TextActionRemoveDuplicates();
};

} // namespace quillery
