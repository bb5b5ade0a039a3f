#include "actions/numbers/TextActionSpellOutNumbers.h"

namespace quillery {

TextActionSpellOutNumbers::TextActionSpellOutNumbers() : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

} // namespace quillery
