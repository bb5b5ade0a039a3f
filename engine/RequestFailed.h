#pragma once

#include "engine/LimitReached.h"

#include <QString>

#include <vector>

namespace quillery {

// The first step of a run whose request to a service failed (no key, no answer, a refusal, an
// answer it could not use), and where it stands. The step's output is then its failure text.
struct RequestFailed {
    // Why, as the user reads it, without any result marker.
    QString failure{};
    // As for a limit: outermost first, from the workflow the run was started for to the step.
    std::vector<LimitReached::Place> places{};

    friend bool operator==(const RequestFailed&, const RequestFailed&) = default;
};

} // namespace quillery
