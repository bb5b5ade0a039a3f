#pragma once

#include "engine/LimitReached.h"
#include "text/UserRegex.h"

#include <optional>

namespace quillery {

// The limit that a scan of a regular expression reached when it ended with outcome: the matching
// work when it timed out, the backtracking memory when ICU's stack was full; nothing otherwise.
[[nodiscard]] constexpr std::optional<StepLimit> limitReachedBy(UserRegex::Outcome outcome)
{
    switch (outcome) {
    case UserRegex::Outcome::timedOut:
        return StepLimit::matchingWork;
    case UserRegex::Outcome::stackFull:
        return StepLimit::matchingMemory;
    case UserRegex::Outcome::finished:
    case UserRegex::Outcome::cancelled:
    case UserRegex::Outcome::failed:
        break;
    }
    return std::nullopt;
}

} // namespace quillery
