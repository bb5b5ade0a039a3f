#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Renders Markdown as HTML.
class TextActionMarkdownToHtml : public TextAction {
public:
    TextActionMarkdownToHtml();
};

} // namespace quillery
