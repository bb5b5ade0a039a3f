#include "actions/formats/TextActionHTMLBeautify.h"

namespace quillery {

TextActionHTMLBeautify::TextActionHTMLBeautify() : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

} // namespace quillery
