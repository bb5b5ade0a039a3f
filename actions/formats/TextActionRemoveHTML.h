#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Removes HTML tags.
class TextActionRemoveHTML : public TextAction {
public:
    TextActionRemoveHTML();
};

} // namespace quillery
