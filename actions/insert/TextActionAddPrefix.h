#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Puts a text in front of the input.
class TextActionAddPrefix : public TextAction {
public:
    TextActionAddPrefix();
};

} // namespace quillery
