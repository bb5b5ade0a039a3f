#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Reports counts of characters, words and lines.
class TextActionStats : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::stats;

    TextActionStats();
};

} // namespace quillery
