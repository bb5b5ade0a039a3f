#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Keeps or removes words by a filter.
class TextActionFilterWords : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::filterWords;

    TextActionFilterWords();
};

} // namespace quillery
