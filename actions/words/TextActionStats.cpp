#include "actions/words/TextActionStats.h"

namespace quillery {

TextActionStats::TextActionStats() : TextAction(TextActionType::stats, displayName(TextActionType::stats))
{
    markWithoutOptions(*this);
}

} // namespace quillery
