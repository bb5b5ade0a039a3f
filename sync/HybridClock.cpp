#include "sync/HybridClock.h"

#include <algorithm>

namespace quillery {

bool isValidStamp(const Stamp& stamp)
{
    return stamp.ms >= 0 && stamp.ms <= kLatestStampMs && stamp.counter >= 0 && stamp.counter <= kLargestStampCounter;
}

Stamp HybridClock::tick()
{
    const qint64 now = std::clamp<qint64>(wallClock_(), 0, kLatestStampMs);
    if (now > last_.ms)
        last_ = {now, 0};
    else
        ++last_.counter;
    return last_;
}

void HybridClock::observe(const Stamp& stamp)
{
    if (isValidStamp(stamp) && stamp > last_)
        last_ = stamp;
}

} // namespace quillery
