#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Puts a text behind the input.
class TextActionAddSuffix : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::addSuffix;

    TextActionAddSuffix();
};

} // namespace quillery
