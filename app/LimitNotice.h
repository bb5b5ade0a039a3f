#pragma once

#include "engine/LimitReached.h"
#include "engine/RequestFailed.h"

#include <QString>

namespace quillery {

// One sentence that names the step of a run that gave up at a limit and the limit, for the user:
// the notice at the result, the command line's line on standard error. For instance
//     Step 3 “Repeat Text” gave up: its result would be longer than 1,000 characters.
//     Step 2 “Call Workflow” did not finish: in “Inner”, step 1 “Repeat Text” gave up: …
QString limitNotice(const LimitReached& reached);

// The same for a step whose request to a service failed, with the failure on one line:
//     Step 2 “AI Conversion” failed: The AI service is unavailable (503).
QString requestFailedNotice(const RequestFailed& failed);

} // namespace quillery
