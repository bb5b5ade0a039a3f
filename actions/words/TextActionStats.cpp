#include "actions/words/TextActionStats.h"

namespace quillery {

TextActionStats::TextActionStats() : TextAction(kind, displayName(kind))
{
    markWithoutOptions(*this);
}

} // namespace quillery
