#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Renders Markdown as HTML.
class TextActionMarkdownToHtml : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::markdownToHtml;

    TextActionMarkdownToHtml();
};

} // namespace quillery
