#include "actions/formats/TextActionHTMLBeautify.h"

namespace quillery {

TextActionHTMLBeautify::TextActionHTMLBeautify() : TextAction(TextActionType::htmlBeautify, displayName(TextActionType::htmlBeautify))
{
    markWithoutOptions(*this);
}

} // namespace quillery
