/*
 * Maps stamps that lie beyond the allowed lead to fresh ones packed after a floor, keeping their
 * order, and applies those maps to record stamps, edit stamps and a lineage's clock entry.
 * renumberAhead builds both maps with one helper. Record stamps start from the wall clock and edit
 * stamps from Stamp{}, and in each case the floor is first raised to the latest stamp that stays.
 * The lookup methods give a stamp unchanged when its map lacks it.
 */
#include "sync/StampRenumbering.h"

#include <algorithm>

namespace quillery {

namespace {

// When the counter is already at kLargestStampCounter, the next millisecond starts at counter 0,
// so {5, kLargestStampCounter} becomes {6, 0}.
Stamp after(const Stamp& stamp)
{
    return stamp.counter < kLargestStampCounter ? Stamp{stamp.ms, stamp.counter + 1} : Stamp{stamp.ms + 1, 0};
}

// Gives the stamps beyond limit new ones after floor, in their order; the latest stamp after.
Stamp renumber(const std::set<Stamp>& stamps, qint64 limitMs, Stamp floor, std::map<Stamp, Stamp>& renumbered)
{
    // Searching with the largest counter at limitMs finds the first stamp strictly past the limit,
    // so every stamp in the millisecond limitMs itself stays.
    const auto beyond = stamps.upper_bound(Stamp{limitMs, kLargestStampCounter});
    // The floor is raised to the latest stamp that stays, so new stamps never fall at or before
    // one that is kept.
    if (beyond != stamps.begin())
        floor = std::max(floor, *std::prev(beyond));
    for (auto stamp = beyond; stamp != stamps.end(); ++stamp) {
        // With floor {100, 3} and two stamps beyond, they become {100, 4} and {100, 5}, and {100,
        // 5} is returned. With none beyond, the raised floor is returned.
        floor = after(floor);
        renumbered.emplace(*stamp, floor);
    }
    return floor;
}

Stamp mapped(const std::map<Stamp, Stamp>& renumbered, const Stamp& stamp)
{
    const auto found = renumbered.find(stamp);
    return found == renumbered.end() ? stamp : found->second;
}

} // namespace

Stamp StampRenumbering::record(const Stamp& stamp) const { return mapped(records, stamp); }

Stamp StampRenumbering::edit(const Stamp& stamp) const { return mapped(edits, stamp); }

WorkflowLineage StampRenumbering::lineage(const WorkflowLineage& lineage) const
{
    const auto entry = lineage.clock.find(device);
    // A lineage whose clock has no entry for this device is returned unchanged.
    if (entry == lineage.clock.end())
        return lineage;
    WorkflowLineage renumbered = lineage;
    renumbered.clock[device] = edit(entry->second);
    // made follows the renumbered clock entry only when this device made the lineage.
    if (renumbered.by == device)
        renumbered.made = renumbered.clock[device];
    return renumbered;
}

StampRenumbering renumberAhead(const QString& device, const std::set<Stamp>& records, const std::set<Stamp>& edits,
                               qint64 wallMs)
{
    // Clamping keeps wall non-negative and keeps wall + kLargestStampLeadMs from passing
    // kLatestStampMs.
    const qint64 wall = std::clamp<qint64>(wallMs, 0, kLatestStampMs - kLargestStampLeadMs);
    const qint64 limit = wall + kLargestStampLeadMs;
    StampRenumbering renumbering{device, {}, {}, {}};
    const Stamp recordsEnd = renumber(records, limit, Stamp{wall, 0}, renumbering.records);
    // Edit stamps start from Stamp{}, not the wall clock, so with kept edits they follow the
    // latest kept edit rather than the present.
    const Stamp editsEnd = renumber(edits, limit, Stamp{}, renumbering.edits);
    // Even when nothing moves, latest is still the larger floor, so it is never before {wall, 0}.
    renumbering.latest = std::max(recordsEnd, editsEnd);
    return renumbering;
}

} // namespace quillery
