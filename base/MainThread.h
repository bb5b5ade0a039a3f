#pragma once

#include <functional>

namespace quillery {

// Runs job later on the main thread's event loop; without an application object, at once on the
// calling thread. Any thread. The app uses it to finish runs and to show what a run's actions show
// at once; delayed work goes through the Scheduler. Jobs run in the order in which they were
// posted, from all threads together.
void postToMainThread(std::function<void()> job);

} // namespace quillery
