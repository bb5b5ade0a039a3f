#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Removes HTML tags.
class TextActionRemoveHTML : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::removeHTML;

    TextActionRemoveHTML();
};

} // namespace quillery
