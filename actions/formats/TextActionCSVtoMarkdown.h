#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Turns CSV into a Markdown table.
class TextActionCSVtoMarkdown : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::csvToMarkdown;

    TextActionCSVtoMarkdown();
};

} // namespace quillery
