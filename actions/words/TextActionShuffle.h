#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Shuffles lines, words or characters.
class TextActionShuffle : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::shuffle;

    TextActionShuffle();
};

} // namespace quillery
