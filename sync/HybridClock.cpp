#include "sync/HybridClock.h"

#include <algorithm>

namespace quillery {

bool isValidStamp(const Stamp& stamp)
{
    return stamp.ms >= 0 && stamp.ms <= kLatestStampMs && stamp.counter >= 0 && stamp.counter <= kLargestStampCounter;
}

bool isAcceptableStamp(const Stamp& stamp, qint64 nowMs)
{
    const qint64 latestMs = std::clamp<qint64>(nowMs, 0, kLatestStampMs - kLargestStampLeadMs) + kLargestStampLeadMs;
    return isValidStamp(stamp) && stamp.ms <= latestMs;
}

Stamp HybridClock::tick()
{
    const qint64 now = std::clamp<qint64>(wallClock_(), 0, kLatestStampMs);
    if (now > last_.ms)
        last_ = {now, 0};
    else if (last_.counter < kLargestStampCounter)
        ++last_.counter;
    // Every counter of the millisecond used: only a stamp restored from an older version of the
    // app gets here. The next millisecond, where there is one.
    else if (last_.ms < kLatestStampMs)
        last_ = {last_.ms + 1, 0};
    return last_;
}

bool HybridClock::observe(const Stamp& stamp)
{
    const qint64 latestMs = std::clamp<qint64>(wallClock_(), 0, kLatestStampMs - kLargestObservedLeadMs) + kLargestObservedLeadMs;
    if (!isValidStamp(stamp) || stamp.ms > latestMs || stamp.counter == kLargestStampCounter)
        return false;
    last_ = std::max(last_, stamp);
    return true;
}

void HybridClock::restore(const Stamp& stamp)
{
    if (isValidStamp(stamp))
        last_ = std::max(last_, stamp);
}

bool HybridClock::isAheadOfReaders() const { return !isAcceptableStamp(last_, wallClock_()); }

void HybridClock::rewind(const Stamp& stamp)
{
    if (isValidStamp(stamp))
        last_ = stamp;
}

} // namespace quillery
