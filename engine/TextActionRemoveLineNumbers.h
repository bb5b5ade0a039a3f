#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Removes line numbers and list markers.
class TextActionRemoveLineNumbers : public TextAction {
public:
    TextActionRemoveLineNumbers();
};

} // namespace quillery
