#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Repeats the text.
class TextActionRepeatText : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::repeatText;

    TextActionRepeatText();
};

} // namespace quillery
