#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Puts a text in front of the input.
class TextActionAddPrefix : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::addPrefix;

    TextActionAddPrefix();
};

} // namespace quillery
