#include "actions/formats/TextActionMarkdownToHtml.h"

namespace quillery {

TextActionMarkdownToHtml::TextActionMarkdownToHtml() : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

} // namespace quillery
