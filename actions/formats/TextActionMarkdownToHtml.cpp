#include "actions/formats/TextActionMarkdownToHtml.h"

namespace quillery {

TextActionMarkdownToHtml::TextActionMarkdownToHtml() : TextAction(TextActionType::markdownToHtml, displayName(TextActionType::markdownToHtml))
{
    markWithoutOptions(*this);
}

} // namespace quillery
