#include "actions/numbers/TextActionSpellOutNumbers.h"

namespace quillery {

TextActionSpellOutNumbers::TextActionSpellOutNumbers() : TextAction(TextActionType::spellOutNumbers, displayName(TextActionType::spellOutNumbers))
{
    markWithoutOptions(*this);
}

} // namespace quillery
