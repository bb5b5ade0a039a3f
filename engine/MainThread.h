#pragma once

#include <functional>

namespace quillery {

// Runs job later on the main thread's event loop; without an application object, at once on the
// calling thread. Runs use it for changes that views observe, such as clearing a "new" badge.
// Jobs run in the order in which they were posted, from all threads together.
void postToMainThread(std::function<void()> job);

} // namespace quillery
