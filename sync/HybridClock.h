#pragma once

#include <QString>

#include <compare>
#include <functional>

namespace quillery {

// When a change was made, by a clock that never runs backwards and that moves past every stamp it
// has seen: a change made after seeing another one is newer, whatever the wall clocks say.
struct Stamp {
    qint64 ms = 0;
    qint64 counter = 0;

    friend auto operator<=>(const Stamp&, const Stamp&) = default;
};

// Milliseconds from 1970 to the end of 9999: stamps outside [0, kLatestStampMs] are refused.
inline constexpr qint64 kLatestStampMs = 253402300799999;
// A counter above this is refused too (it would take a billion changes in one millisecond).
inline constexpr qint64 kLargestStampCounter = (qint64(1) << 40);
// How far ahead of this device's wall clock a stamp read from elsewhere may be. A stamp further
// ahead comes from a clock set wrong, or was made to hold every later stamp of this device behind
// it: taken, it would make this device's own stamps ones that the other devices refuse.
inline constexpr qint64 kLargestStampLeadMs = qint64(24) * 60 * 60 * 1000;
// How far ahead of this device's wall clock a stamp read from elsewhere may be for its clock to take
// it: a few minutes, so that no chain of devices, each taking the last one's stamps, carries
// anyone's stamps to where a reader refuses them. Readers take up to kLargestStampLeadMs.
inline constexpr qint64 kLargestObservedLeadMs = qint64(5) * 60 * 1000;

[[nodiscard]] bool isValidStamp(const Stamp& stamp);
// Whether a stamp of a file read while the wall clock reads nowMs is taken: valid and at most
// kLargestStampLeadMs ahead.
[[nodiscard]] bool isAcceptableStamp(const Stamp& stamp, qint64 nowMs);

// The order of changes made by different devices: stamp first, then the author's id.
[[nodiscard]] inline bool isNewer(const Stamp& a, const QString& authorA, const Stamp& b, const QString& authorB)
{
    if (a != b)
        return a > b;
    return authorA > authorB;
}

// A hybrid logical clock over a wall clock in milliseconds. Not thread-safe.
class HybridClock {
public:
    explicit HybridClock(std::function<qint64()> wallClock) : wallClock_(std::move(wallClock)) {}

    // The stamp of a local change: later than every stamp given or seen so far. Past a stamp taken
    // from elsewhere, even with the wall clock standing where it stood then, it is one that
    // isAcceptableStamp() takes: the same millisecond, the next counter.
    Stamp tick();
    // Raises the clock to a stamp read from elsewhere, unless it is invalid, more than
    // kLargestObservedLeadMs ahead of the wall clock, or its counter is the largest (the clock could
    // not tick past it); false when it was not taken.
    bool observe(const Stamp& stamp);
    // Raises the clock to a stamp this device gave itself earlier (kept across starts): any valid
    // one, however far ahead, so that no later stamp of its own comes before an earlier one.
    void restore(const Stamp& stamp);
    // Whether the clock stands further ahead of the wall clock than readers take stamps
    // (isAcceptableStamp()): it ran ahead with the wall clock, which was set right since.
    [[nodiscard]] bool isAheadOfReaders() const;
    // Sets the clock back to a stamp, once the stamps this device gave beyond the readers' bound
    // have been given again at or below it (renumberAhead()).
    void rewind(const Stamp& stamp);

    Stamp last() const { return last_; }
    qint64 wallMs() const { return wallClock_(); }

private:
    std::function<qint64()> wallClock_;
    Stamp last_;
};

} // namespace quillery
