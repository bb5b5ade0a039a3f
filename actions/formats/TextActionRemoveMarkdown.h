#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Removes Markdown formatting.
class TextActionRemoveMarkdown : public TextAction {
public:
    TextActionRemoveMarkdown();
};

} // namespace quillery
