#include "actions/formats/TextActionRemoveHTML.h"

namespace quillery {

TextActionRemoveHTML::TextActionRemoveHTML() : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

} // namespace quillery
