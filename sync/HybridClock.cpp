#include "sync/HybridClock.h"

#include <algorithm>

namespace quillery {

bool isValidStamp(const Stamp& stamp)
{
    return stamp.ms >= 0 && stamp.ms <= kLatestStampMs && stamp.counter >= 0 && stamp.counter <= kLargestStampCounter;
}

bool isAcceptableStamp(const Stamp& stamp)
{
    return isValidStamp(stamp) && stamp.counter < kLargestStampCounter && stampAfter(stamp) > stamp;
}

Stamp stampAfter(const Stamp& stamp)
{
    if (stamp.counter + 1 < kLargestStampCounter)
        return {stamp.ms, stamp.counter + 1};
    // The last millisecond's last counter below the bound has nothing after it: no clock gets there
    // before the end of 9999.
    return stamp.ms < kLatestStampMs ? Stamp{stamp.ms + 1, 0} : stamp;
}

Stamp HybridClock::nextFree(Stamp candidate) const
{
    for (;;) {
        const auto given = givenAhead_.find(candidate.ms);
        if (given == givenAhead_.end() || given->second < candidate.counter)
            return candidate;
        const Stamp next = stampAfter({candidate.ms, given->second});
        if (next <= candidate)
            return candidate;
        candidate = next;
    }
}

Stamp HybridClock::tick()
{
    const qint64 now = std::clamp<qint64>(wallClock_(), 0, kLatestStampMs);
    // A counter at its bound comes only from a stamp restored from an older version of the app.
    last_ = nextFree(now > last_.ms ? Stamp{now, 0} : stampAfter(last_));
    // What was given at or before this millisecond lies behind the run now.
    givenAhead_.erase(givenAhead_.begin(), givenAhead_.upper_bound(last_.ms));
    return last_;
}

Stamp HybridClock::tickAfter(const Stamp& replaced)
{
    if (!isAcceptableStamp(replaced))
        return tick();
    observe(replaced);
    const Stamp next = tick();
    if (next > replaced)
        return next;
    // Further ahead than the clock takes: given beside its run, and remembered so that the run
    // never gives it again.
    const Stamp given = nextFree(stampAfter(replaced));
    // Readers take no stamp after the last one they take, which only a damaged or crafted file
    // holds: the change keeps the clock's own stamp rather than one they refuse.
    if (!isAcceptableStamp(given))
        return next;
    givenAhead_[given.ms] = given.counter;
    return given;
}

bool HybridClock::observe(const Stamp& stamp)
{
    const qint64 latestMs = std::clamp<qint64>(wallClock_(), 0, kLatestStampMs - kLargestObservedLeadMs) + kLargestObservedLeadMs;
    if (!isAcceptableStamp(stamp) || stamp.ms > latestMs)
        return false;
    last_ = std::max(last_, stamp);
    return true;
}

void HybridClock::restore(const Stamp& stamp)
{
    if (isValidStamp(stamp))
        last_ = std::max(last_, stamp);
}

void HybridClock::keepGiven(const Stamp& stamp)
{
    if (!isValidStamp(stamp) || stamp <= last_ || observe(stamp))
        return;
    qint64& counter = givenAhead_.try_emplace(stamp.ms, stamp.counter).first->second;
    counter = std::max(counter, stamp.counter);
}

std::vector<Stamp> HybridClock::givenAhead() const
{
    std::vector<Stamp> given;
    given.reserve(givenAhead_.size());
    for (const auto& [ms, counter] : givenAhead_)
        given.push_back({ms, counter});
    return given;
}

} // namespace quillery
