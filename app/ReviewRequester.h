#pragma once

namespace quillery {

// Asks the user to rate the app (the store's review prompt). The screens install the real one;
// without it nothing is asked. The prompt may decide on its own not to appear.
class ReviewRequester {
public:
    virtual ~ReviewRequester() = default;
    // Main thread.
    virtual void requestReview() = 0;
};

} // namespace quillery
