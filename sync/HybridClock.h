#pragma once

#include <QString>

#include <compare>
#include <functional>
#include <map>
#include <vector>

namespace quillery {

// When a change was made, by a clock that never runs backwards and that moves past every stamp it
// has seen: a change made after seeing another one is newer, whatever the wall clocks say. A stamp
// once given is the identity of what it stamps on every device that read it: a device never gives
// the same stamp twice.
struct Stamp {
    qint64 ms = 0;
    qint64 counter = 0;

    friend auto operator<=>(const Stamp&, const Stamp&) = default;
};

// Milliseconds from 1970 to the end of 9999.
inline constexpr qint64 kLatestStampMs = 253402300799999;
// The bound of a stamp's counter (it would take a billion changes in one millisecond to reach it).
inline constexpr qint64 kLargestStampCounter = (qint64(1) << 40);
// How far ahead of this device's wall clock a stamp read from elsewhere may be for its clock to take
// it (observe()): a few minutes, so that a clock set wrong does not carry the others' stamps along.
inline constexpr qint64 kLargestObservedLeadMs = qint64(5) * 60 * 1000;
// How far another computer's clock may run ahead of this computer's before the user hears of it:
// where two computers changed one workflow apart, the one ahead keeps the name until real time
// catches up with its stamps.
inline constexpr qint64 kToldClockLeadMs = qint64(24) * 60 * 60 * 1000;

// ms within [0, kLatestStampMs], counter within [0, kLargestStampCounter].
[[nodiscard]] bool isValidStamp(const Stamp& stamp);
// What readers take, however far ahead of their clock: a valid stamp whose counter is below its
// bound and that has a stamp after it (stampAfter()), so that a change made after it can be stamped
// so. The last stamp, {kLatestStampMs, kLargestStampCounter - 1}, has none.
[[nodiscard]] bool isAcceptableStamp(const Stamp& stamp);
// The first stamp after one whose counter is below its bound: the stamp itself for the last stamp,
// and, after the last one readers take, the last stamp, which they refuse.
[[nodiscard]] Stamp stampAfter(const Stamp& stamp);

// The order of changes made by different devices: stamp first, then the author's id.
[[nodiscard]] inline bool isNewer(const Stamp& a, const QString& authorA, const Stamp& b, const QString& authorB)
{
    if (a != b)
        return a > b;
    return authorA > authorB;
}

// A hybrid logical clock over a wall clock in milliseconds. Every stamp it gives is acceptable.
// Not thread-safe.
class HybridClock {
public:
    explicit HybridClock(std::function<qint64()> wallClock) : wallClock_(std::move(wallClock)) {}

    // The stamp of a local change: later than every stamp given or taken so far (observe(),
    // restore()), at the wall clock where that is later still.
    Stamp tick();
    // The stamp of a change made to what replaced stamps (a value, a version of a workflow) after
    // seeing it: later than replaced too, whatever the wall clock reads. Where replaced lies further
    // ahead than the clock takes, the stamp is given beside the clock's run, which passes over it
    // once it gets there: the clock takes no lead from it for its other stamps. Never replaced
    // itself: where readers refuse replaced, or take no stamp after it, the clock's next stamp.
    Stamp tickAfter(const Stamp& replaced);
    // Raises the clock to a stamp read from elsewhere, unless readers refuse it or it is more than
    // kLargestObservedLeadMs ahead of the wall clock; false when it was not taken.
    bool observe(const Stamp& stamp);
    // Raises the clock to where it stood before (kept across starts): any valid stamp, however far
    // ahead, so that none of its later stamps comes before an earlier one. A clock that ran ahead
    // stays ahead until real time catches up with it.
    void restore(const Stamp& stamp);
    // A stamp this device gave, found in its data (a record, a note, an entry), which it must never
    // give again: taken as observe() takes it where the clock takes it, otherwise passed over once
    // the clock gets there.
    void keepGiven(const Stamp& stamp);

    Stamp last() const { return last_; }
    // The stamps tickAfter() gave ahead of the clock's run, which it passes over once it gets there:
    // the largest of each millisecond. Kept across starts with last() (keepGiven()).
    std::vector<Stamp> givenAhead() const;
    qint64 wallMs() const { return wallClock_(); }

private:
    // The first stamp from candidate on that tickAfter() did not give.
    Stamp nextFree(Stamp candidate) const;

    std::function<qint64()> wallClock_;
    Stamp last_;
    // Per millisecond ahead of last_, the largest counter tickAfter() gave there.
    std::map<qint64, qint64> givenAhead_;
};

} // namespace quillery
