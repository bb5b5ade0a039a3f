#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Deletes chosen lines.
class TextActionDeleteLines : public TextAction {
public:
    TextActionDeleteLines();
};

} // namespace quillery
