/*
 * Builds a streaming variant of a completions query without changing the original.
 */
#include "ai/model/Completions.h"

namespace quillery::ai {

CompletionsQuery CompletionsQuery::streamingCopy() const
{
    CompletionsQuery copy = *this;
    copy.stream = true;
    return copy;
}

} // namespace quillery::ai
