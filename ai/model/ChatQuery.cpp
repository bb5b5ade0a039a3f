/*
 * Gives a copy of a chat query with streaming turned on.
 */
#include "ai/model/ChatQuery.h"

namespace quillery::ai {

ChatQuery ChatQuery::streamingCopy() const
{
    ChatQuery copy = *this;
    copy.stream = true;
    return copy;
}

} // namespace quillery::ai
