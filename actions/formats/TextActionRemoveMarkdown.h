#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Removes Markdown formatting.
class TextActionRemoveMarkdown : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::removeMarkdown;

    TextActionRemoveMarkdown();
};

} // namespace quillery
