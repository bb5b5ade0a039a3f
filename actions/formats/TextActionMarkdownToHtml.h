#pragma once

#include "engine/TextAction.h"

namespace quillery {

// Markdown → HTML: converts at most the first kMarkdownCharacterLimit characters (as a reader sees
// them) of CommonMark, without extensions and with raw HTML and unsafe links left out, and lays the
// HTML out as a whole document indented by one blank per level (see markup::beautifyHTML). A longer
// text is cut there and "..." appended before conversion. No options.
class TextActionMarkdownToHtml : public TextAction {
public:
    static constexpr TextActionType kind = TextActionType::markdownToHtml;
    static constexpr qsizetype kMarkdownCharacterLimit = 10000;

    TextActionMarkdownToHtml();

    QString transform(const QString& text, const RunContext& context) override;
};

} // namespace quillery
