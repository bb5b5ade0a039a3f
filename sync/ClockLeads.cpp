/*
 * Keeps readings of other computers' clocks, each with the steady time it was read, and weighs
 * them against this computer's wall clock only when asked. aheadNow projects each reading forward
 * by the steady time since. weigh() stores the result in ahead_, which say() hands out with the
 * wall clock it remembers for saidClockHolds(). findersOf reads the reverse: the leads that other
 * computers report of this one.
 */
#include "sync/ClockLeads.h"

#include <algorithm>

namespace quillery {

ClockLeads::ClockLeads(std::function<qint64()> wallClock, std::function<qint64()> steadyClock)
    : wallClock_(std::move(wallClock)), steadyClock_(std::move(steadyClock))
{
}

void ClockLeads::readClock(const QString& device, std::optional<qint64> clockMs)
{
    // A clock that is no longer said is erased, so that aheadNow falls back on that device's
    // stamps.
    if (clockMs)
        clocks_[device] = readNow(*clockMs);
    else
        clocks_.erase(device);
}

void ClockLeads::readStamps(const QString& path, const QString& device, qint64 furthestMs)
{
    stamps_[path] = {device, readNow(furthestMs)};
}

ClockLead ClockLeads::leadNow(const Reading& reading) const
{
    // Example: a clock read as 1000 at steady 500 and asked at steady 800 is taken to read 1300;
    // against a wall clock of 1100 that is a lead of 200.
    const qint64 otherNow = reading.ms + (steadyClock_() - reading.readAt);
    return {reading.ms, std::clamp<qint64>(otherNow - wallClock_(), -kLatestStampMs, kLatestStampMs)};
}

std::map<QString, ClockLead> ClockLeads::aheadNow() const
{
    std::map<QString, ClockLead> ahead;
    const auto weigh = [&](const QString& device, const ClockLead& lead) {
        if (lead.aheadMs <= kToldClockLeadMs)
            return;
        ClockLead& furthest = ahead[device];
        if (lead.aheadMs > furthest.aheadMs)
            furthest = lead;
    };
    // A clock is what its computer says it is. Stamps stay ahead after the clock that gave them
    // was set right (or where they were given after another computer's), so they tell only of the
    // computers that do not say their clock (of versions before this one).
    for (const auto& [device, reading] : clocks_)
        weigh(device, leadNow(reading));
    for (const auto& [path, stamp] : stamps_) {
        if (!clocks_.count(stamp.first))
            weigh(stamp.first, leadNow(stamp.second));
    }
    return ahead;
}

ClockLeads::Weighing ClockLeads::weigh()
{
    std::map<QString, ClockLead> ahead = aheadNow();
    Weighing weighing;
    for (const auto& [device, lead] : ahead) {
        if (!ahead_.count(device))
            weighing.newlyAhead.emplace(device, lead);
    }
    // New devices are counted, so equal sizes with none new mean the same set; {A, B} becoming {A}
    // is a change by size alone.
    weighing.changed = !weighing.newlyAhead.empty() || ahead.size() != ahead_.size();
    ahead_ = std::move(ahead);
    return weighing;
}

ClockLeads::Said ClockLeads::say()
{
    // Readers refuse a file whose clock is out of range.
    saidClockMs_ = std::clamp<qint64>(wallClock_(), 0, kLatestStampMs);
    return {*saidClockMs_, ahead_};
}

bool ClockLeads::saidClockHolds() const
{
    const qint64 now = wallClock_();
    // Example, with kClockSaidFor of an hour: said at 10:00, it holds at 10:59 and not at 11:01.
    return saidClockMs_ && now >= *saidClockMs_ - kLargestObservedLeadMs
        && now - *saidClockMs_ <= kClockSaidFor.count();
}

ClockLeads::Finders ClockLeads::findersOf(const QString& self, const std::map<QString, DeviceNote>& notes) const
{
    const qint64 now = wallClock_();
    Finders finders;
    for (const auto& [device, note] : notes) {
        if (device == self)
            continue;
        std::optional<qint64> found;
        for (const std::map<QString, ClockLead>* leads : {&note.clocksAhead, &note.refusedAhead}) {
            const auto lead = leads->find(self);
            // A stamp later than this clock can now read comes from a reading taken before this
            // clock was set back.
            if (lead != leads->end() && lead->second.stampMs <= now + kLargestObservedLeadMs)
                found = std::max(found.value_or(0), lead->second.aheadMs);
        }
        if (!found)
            continue;
        finders.devices << device;
        finders.aheadMs = std::max(finders.aheadMs, *found);
    }
    return finders;
}

} // namespace quillery
