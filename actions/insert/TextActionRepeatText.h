#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Repeats the text.
class TextActionRepeatText : public TextAction {
public:
    TextActionRepeatText();
};

} // namespace quillery
