#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Writes numbers out in words.
class TextActionSpellOutNumbers : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::spellOutNumbers;

    TextActionSpellOutNumbers();
};

} // namespace quillery
